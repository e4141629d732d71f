// The machine's ceiling for the encoders' search: the same 64-term dot
// products alone, every shrunk and turned domain block of a picture against
// every range block, as one blocked integer matrix product (no fit, no
// acceptance), on one thread and on all cores. Each result is still read
// (a running maximum), as the search must read every dot product.
//
// Kernels: AVX2 (vpmaddwd on 16-bit pairs, as the screen multiplies: a 4 x
// 16 tile of dot products in 8 registers, the range blocks of a 128-column
// slice held in L1), AVX-512 VNNI (a 4 x 64 tile of dot products in 16
// registers, the range blocks of a 256-column slice held in L1) and, where
// the CPU and the kernel allow it, AMX (16 x 16 tiles, two by two). The last
// two multiply unsigned by signed bytes: range values go in less 128, and 128
// times the domain block's sum is added back. items_per_second counts
// candidates.

#include <benchmark/benchmark.h>

#if defined(__x86_64__)
#include <immintrin.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "codec/BlockGrid.h"
#include "codec/BlockOps.h"
#include "codec/EncoderCommon.h"

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

namespace {

std::vector<std::uint8_t> Picture(int W, int H) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(W) * H);
    std::uint32_t noise = 1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            noise = noise * 1664525u + 1013904223u;
            const double v = 60.0 + 100.0 * x / W + 40.0 * std::sin(y * 0.07) * std::cos(x * 0.05) +
                             static_cast<double>((noise >> 24) % 9);
            p[static_cast<std::size_t>(y) * W + x] = static_cast<std::uint8_t>(std::fmin(255.0, v));
        }
    return p;
}

// The two matrices: A, one row of 64 bytes per domain position and
// isometry (rows padded to a multiple of 32 with zeros), with its row sums;
// B, the range blocks less 128, packed for the dot instructions: for every
// 16 blocks, 16 rows of 4 bytes of each block (the byte order of VNNI's and
// AMX's B operand); b16, the range blocks as 16-bit values for vpmaddwd:
// for every 8 blocks, for each 4 bytes q of a block, a row of the pairs
// (byte 4q, byte 4q + 2) of the 8 blocks, then a row of (4q + 1, 4q + 3).
struct Matrices {
    std::size_t rows = 0;    // real rows
    std::size_t padded = 0;  // rows in memory
    int columns = 0;         // range blocks, a multiple of 64
    int realColumns = 0;
    std::vector<std::uint8_t> a;
    std::vector<std::int32_t> rowSums;
    std::vector<std::int8_t> b;
    std::vector<std::int16_t> b16;
};

Matrices Build(int side) {
    const auto picture = Picture(side, side);
    Matrices m;
    const int positions = (side - 15) * (side - 15);
    m.rows = static_cast<std::size_t>(positions) * 8;
    m.padded = (m.rows + 31) / 32 * 32;
    m.a.assign(m.padded * 64, 0);
    m.rowSums.assign(m.padded, 0);
    std::size_t row = 0;
    std::uint8_t shrunk[64];
    for (int i = 0; i <= side - 16; ++i)
        for (int j = 0; j <= side - 16; ++j) {
            Downsample(picture.data(), side, 16, j, i, shrunk);
            for (int l = 0; l < 8; ++l, ++row) {
                std::uint8_t* out = m.a.data() + row * 64;
                ApplyIsometry(shrunk, out, 8, l);
                std::int32_t sum = 0;
                for (int q = 0; q < 64; ++q) sum += out[q];
                m.rowSums[row] = sum;
            }
        }
    const BlockGrid grid(side, side);
    m.realColumns = static_cast<int>(grid.count());
    m.columns = (m.realColumns + 63) / 64 * 64;
    m.b.assign(static_cast<std::size_t>(m.columns) * 64, 0);
    m.b16.assign(static_cast<std::size_t>(m.columns) * 64, 0);
    std::uint8_t block[64];
    for (int k = 0; k < m.realColumns; ++k) {
        encoder::CopyRangeBlock(picture.data(), side, side, static_cast<std::size_t>(k), block);
        const int group = k / 16, lane = k % 16;
        for (int q = 0; q < 16; ++q)
            for (int e = 0; e < 4; ++e)
                m.b[static_cast<std::size_t>(group) * 1024 + q * 64 + lane * 4 + e] =
                    static_cast<std::int8_t>(block[4 * q + e] - 128);
        const int group8 = k / 8, lane8 = k % 8;
        for (int q = 0; q < 16; ++q)
            for (int h = 0; h < 2; ++h) {
                std::int16_t* row = m.b16.data() + static_cast<std::size_t>(group8) * 512 + (2 * q + h) * 16;
                row[lane8 * 2] = block[4 * q + h];
                row[lane8 * 2 + 1] = block[4 * q + h + 2];
            }
    }
    return m;
}

