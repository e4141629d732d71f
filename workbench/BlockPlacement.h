#pragma once
// Where a range block and its domain square lie in a decoded picture, at
// the output factor of the decoding (1, 2 or 0.5; 1 in an encoding window),
// exactly as the decoder places them, and which block a point of the
// picture shows.
//
// The decoder walks the blocks in grid order and writes each in place, so
// where the last column or row overlaps its neighbour the pixels shown are
// those of the later block: that block is the one under the point.
//
// A domain square that does not lie wholly inside the picture (only a
// damaged file holds one) is moved left and up until it does, as the
// decoder moves it; nothing here points outside the picture or the arrays.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

struct CompressedImage;
namespace quadtree {
struct QuadtreeImage;
}

namespace workbench {

struct PixelRect {
    int x = 0, y = 0, side = 0;
    bool Contains(int px, int py) const { return px >= x && py >= y && px < x + side && py < y + side; }
    bool operator==(const PixelRect&) const = default;
};

class BlockPlacement {
public:
    // setWidth x setHeight fixes the grid; the picture is
    // floor(F * setWidth) x floor(F * setHeight).
    BlockPlacement(int setWidth, int setHeight, double factor);
    // The blocks of an adaptive partition, of any side, in decoding order.
    static BlockPlacement ForQuadtree(const quadtree::QuadtreeImage& set, double factor);
    // True for blocks of more than one side (ForQuadtree): there is no grid
    // of columns and rows then, columns() is 1 and rows() the count.
    bool variable() const { return !rects_.empty() || variable_; }

    int columns() const { return columns_; }
    int rows() const { return rows_; }
    std::size_t count() const {
        return variable() ? rects_.size() : static_cast<std::size_t>(columns_) * static_cast<std::size_t>(rows_);
    }
    int pictureWidth() const { return pictureWidth_; }
    int pictureHeight() const { return pictureHeight_; }
    int blockSide() const { return side_; }  // of a grid; a variable placement's largest
    double factor() const { return factor_; }

    // Block k's square in the picture; k must be below count().
    PixelRect RangeRect(std::size_t k) const;
    // The domain square the decoder reads for a block whose stored domain
    // is (domainX, domainY); empty (side 0) when the picture is smaller than
    // a domain square and the decoder leaves every block alone.
    PixelRect DomainRect(std::uint16_t domainX, std::uint16_t domainY) const;
    // True when the decoder has to move the stored domain to keep it inside.
    bool DomainMoved(std::uint16_t domainX, std::uint16_t domainY) const;
    // The same for block k, whose domain square is twice its side.
    PixelRect DomainRectOf(std::size_t k, std::uint16_t domainX, std::uint16_t domainY) const;
    bool DomainMovedOf(std::size_t k, std::uint16_t domainX, std::uint16_t domainY) const;

    // The block whose pixels show at (px, py), none outside the picture.
    std::optional<std::size_t> BlockAt(int px, int py) const;
    // The block dc columns and dr rows away from k, held at the grid's edges.
    std::size_t Move(std::size_t k, int dc, int dr) const;

private:
    int Start(int index, int size, int pictureSize) const;
    PixelRect Domain(int side, std::uint16_t domainX, std::uint16_t domainY) const;

    int setWidth_, setHeight_;
    double factor_;
    int columns_, rows_;
    int pictureWidth_, pictureHeight_;
    int side_;
    std::vector<PixelRect> rects_;  // a variable placement's blocks
    bool variable_ = false;
};

}  // namespace workbench
