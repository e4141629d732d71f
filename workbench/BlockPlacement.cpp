/*
 * Maps block numbers to squares of the decoded picture and back. The constructor lays out a
 * regular grid from the set's size, while ForQuadtree stores one square per placed leaf in rects_,
 * and the lookups branch on variable() to use one or the other. Domain squares of both kinds go
 * through Domain, which holds them inside the picture. BlockAt reverses RangeRect, and Move relies
 * on BlockAt when there is no grid to count along.
 */
#include "workbench/BlockPlacement.h"

#include <algorithm>

#include "codec/quadtree/QuadtreeImage.h"

namespace workbench {

// Columns and rows are rounded up, so a remainder gets a block of its own: a set 20 wide has (20 +
// 7) / 8 = 3 columns. Picture sizes and the block side are truncated after scaling, so a factor of
// 0.5 gives a picture 10 wide and blocks of side 4.
BlockPlacement::BlockPlacement(int setWidth, int setHeight, double factor)
    : setWidth_(std::max(0, setWidth)),
      setHeight_(std::max(0, setHeight)),
      factor_(factor),
      columns_((setWidth_ + 7) / 8),
      rows_((setHeight_ + 7) / 8),
      pictureWidth_(static_cast<int>(setWidth_ * factor)),
      pictureHeight_(static_cast<int>(setHeight_ * factor)),
      side_(static_cast<int>(8.0 * factor)) {
    // A picture smaller than one block holds no grid: nothing lies anywhere.
    if (side_ <= 0 || pictureWidth_ < side_ || pictureHeight_ < side_) columns_ = rows_ = 0;
}

BlockPlacement BlockPlacement::ForQuadtree(const quadtree::QuadtreeImage& set, double factor) {
    BlockPlacement placement(set.width, set.height, factor);
    placement.variable_ = true;
    // BlockAt and Move take columns_ == 0 for an empty grid, so a variable placement must hold a
    // nonzero count here.
    placement.columns_ = 1;
    placement.side_ = static_cast<int>(quadtree::kLargestSide * factor);
    const quadtree::TileGrid grid = set.grid();
    const int tileSide = placement.side_;
    // variable_ is already set, so count() reads the empty rects_ and gives 0 for this early
    // return.
    if (placement.pictureWidth_ < 2 * tileSide || placement.pictureHeight_ < 2 * tileSide) {
        placement.rows_ = 0;
        return placement;
    }
    // As the decoder places them (QuadtreeImage.cpp).
    for (const quadtree::Leaf& leaf : set.leaves) {
        if (leaf.tile >= grid.count()) continue;
        const int column = static_cast<int>(leaf.tile % grid.columns);
        const int row = static_cast<int>(leaf.tile / grid.columns);
        // Truncation could bring a tiny leaf to side 0, which no point could ever hit, hence at
        // least one pixel.
        const int b = std::max(1, static_cast<int>(leaf.side * factor));
        // Only the leaf's offset within its tile is scaled; the tile's start is asked of the grid
        // in picture pixels.
        int x = grid.ColumnStart(column, placement.pictureWidth_, tileSide) +
                static_cast<int>((leaf.x - grid.ColumnStart(column)) * factor);
        int y = grid.RowStart(row, placement.pictureHeight_, tileSide) +
                static_cast<int>((leaf.y - grid.RowStart(row)) * factor);
        // std::clamp needs an upper bound that is not below 0. The size test above ensures it for
        // leaves no larger than kLargestSide.
        x = std::clamp(x, 0, placement.pictureWidth_ - b);
        y = std::clamp(y, 0, placement.pictureHeight_ - b);
        placement.rects_.push_back({x, y, b});
    }
    placement.rows_ = static_cast<int>(placement.rects_.size());
    return placement;
}

// With a picture 64 wide and a side of 16, maxX is 48, so a stored x of 60 at factor 1 becomes 48.
// The fit is tested first because a negative maxX would otherwise become the position.
PixelRect BlockPlacement::Domain(int side, std::uint16_t domainX, std::uint16_t domainY) const {
    const int maxX = pictureWidth_ - side, maxY = pictureHeight_ - side;
    if (maxX < 0 || maxY < 0 || side <= 0) return {};
    return {std::min(static_cast<int>(domainX * factor_), maxX), std::min(static_cast<int>(domainY * factor_), maxY),
            side};
}

PixelRect BlockPlacement::DomainRectOf(std::size_t k, std::uint16_t domainX, std::uint16_t domainY) const {
    if (!variable()) return DomainRect(domainX, domainY);
    if (k >= rects_.size()) return {};
    return Domain(2 * rects_[k].side, domainX, domainY);
}

bool BlockPlacement::DomainMovedOf(std::size_t k, std::uint16_t domainX, std::uint16_t domainY) const {
    const PixelRect placed = DomainRectOf(k, domainX, domainY);
    // The placed corner is compared with the scaled, truncated one before clamping, so rounding
    // alone does not count as a move. A domain that fits nowhere counts as moved.
    return placed.side == 0 || placed.x != static_cast<int>(domainX * factor_) ||
           placed.y != static_cast<int>(domainY * factor_);
}

// For a size of 20 at factor 1, indices 0 and 1 start at 0 and 8, and index 2 starts at 20 - 8 =
// 12, overlapping four pixels of its neighbour.
int BlockPlacement::Start(int index, int size, int pictureSize) const {
    if (index < size / 8) return index * side_;
    return pictureSize - side_;  // the overlapping last column or row
}

PixelRect BlockPlacement::RangeRect(std::size_t k) const {
    if (variable()) return k < rects_.size() ? rects_[k] : PixelRect{};
    // The floor of 1 only prevents a division by zero on an empty grid; k itself is not checked in
    // this branch.
    const int column = static_cast<int>(k % static_cast<std::size_t>(std::max(1, columns_)));
    const int row = static_cast<int>(k / static_cast<std::size_t>(std::max(1, columns_)));
    return {Start(column, setWidth_, pictureWidth_), Start(row, setHeight_, pictureHeight_), side_};
}

PixelRect BlockPlacement::DomainRect(std::uint16_t domainX, std::uint16_t domainY) const {
    if (side_ <= 0) return {};
    return Domain(2 * side_, domainX, domainY);
}

bool BlockPlacement::DomainMoved(std::uint16_t domainX, std::uint16_t domainY) const {
    const PixelRect placed = DomainRect(domainX, domainY);
    return placed.side == 0 || placed.x != static_cast<int>(domainX * factor_) ||
           placed.y != static_cast<int>(domainY * factor_);
}

std::optional<std::size_t> BlockPlacement::BlockAt(int px, int py) const {
    if (columns_ == 0 || px < 0 || py < 0 || px >= pictureWidth_ || py >= pictureHeight_) return std::nullopt;
    if (variable()) {
        // The last block written over the point is the one shown.
        for (std::size_t k = rects_.size(); k-- > 0;)
            if (rects_[k].Contains(px, py)) return k;
        return std::nullopt;
    }
    // The last column (row) starts at its own place and wins its overlap.
    const int lastX = Start(columns_ - 1, setWidth_, pictureWidth_);
    const int lastY = Start(rows_ - 1, setHeight_, pictureHeight_);
    // With 20 pixels and three columns, px 12 belongs to column 2 although 12 / 8 is 1, so lastX
    // is tested before dividing.
    const int column = px >= lastX ? columns_ - 1 : std::min(px / side_, columns_ - 1);
    const int row = py >= lastY ? rows_ - 1 : std::min(py / side_, rows_ - 1);
    return static_cast<std::size_t>(row) * columns_ + column;
}

std::size_t BlockPlacement::Move(std::size_t k, int dc, int dr) const {
    if (columns_ == 0) return 0;
    if (variable()) {
        // The block beside this one's centre, one side away.
        if (k >= rects_.size()) return 0;
        const PixelRect r = rects_[k];
        // Half a side plus one from the centre lands just outside the block. For x 8 and side 8
        // the centre is 12, so the probes are 7 and 17. At the picture's edge the clamp brings the
        // point back, usually into the same block.
        const int px = std::clamp(r.x + r.side / 2 + dc * (r.side / 2 + 1), 0, pictureWidth_ - 1);
        const int py = std::clamp(r.y + r.side / 2 + dr * (r.side / 2 + 1), 0, pictureHeight_ - 1);
        return BlockAt(px, py).value_or(k);
    }
    const int column = static_cast<int>(k % columns_), row = static_cast<int>(k / columns_);
    const int c = std::clamp(column + dc, 0, columns_ - 1);
    // The row is brought into the grid before dr is added, so a k past the end moves from the last
    // row.
    const int r = std::clamp(std::min(row, rows_ - 1) + dr, 0, rows_ - 1);
    return static_cast<std::size_t>(r) * columns_ + c;
}

}  // namespace workbench