bool HasAvx2() { return __builtin_cpu_supports("avx2"); }

// Rows [first, last) against all columns; returns the largest dot product.
// Each 4 bytes of a domain row are broadcast once and split into the pairs
// (0, 2) and (1, 3), which meet the matching rows of b16.
__attribute__((target("avx2"))) std::int32_t Avx2Rows(const Matrices& m, std::size_t first, std::size_t last) {
    __m256i top = _mm256_set1_epi32(INT_MIN);
    const __m256i lowBytes = _mm256_set1_epi16(0x00FF);
    constexpr std::size_t kChunk = 512;  // rows of A at a time, 32 KiB
    for (std::size_t chunk = first; chunk < last; chunk += kChunk) {
        const std::size_t chunkEnd = std::min(last, chunk + kChunk);
        for (int slice = 0; slice < m.columns; slice += 128) {  // 16 KiB of b16
            const int sliceEnd = std::min(m.columns, slice + 128);
            for (std::size_t i = chunk; i < chunkEnd; i += 4) {
                const std::uint8_t* a = m.a.data() + i * 64;
                for (int column = slice; column < sliceEnd; column += 16) {
                    const __m256i* b =
                        reinterpret_cast<const __m256i*>(m.b16.data() + static_cast<std::size_t>(column / 8) * 512);
                    __m256i c[4][2];
#pragma GCC unroll 4
                    for (int r = 0; r < 4; ++r) c[r][0] = c[r][1] = _mm256_setzero_si256();
#pragma GCC unroll 16
                    for (int q = 0; q < 16; ++q) {
#pragma GCC unroll 4
                        for (int r = 0; r < 4; ++r) {
                            std::int32_t word;
                            std::memcpy(&word, a + r * 64 + 4 * q, 4);
                            const __m256i ar = _mm256_set1_epi32(word);
                            const __m256i even = _mm256_and_si256(ar, lowBytes);
                            const __m256i odd = _mm256_srli_epi16(ar, 8);
#pragma GCC unroll 2
                            for (int t = 0; t < 2; ++t) {
                                const __m256i* bt = b + t * 32 + 2 * q;
                                c[r][t] = _mm256_add_epi32(
                                    c[r][t], _mm256_add_epi32(_mm256_madd_epi16(even, _mm256_loadu_si256(bt)),
                                                              _mm256_madd_epi16(odd, _mm256_loadu_si256(bt + 1))));
                            }
                        }
                    }
#pragma GCC unroll 4
                    for (int r = 0; r < 4; ++r) top = _mm256_max_epi32(top, _mm256_max_epi32(c[r][0], c[r][1]));
                }
            }
        }
    }
    top = _mm256_max_epi32(top, _mm256_permute2x128_si256(top, top, 1));
    top = _mm256_max_epi32(top, _mm256_shuffle_epi32(top, 0x4E));
    top = _mm256_max_epi32(top, _mm256_shuffle_epi32(top, 0xB1));
    return _mm256_cvtsi256_si32(top);
}

