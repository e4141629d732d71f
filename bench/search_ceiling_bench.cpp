// The machine's ceiling for the encoders' search: the same 64-term dot
// products alone, every shrunk and turned domain block of a picture against
// every range block, as one blocked integer matrix product (no fit, no
// acceptance), on one thread and on all cores. Each result is still read
// (a running maximum), as the search must read every dot product.
//
// Kernels: AVX-512 VNNI (a 4 x 64 tile of dot products in 16 registers, the
// range blocks of a 256-column slice held in L1) and, where the CPU and the
// kernel allow it, AMX (16 x 16 tiles, two by two). Both multiply unsigned
// by signed bytes: range values go in less 128, and 128 times the domain
// block's sum is added back. items_per_second counts candidates.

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
// AMX's B operand).
struct Matrices {
    std::size_t rows = 0;    // real rows
    std::size_t padded = 0;  // rows in memory
    int columns = 0;         // range blocks, a multiple of 64
    int realColumns = 0;
    std::vector<std::uint8_t> a;
    std::vector<std::int32_t> rowSums;
    std::vector<std::int8_t> b;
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
    std::uint8_t block[64];
    for (int k = 0; k < m.realColumns; ++k) {
        encoder::CopyRangeBlock(picture.data(), side, side, static_cast<std::size_t>(k), block);
        const int group = k / 16, lane = k % 16;
        for (int q = 0; q < 16; ++q)
            for (int e = 0; e < 4; ++e)
                m.b[static_cast<std::size_t>(group) * 1024 + q * 64 + lane * 4 + e] =
                    static_cast<std::int8_t>(block[4 * q + e] - 128);
    }
    return m;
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

// Arguments: picture side, threads (0: one per core).
void Ceiling(benchmark::State& state, RowsFn rows, bool amx) {
    if (!HasVnni() || (amx && !AmxReady())) {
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

BENCHMARK_CAPTURE(Ceiling, Vnni, VnniRows, false)
    ->Args({256, 1})
    ->Args({256, 0})
    ->Args({512, 1})
    ->Args({512, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Ceiling, Amx, AmxRows, true)
    ->Args({256, 1})
    ->Args({256, 0})
    ->Args({512, 1})
    ->Args({512, 0})
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);

#endif
