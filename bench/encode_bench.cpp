#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "codec/BlockGrid.h"
#include "codec/CompressedImage.h"
#include "codec/FractalCodec.h"
#include "codec/reference/ReferenceEncoders.h"

// The encoders on natural-looking pictures made here: gradients, a disc and
// some noise, like the test pictures.
namespace {

std::vector<std::uint8_t> Picture(int W, int H) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(W) * H);
    std::uint32_t noise = 1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            noise = noise * 1664525u + 1013904223u;
            double v = 60.0 + 100.0 * x / W + 40.0 * std::sin(y * 0.07) * std::cos(x * 0.05);
            const double dx = x - W * 0.6, dy = y - H * 0.4;
            if (dx * dx + dy * dy < (W * 0.2) * (W * 0.2)) v += 50.0;
            v += static_cast<double>((noise >> 24) % 9) - 4.0;
            p[static_cast<std::size_t>(y) * W + x] = static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
        }
    return p;
}

enum Method { kClassical, kFast, kMC };

template <bool Reference>
void Encode(benchmark::State& state, Method method) {
    const int side = static_cast<int>(state.range(0));
    const auto picture = Picture(side, side);
    const std::size_t blocks = BlockCount(side, side);
    FractalCodec codec;
    codec.seed = 1;
    codec.threads = static_cast<int>(state.range(1));
    for (auto _ : state) {
        TransformArrays a(blocks);
        std::vector<std::uint32_t> best(blocks);
        const auto w = static_cast<std::uint16_t>(side);
        int result = 0;
        if constexpr (Reference) {
            if (method == kClassical)
                result = reference::EncodeClassical(codec, picture.data(), w, w, a.scales.data(), a.offsets.data(),
                                                    a.isometries.data(), a.domainX.data(), a.domainY.data(), 5, 7,
                                                    best.data(), 0);
            else if (method == kFast)
                result = reference::EncodeFast(codec, picture.data(), w, w, a.scales.data(), a.offsets.data(),
                                               a.isometries.data(), a.domainX.data(), a.domainY.data(), 5, 7,
                                               best.data(), 0);
            else
                result = reference::EncodeMC(codec, picture.data(), w, w, a.scales.data(), a.offsets.data(),
                                             a.isometries.data(), a.domainX.data(), a.domainY.data(), 5, 7, 10,
                                             best.data(), 0);
        } else {
            if (method == kClassical)
                result = codec.EncodeClassical(picture.data(), w, w, a.scales.data(), a.offsets.data(),
                                               a.isometries.data(), a.domainX.data(), a.domainY.data(), 5, 7,
                                               best.data(), 0);
            else if (method == kFast)
                result = codec.EncodeFast(picture.data(), w, w, a.scales.data(), a.offsets.data(),
                                          a.isometries.data(), a.domainX.data(), a.domainY.data(), 5, 7, best.data(),
                                          0);
            else
                result = codec.EncodeMC(picture.data(), w, w, a.scales.data(), a.offsets.data(), a.isometries.data(),
                                        a.domainX.data(), a.domainY.data(), 5, 7, 10, best.data(), 0);
        }
        benchmark::DoNotOptimize(result);
        benchmark::DoNotOptimize(a.scales.data());
    }
    state.counters["mse"] = codec.meanSquaredError.load();
    state.counters["cpu_s"] = codec.userCpuMicroseconds.load() / 1e6;
}

void Reference(benchmark::State& state, Method method) { Encode<true>(state, method); }
void Codec(benchmark::State& state, Method method) { Encode<false>(state, method); }

}  // namespace

// The reference loops: one thread, slow; a single run each.
BENCHMARK_CAPTURE(Reference, Classical, kClassical)->Args({256, 1})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Reference, Fast, kFast)->Args({256, 1})->Iterations(1)->Unit(benchmark::kSecond);
BENCHMARK_CAPTURE(Reference, MC, kMC)->Args({256, 1})->Iterations(1)->Unit(benchmark::kSecond);

// The codec's encoders; second argument: threads (0 = one per core).
BENCHMARK_CAPTURE(Codec, Classical, kClassical)
    ->Args({256, 1})->Args({256, 0})->Args({512, 0})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Codec, Fast, kFast)
    ->Args({256, 1})->Args({256, 0})->Args({512, 0})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(Codec, MC, kMC)
    ->Args({256, 1})->Args({256, 0})->Args({512, 0})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

// The search's inner step alone: eight dot products and the screen, per
// kernel this CPU runs.
#include <random>

#include "codec/dsp/Dot8.h"

namespace {

void Dot8(benchmark::State& state, dsp::Dot8Fn kernel) {
#if defined(__x86_64__) || defined(__i386__)
    const bool avx512 = __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
                        __builtin_cpu_supports("avx512vnni");
    if ((kernel == dsp::Dot8Avx2 && !__builtin_cpu_supports("avx2")) || (kernel == dsp::Dot8Avx512Vnni && !avx512)) {
        state.SkipWithError("not supported by this CPU");
        return;
    }
#endif
    std::mt19937 random(3);
    std::vector<std::uint8_t> domains(64 * 256), variants(512);
    for (auto& d : domains) d = static_cast<std::uint8_t>(random());
    for (auto& v : variants) v = static_cast<std::uint8_t>(random());
    std::int32_t out[8];
    unsigned passed = 0;
    for (auto _ : state) {
        for (int j = 0; j < 256; ++j) passed += kernel(domains.data() + 64 * j, variants.data(), 8000, 1000, 1, out);
        benchmark::DoNotOptimize(passed);
    }
    state.SetItemsProcessed(state.iterations() * 256 * 8);  // candidates
}

}  // namespace

BENCHMARK_CAPTURE(Dot8, Plain, dsp::Dot8Plain);
#if defined(__x86_64__) || defined(__i386__)
BENCHMARK_CAPTURE(Dot8, Avx2, dsp::Dot8Avx2);
BENCHMARK_CAPTURE(Dot8, Avx512Vnni, dsp::Dot8Avx512Vnni);
#endif
