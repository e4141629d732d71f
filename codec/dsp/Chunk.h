#pragma once
// The search meets domain blocks sixteen at a time ("a chunk"): their
// spectra (TurnSpectrum.h) interleaved, so that one vector holds one pair
// of values of all sixteen, and what the screen needs of each side by side.

#include <cstdint>

namespace dsp {

constexpr int kChunk = 16;
constexpr int kChunkValues = 64 * kChunk;
// Puts the 64 values of a block into place p of a chunk: value 2q + j of
// block p at 32 * q + 2 * p + j.
void PlaceInChunk(const std::int16_t* values, int p, std::int16_t* chunk);

// Per place: the domain block's pixel sum; sqrt(spread) as a float (spread
// = 64 sum d^2 - (sum d)^2; 0 for a flat block or an empty place); and the
// high limit on |C|. flat: the places of flat blocks.
struct ChunkScreen {
    alignas(64) std::int32_t sum[kChunk];
    alignas(64) float root[kChunk];
    alignas(64) std::int32_t high[kChunk];
    std::uint32_t flat;
};

}  // namespace dsp
