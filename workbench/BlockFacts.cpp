/*
 * Gathers what is stored about one block, with the values computed from it, into a BlockFacts:
 * DescribeBlock for a regular grid kept in parallel arrays, DescribeLeaf for the leaves of a
 * quadtree. Both take the rectangles from the placement, which must belong to the same picture as
 * the stored data, and give nothing for an index out of range.
 */
#include "workbench/BlockFacts.h"

#include "codec/CompressedImage.h"
#include "codec/quadtree/QuadtreeImage.h"

namespace workbench {

const char* IsometryWords(int number) {
    static const char* const kWords[8] = {
        "identity",
        "rotated 90° clockwise",
        "rotated 180°",
        "rotated 90° counter-clockwise",
        "mirrored top to bottom",
        "mirrored left to right",
        "mirrored about the main diagonal",
        "mirrored about the anti-diagonal",
    };
    // The mask keeps the index within the eight entries: 9 gives entry 1.
    return kWords[number & 7];
}

std::optional<BlockFacts> DescribeBlock(const BlockPlacement& placement, const TransformArrays& arrays,
                                        double scaleStep, double offsetStep, std::size_t k) {
    // Every array is checked by itself, as their lengths could differ.
    if (k >= placement.count() || k >= arrays.size() || arrays.offsets.size() <= k || arrays.isometries.size() <= k ||
        arrays.domainX.size() <= k || arrays.domainY.size() <= k)
        return std::nullopt;
    BlockFacts f;
    f.index = k;
    // Blocks are numbered row by row: with 4 columns, block 10 is in column 2 of row 2, counted
    // from 0.
    f.column = static_cast<int>(k % placement.columns());
    f.row = static_cast<int>(k / placement.columns());
    f.range = placement.RangeRect(k);
    f.storedDomainX = arrays.domainX[k];
    f.storedDomainY = arrays.domainY[k];
    f.domain = placement.DomainRect(f.storedDomainX, f.storedDomainY);
    f.domainMoved = placement.DomainMoved(f.storedDomainX, f.storedDomainY);
    f.isometry = arrays.isometries[k] & 7;
    f.scaleIndex = arrays.scales[k];
    // The stored number counts steps: index 5 at a step of 0.25 is 1.25.
    f.scale = f.scaleIndex * scaleStep;
    f.offsetIndex = arrays.offsets[k];
    f.offset = f.offsetIndex * offsetStep;
    return f;
}

std::optional<BlockFacts> DescribeLeaf(const BlockPlacement& placement, const quadtree::QuadtreeImage& set,
                                       std::size_t k) {
    if (k >= placement.count() || k >= set.leaves.size()) return std::nullopt;
    const quadtree::Leaf& leaf = set.leaves[k];
    BlockFacts f;
    f.index = k;
    // Leaves form no grid, so they are listed as a single column with the leaf's index as its row.
    f.column = 0;
    f.row = static_cast<int>(k);
    f.range = placement.RangeRect(k);
    f.storedDomainX = leaf.domainX;
    f.storedDomainY = leaf.domainY;
    f.domain = placement.DomainRectOf(k, leaf.domainX, leaf.domainY);
    f.domainMoved = placement.DomainMovedOf(k, leaf.domainX, leaf.domainY);
    f.isometry = leaf.isometry & 7;
    f.scaleIndex = leaf.scale;
    f.scale = leaf.scale * set.scaleStep();
    f.offsetIndex = leaf.offset;
    f.offset = leaf.offset * set.offsetStep();
    // Set only for leaves; DescribeBlock leaves the field at its default.
    f.offsetIsMean = set.meanMaps;
    return f;
}

}  // namespace workbench
