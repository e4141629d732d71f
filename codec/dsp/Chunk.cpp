/*
 * Interleaves a block's 64 values into a chunk, with successive pairs 32 values apart.
 */
#include "codec/dsp/Chunk.h"

#include <cstdint>

namespace dsp {

void PlaceInChunk(const std::int16_t* values, int p, std::int16_t* chunk) {
    for (int q = 0; q < 32; ++q) {
        chunk[32 * q + 2 * p] = values[2 * q];
        chunk[32 * q + 2 * p + 1] = values[2 * q + 1];
    }
}

}  // namespace dsp
