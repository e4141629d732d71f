#pragma once
// What one range block's map says, in the words and numbers a user reads:
// where the block and its domain square lie, the isometry in words, the
// scale and offset as indices and as the values the decoder multiplies and
// adds.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "workbench/BlockPlacement.h"

struct TransformArrays;
namespace quadtree {
struct QuadtreeImage;
}

namespace workbench {

// "identity", "rotated 90° clockwise", ... "mirrored about the anti-diagonal";
// the number is taken modulo 8, as the decoder takes it.
const char* IsometryWords(int number);

struct BlockFacts {
    std::size_t index = 0;
    int column = 0, row = 0;
    PixelRect range;   // in the picture shown
    PixelRect domain;  // where the decoder reads it in the picture shown
    std::uint16_t storedDomainX = 0, storedDomainY = 0;
    bool domainMoved = false;  // the stored domain lies outside: moved as the decoder does
    int isometry = 0;          // 0..7
    int scaleIndex = 0;
    double scale = 0.0;
    int offsetIndex = 0;
    double offset = 0.0;
    // The offset is the range block's mean (a quadtree set of the mean form),
    // not a value added to the scaled domain.
    bool offsetIsMean = false;
};

// Facts of block k of arrays laid out by placement; none when k lies outside
// the grid or the arrays (a grid the arrays do not fill).
std::optional<BlockFacts> DescribeBlock(const BlockPlacement& placement, const TransformArrays& arrays,
                                        double scaleStep, double offsetStep, std::size_t k);

// Facts of leaf k of an adaptive partition laid out by
// BlockPlacement::ForQuadtree; none when k lies outside them. column is 0
// and row the leaf's number.
std::optional<BlockFacts> DescribeLeaf(const BlockPlacement& placement, const quadtree::QuadtreeImage& set,
                                       std::size_t k);

}  // namespace workbench