bool HasVnni() {
    return __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vnni");
}

// Rows [first, last) against all columns; returns the largest dot product.
__attribute__((target("avx512f,avx512bw,avx512vnni"))) std::int32_t VnniRows(const Matrices& m, std::size_t first,
                                                                             std::size_t last) {
    __m512i top = _mm512_set1_epi32(INT_MIN);
    constexpr std::size_t kChunk = 512;  // rows of A at a time, 32 KiB
    for (std::size_t chunk = first; chunk < last; chunk += kChunk) {
        const std::size_t chunkEnd = std::min(last, chunk + kChunk);
        for (int slice = 0; slice < m.columns; slice += 256) {  // 16 KiB of B
            const int sliceEnd = std::min(m.columns, slice + 256);
            for (std::size_t i = chunk; i < chunkEnd; i += 4) {
                const std::uint8_t* a = m.a.data() + i * 64;
                for (int column = slice; column < sliceEnd; column += 64) {
                    const std::int8_t* b = m.b.data() + static_cast<std::size_t>(column / 16) * 1024;
                    // Fully unrolled, so the 16 sums stay in registers.
                    __m512i c[4][4];
#pragma GCC unroll 4
                    for (int r = 0; r < 4; ++r)
#pragma GCC unroll 4
                        for (int t = 0; t < 4; ++t) c[r][t] = _mm512_setzero_si512();
#pragma GCC unroll 16
                    for (int q = 0; q < 16; ++q) {
                        __m512i bq[4];
#pragma GCC unroll 4
                        for (int t = 0; t < 4; ++t) bq[t] = _mm512_loadu_si512(b + t * 1024 + q * 64);
#pragma GCC unroll 4
                        for (int r = 0; r < 4; ++r) {
                            std::int32_t word;
                            std::memcpy(&word, a + r * 64 + 4 * q, 4);
                            const __m512i ar = _mm512_set1_epi32(word);
#pragma GCC unroll 4
                            for (int t = 0; t < 4; ++t) c[r][t] = _mm512_dpbusd_epi32(c[r][t], ar, bq[t]);
                        }
                    }
#pragma GCC unroll 4
                    for (int r = 0; r < 4; ++r) {
                        const __m512i back = _mm512_set1_epi32(128 * m.rowSums[i + r]);
#pragma GCC unroll 4
                        for (int t = 0; t < 4; ++t) top = _mm512_max_epi32(top, _mm512_add_epi32(c[r][t], back));
                    }
                }
            }
        }
    }
    return _mm512_reduce_max_epi32(top);
}

// AMX: the kernel must grant this process the tile data first.
bool AmxReady() {
    if (!__builtin_cpu_supports("amx-int8") || !__builtin_cpu_supports("amx-tile")) return false;
    constexpr long kRequestPermission = 0x1023;  // ARCH_REQ_XCOMP_PERM
    constexpr long kTileData = 18;               // XFEATURE_XTILEDATA
    static const bool granted = syscall(SYS_arch_prctl, kRequestPermission, kTileData) == 0;
    return granted;
}

struct alignas(64) TileConfig {
    std::uint8_t palette = 1;
    std::uint8_t startRow = 0;
    std::uint8_t reserved[14] = {};
    std::uint16_t bytesPerRow[16] = {};
    std::uint8_t tileRows[16] = {};
};

