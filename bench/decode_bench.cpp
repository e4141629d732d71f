#include <benchmark/benchmark.h>

#include <vector>

#include "codec/CompressedImage.h"
#include "codec/Decoder.h"
#include "codec/reference/ReferenceDecoder.h"

namespace {

// A 512 x 512 set with maps of every kind: scales, offsets, isometries and
// domain positions spread over their ranges.
const CompressedImage& Set() {
    static CompressedImage set;
    if (set.arrays) return set;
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
    return set;
}

// passes passes at output scale F, by the control's decoder or the plain one.
void Decode(benchmark::State& state, bool plain) {
    const int passes = static_cast<int>(state.range(0));
    const double F = state.range(1) / 2.0;
    const CompressedImage& set = Set();
    const int side = static_cast<int>(512 * F);
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(side) * side, 128);
    for (auto _ : state) {
        // The decoder is made for every call, its plan included.
        if (plain)
            reference::Decode(set, F, passes, picture.data(), side, side);
        else
            Decoder(set, F, side, side).Run(passes, picture.data());
        benchmark::DoNotOptimize(picture.data());
    }
    state.SetLabel(std::to_string(side) + "x" + std::to_string(side) + ", " + std::to_string(passes) + " passes");
}

void BM_Decode(benchmark::State& state) { Decode(state, false); }
void BM_DecodePlain(benchmark::State& state) { Decode(state, true); }

}  // namespace

// Args: passes, output scale x 2. One pass at 512 x 512 is the step of the
// decoding window at its own size; twenty at 1024 x 1024 is its Previous at
// double size; twenty at 512 x 512 is the encoders' final measurement.
BENCHMARK(BM_Decode)->Args({1, 2})->Args({20, 2})->Args({1, 4})->Args({20, 4})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecodePlain)->Args({1, 2})->Args({20, 2})->Args({1, 4})->Args({20, 4})->Unit(benchmark::kMillisecond);
