#pragma once
// Transform arrays for the tests: random maps over the whole range the file
// formats store, and a short print of arrays for a failed comparison.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <ostream>
#include <random>

#include "codec/BlockGrid.h"
#include "codec/CompressedImage.h"
#include "files/BlockRecords.h"

namespace fixtures {

// One random map per range block of a width x height picture: domain
// positions anywhere their bit fields reach, all eight isometries, every
// scale and offset the bit widths hold.
inline TransformArrays RandomMaps(int width, int height, int contrastBits, int brightnessBits, unsigned seed) {
    TransformArrays a(BlockCount(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height)));
    std::mt19937 random(seed);
    const int scaleLimit = (1 << (contrastBits - 1)) - 1;
    for (std::size_t k = 0; k < a.size(); ++k) {
        a.domainX[k] = static_cast<std::uint16_t>(random() % (1u << PositionBits(width)));
        a.domainY[k] = static_cast<std::uint16_t>(random() % (1u << PositionBits(height)));
        a.isometries[k] = static_cast<std::uint8_t>(random() % 8);
        a.scales[k] = static_cast<std::int8_t>(static_cast<int>(random() % (2 * scaleLimit + 1)) - scaleLimit);
        a.offsets[k] = static_cast<std::uint8_t>(random() % (1u << brightnessBits));
    }
    return a;
}

}  // namespace fixtures

// How a failed EXPECT_EQ shows transform arrays: their size and the first
// maps, as (scale offset isometry x y).
inline void PrintTo(const TransformArrays& a, std::ostream* os) {
    *os << a.size() << " maps";
    const std::size_t shown = std::min<std::size_t>(a.size(), 12);
    for (std::size_t k = 0; k < shown; ++k)
        *os << (k ? " " : ": ") << '(' << int(a.scales[k]) << ' ' << int(a.offsets[k]) << ' ' << int(a.isometries[k])
            << ' ' << a.domainX[k] << ' ' << a.domainY[k] << ')';
    if (shown < a.size()) *os << " ...";
}