__attribute__((target("amx-tile,amx-int8,avx512f"))) std::int32_t AmxRows(const Matrices& m, std::size_t first,
                                                                          std::size_t last) {
    TileConfig config;
    for (int t = 0; t < 8; ++t) {
        config.bytesPerRow[t] = 64;
        config.tileRows[t] = 16;
    }
    _tile_loadconfig(&config);
    alignas(64) std::int32_t c[4][16][16];
    __m512i top = _mm512_set1_epi32(INT_MIN);
    // Tiles 0..3: results; 4, 5: two 16-row slices of A; 6, 7: two groups of B.
    for (std::size_t i = first; i < last; i += 32) {
        const std::uint8_t* a = m.a.data() + i * 64;
        _tile_loadd(4, a, 64);
        _tile_loadd(5, a + 16 * 64, 64);
        for (int group = 0; group < m.columns / 16; group += 2) {
            const std::int8_t* b = m.b.data() + static_cast<std::size_t>(group) * 1024;
            _tile_loadd(6, b, 64);
            _tile_loadd(7, b + 1024, 64);
            _tile_zero(0);
            _tile_zero(1);
            _tile_zero(2);
            _tile_zero(3);
            _tile_dpbusd(0, 4, 6);
            _tile_dpbusd(1, 4, 7);
            _tile_dpbusd(2, 5, 6);
            _tile_dpbusd(3, 5, 7);
            _tile_stored(0, c[0], 64);
            _tile_stored(1, c[1], 64);
            _tile_stored(2, c[2], 64);
            _tile_stored(3, c[3], 64);
            for (int t = 0; t < 4; ++t)
                for (int r = 0; r < 16; ++r) {
                    const std::size_t row = i + (t >= 2 ? 16 : 0) + r;
                    const __m512i back = _mm512_set1_epi32(128 * m.rowSums[row]);
                    top = _mm512_max_epi32(top, _mm512_add_epi32(_mm512_load_si512(c[t][r]), back));
                }
        }
    }
    _tile_release();
    return _mm512_reduce_max_epi32(top);
}

using RowsFn = std::int32_t (*)(const Matrices&, std::size_t, std::size_t);

const Matrices& Shared(int side) {
    static Matrices m256, m512;
    Matrices& m = side == 256 ? m256 : m512;
    if (m.rows == 0) m = Build(side);
    return m;
}

enum class Kernel { kAvx2, kVnni, kAmx };

// Arguments: picture side, threads (0: one per core).
void Ceiling(benchmark::State& state, RowsFn rows, Kernel kernel) {
    const bool supported = kernel == Kernel::kAvx2   ? HasAvx2()
                           : kernel == Kernel::kVnni ? HasVnni()
                                                     : HasVnni() && AmxReady();
    if (!supported) {
        state.SkipWithError("not supported by this CPU or kernel");
        return;
    }
    const Matrices& m = Shared(static_cast<int>(state.range(0)));
    const int threads = state.range(1) > 0 ? static_cast<int>(state.range(1))
                                           : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Whole tiles of 32 rows to each thread.
    const std::size_t tiles = m.padded / 32;
    std::vector<std::int32_t> tops(static_cast<std::size_t>(threads));
    for (auto _ : state) {
        std::vector<std::thread> crew;
        for (int w = 0; w < threads; ++w)
            crew.emplace_back([&, w] {
                const std::size_t first = tiles * w / threads * 32, last = tiles * (w + 1) / threads * 32;
                tops[w] = rows(m, first, last);
            });
        for (auto& t : crew) t.join();
        benchmark::DoNotOptimize(tops.data());
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(m.rows) *
                            m.realColumns);
    state.counters["threads"] = threads;
    state.counters["top"] = *std::max_element(tops.begin(), tops.end());
}

}  // namespace

BENCHMARK_CAPTURE(Ceiling, Avx2, Avx2Rows, Kernel::kAvx2)
    ->Args({256, 1})
    ->Args({256, 0})
    ->Args({512, 1})
    ->Args({512, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ceiling, Vnni, VnniRows, Kernel::kVnni)
    ->Args({256, 1})
    ->Args({256, 0})
    ->Args({512, 1})
    ->Args({512, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ceiling, Amx, AmxRows, Kernel::kAmx)
    ->Args({256, 1})
    ->Args({256, 0})
    ->Args({512, 1})
    ->Args({512, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

#endif
