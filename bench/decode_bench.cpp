#include <benchmark/benchmark.h>

#include <vector>

#include "codec/CompressedImage.h"
#include "codec/FractalCodec.h"

// One decoding pass over a 512 x 512 transform set, the decoding view's step.
static void BM_DecodePass512(benchmark::State& state) {
    CompressedImage set;
    set.width = set.height = 512;
    set.ComputeSteps();
    set.AllocateArrays();
    auto& a = *set.arrays;
    for (std::size_t k = 0; k < a.size(); ++k) {
        a.scales[k] = static_cast<std::int8_t>(static_cast<int>(k % 31) - 15);
        a.offsets[k] = static_cast<std::uint8_t>(k % 128);
        a.isometries[k] = static_cast<std::uint8_t>(k % 8);
        a.domainX[k] = static_cast<std::uint16_t>((k * 37) % 497);
        a.domainY[k] = static_cast<std::uint16_t>((k * 91) % 497);
    }
    std::vector<std::uint8_t> picture(512 * 512, 128);
    FractalCodec codec;
    for (auto _ : state) {
        codec.DecodeIterations(1, picture.data(), 512, 512, 512, 512, a.scales.data(), a.offsets.data(),
                               a.isometries.data(), a.domainX.data(), a.domainY.data(), set.scaleStep,
                               set.offsetStep);
        benchmark::DoNotOptimize(picture.data());
    }
}
BENCHMARK(BM_DecodePass512);
