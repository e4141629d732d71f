#include "workbench/BlockPlacement.h"

#include <algorithm>

namespace workbench {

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

int BlockPlacement::Start(int index, int size, int pictureSize) const {
    if (index < size / 8) return index * side_;
    return pictureSize - side_;  // the overlapping last column or row
}

PixelRect BlockPlacement::RangeRect(std::size_t k) const {
    const int column = static_cast<int>(k % static_cast<std::size_t>(std::max(1, columns_)));
    const int row = static_cast<int>(k / static_cast<std::size_t>(std::max(1, columns_)));
    return {Start(column, setWidth_, pictureWidth_), Start(row, setHeight_, pictureHeight_), side_};
}

PixelRect BlockPlacement::DomainRect(std::uint16_t domainX, std::uint16_t domainY) const {
    const int side = 2 * side_;
    const int maxX = pictureWidth_ - side, maxY = pictureHeight_ - side;
    if (maxX < 0 || maxY < 0 || side_ <= 0) return {};
    return {std::min(static_cast<int>(domainX * factor_), maxX), std::min(static_cast<int>(domainY * factor_), maxY),
            side};
}

bool BlockPlacement::DomainMoved(std::uint16_t domainX, std::uint16_t domainY) const {
    const PixelRect placed = DomainRect(domainX, domainY);
    return placed.side == 0 || placed.x != static_cast<int>(domainX * factor_) ||
           placed.y != static_cast<int>(domainY * factor_);
}

std::optional<std::size_t> BlockPlacement::BlockAt(int px, int py) const {
    if (columns_ == 0 || px < 0 || py < 0 || px >= pictureWidth_ || py >= pictureHeight_) return std::nullopt;
    // The last column (row) starts at its own place and wins its overlap.
    const int lastX = Start(columns_ - 1, setWidth_, pictureWidth_);
    const int lastY = Start(rows_ - 1, setHeight_, pictureHeight_);
    const int column = px >= lastX ? columns_ - 1 : std::min(px / side_, columns_ - 1);
    const int row = py >= lastY ? rows_ - 1 : std::min(py / side_, rows_ - 1);
    return static_cast<std::size_t>(row) * columns_ + column;
}

std::size_t BlockPlacement::Move(std::size_t k, int dc, int dr) const {
    if (columns_ == 0) return 0;
    const int column = static_cast<int>(k % columns_), row = static_cast<int>(k / columns_);
    const int c = std::clamp(column + dc, 0, columns_ - 1);
    const int r = std::clamp(std::min(row, rows_ - 1) + dr, 0, rows_ - 1);
    return static_cast<std::size_t>(r) * columns_ + c;
}

}  // namespace workbench
