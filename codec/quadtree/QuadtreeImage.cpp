#include "codec/quadtree/QuadtreeImage.h"

#include <algorithm>
#include <vector>

#include "codec/BlockOps.h"
#include "codec/CompressedImage.h"

namespace quadtree {

namespace {
bool WalkTile(const Leaf* leaves, std::size_t count, std::size_t& next, std::uint32_t tile, int x, int y, int n) {
    if (next >= count) return false;
    const Leaf& leaf = leaves[next];
    if (leaf.tile != tile) return false;
    if (leaf.side == n) {
        if (leaf.x != x || leaf.y != y) return false;
        ++next;
        return true;
    }
    if (leaf.side > n || n <= kSmallestSide) return false;
    const int h = n / 2;
    return WalkTile(leaves, count, next, tile, x, y, h) && WalkTile(leaves, count, next, tile, x + h, y, h) &&
           WalkTile(leaves, count, next, tile, x, y + h, h) && WalkTile(leaves, count, next, tile, x + h, y + h, h);
}
}  // namespace

bool TilePartitionValid(const Leaf* leaves, std::size_t count, std::uint32_t tile, const TileGrid& grid) {
    if (tile >= grid.count()) return false;
    std::size_t next = 0;
    const int column = static_cast<int>(tile % grid.columns);
    const int row = static_cast<int>(tile / grid.columns);
    return WalkTile(leaves, count, next, tile, grid.ColumnStart(column), grid.RowStart(row), kLargestSide) &&
           next == count;
}

bool LeafMapValid(const Leaf& leaf, const QuadtreeImage& image) {
    const int bias = 1 << (image.contrastBits - 1);
    if (leaf.scale <= -bias || leaf.scale >= bias || leaf.offset >= (1 << image.brightnessBits) || leaf.isometry > 7)
        return false;
    if (leaf.scale == 0) return leaf.domainX == 0 && leaf.domainY == 0 && leaf.isometry == 0;
    const int step = DomainStep(image.domainStep, leaf.side);
    if (step <= 0 || leaf.domainX + 2 * leaf.side > image.width || leaf.domainY + 2 * leaf.side > image.height)
        return false;
    if (leaf.domainX % step == 0 && leaf.domainY % step == 0) return true;
    return MakeNearWindow(image.width, image.height, leaf.x, leaf.y, leaf.side, image.domainStep)
        .Holds(leaf.domainX, leaf.domainY);
}

NearWindow MakeNearWindow(int W, int H, int x, int y, int n, int domainStep) {
    NearWindow window;
    window.fine = std::max(1, DomainStep(domainStep, n) / 4);
    window.lastX = W - 2 * n;
    window.lastY = H - 2 * n;
    window.centreX = std::clamp(x - n / 2, 0, std::max(0, window.lastX));
    window.centreY = std::clamp(y - n / 2, 0, std::max(0, window.lastY));
    return window;
}

double QuadtreeImage::scaleStep() const { return ScaleStep(contrastBits); }
double QuadtreeImage::offsetStep() const { return OffsetStep(brightnessBits); }

void DecodeIterations(const QuadtreeImage& image, int passes, std::uint8_t* picture, int pictureWidth,
                      int pictureHeight, double scale) {
    const TileGrid grid = image.grid();
    const double u = image.scaleStep();
    const double t = image.offsetStep();
    const int tileSide = static_cast<int>(kLargestSide * scale);
    if (pictureWidth < 2 * tileSide || pictureHeight < 2 * tileSide || grid.count() == 0) return;
    std::vector<std::uint8_t> shrunk(static_cast<std::size_t>(tileSide) * tileSide);
    std::vector<std::uint8_t> turned(shrunk.size());
    for (int pass = 0; pass < passes; ++pass) {
        for (const Leaf& leaf : image.leaves) {
            if (leaf.tile >= grid.count()) continue;
            const int column = static_cast<int>(leaf.tile % grid.columns);
            const int row = static_cast<int>(leaf.tile / grid.columns);
            const int tileX = grid.ColumnStart(column);
            const int tileY = grid.RowStart(row);
            const int b = static_cast<int>(leaf.side * scale);
            if (b < 1) continue;
            // Inside its tile the leaf keeps its place, scaled.
            int x = grid.ColumnStart(column, pictureWidth, tileSide) + static_cast<int>((leaf.x - tileX) * scale);
            int y = grid.RowStart(row, pictureHeight, tileSide) + static_cast<int>((leaf.y - tileY) * scale);
            x = std::clamp(x, 0, pictureWidth - b);
            y = std::clamp(y, 0, pictureHeight - b);
            const int dx = std::clamp(static_cast<int>(leaf.domainX * scale), 0, pictureWidth - 2 * b);
            const int dy = std::clamp(static_cast<int>(leaf.domainY * scale), 0, pictureHeight - 2 * b);
            Downsample(picture, pictureWidth, 2 * b, dx, dy, shrunk.data());
            ApplyIsometry(shrunk.data(), turned.data(), b, leaf.isometry & 7);
            for (int r = 0; r < b; ++r)
                for (int c = 0; c < b; ++c) {
                    const double v = turned[r * b + c] * leaf.scale * u + leaf.offset * t;
                    const int rounded = std::clamp(RoundHalfAway(v), 0, 255);
                    picture[static_cast<std::size_t>(y + r) * pictureWidth + x + c] =
                        static_cast<std::uint8_t>(rounded);
                }
        }
    }
}

int MeasureError(const QuadtreeImage& image, const std::uint8_t* source) {
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    if (pixels == 0) return 0;
    std::vector<std::uint8_t> decoded(pixels, 0);
    DecodeIterations(image, 20, decoded.data(), image.width, image.height, 1.0);
    std::uint64_t sum = 0;
    for (std::size_t p = 0; p < pixels; ++p) {
        const int d = static_cast<int>(source[p]) - static_cast<int>(decoded[p]);
        sum += static_cast<std::uint64_t>(d * d);
    }
    return static_cast<int>(sum / pixels);
}

}  // namespace quadtree
