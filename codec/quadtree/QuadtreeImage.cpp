/*
 * Checks leaves, draws them and measures the picture they give. TilePartitionValid tests how a
 * tile's leaves cover it and LeafMapValid what a single leaf's map may hold. DecodeIterations and
 * LeafMap place leaves through the same Place, so the edges the filter smooths are those that were
 * drawn. MeasureError runs the whole path at scale 1: from black, through the passes and the
 * filter, to the comparison with the source.
 */
#include "codec/quadtree/QuadtreeImage.h"

#include <algorithm>
#include <string>
#include <vector>

#include "codec/BlockOps.h"
#include "codec/CompressedImage.h"
#include "platform/Memory.h"

namespace quadtree {

namespace {
// Descends the quadtree from a block of side n and consumes leaves as it meets them; next moves
// only past a leaf that sits exactly where the walk expects it. The quarters must come in the
// order top left, top right, bottom left, bottom right.
bool WalkTile(const Leaf* leaves, std::size_t count, std::size_t& next, std::uint32_t tile, int x, int y, int n) {
    if (next >= count) return false;
    const Leaf& leaf = leaves[next];
    if (leaf.tile != tile) return false;
    if (leaf.side == n) {
        if (leaf.x != x || leaf.y != y) return false;
        ++next;
        return true;
    }
    // A side that halving 32 does not reach ends here: 12 lets the walk descend at 32 and 16, then
    // is refused at 8 because it is larger.
    if (leaf.side > n || n <= kSmallestSide) return false;
    const int h = n / 2;
    return WalkTile(leaves, count, next, tile, x, y, h) && WalkTile(leaves, count, next, tile, x + h, y, h) &&
           WalkTile(leaves, count, next, tile, x, y + h, h) && WalkTile(leaves, count, next, tile, x + h, y + h, h);
}
// Where a leaf is drawn on a picture at a scale: inside its tile it keeps
// its place, scaled. b < 1 for a leaf that is not drawn.
struct Placed {
    int x = 0;
    int y = 0;
    int b = 0;
};
Placed Place(const TileGrid& grid, const Leaf& leaf, int pictureWidth, int pictureHeight, double scale, int tileSide) {
    Placed placed;
    if (leaf.tile >= grid.count()) return placed;
    const int column = static_cast<int>(leaf.tile % grid.columns);
    const int row = static_cast<int>(leaf.tile / grid.columns);
    const int tileX = grid.ColumnStart(column);
    const int tileY = grid.RowStart(row);
    const int b = static_cast<int>(leaf.side * scale);
    if (b < 1) return placed;
    // The tile's start is taken anew for the target size, and only the leaf's distance from it is
    // scaled: a leaf 16 pixels into its tile at scale 0.5 lies 8 pixels into the drawn tile.
    const int x = grid.ColumnStart(column, pictureWidth, tileSide) + static_cast<int>((leaf.x - tileX) * scale);
    const int y = grid.RowStart(row, pictureHeight, tileSide) + static_cast<int>((leaf.y - tileY) * scale);
    // Both callers first require room for two tile sides in each direction, which keeps these
    // upper bounds from going negative for leaf sides up to kLargestSide.
    placed.x = std::clamp(x, 0, pictureWidth - b);
    placed.y = std::clamp(y, 0, pictureHeight - b);
    placed.b = b;
    return placed;
}

}  // namespace

bool TilePartitionValid(const Leaf* leaves, std::size_t count, std::uint32_t tile, const TileGrid& grid) {
    if (tile >= grid.count()) return false;
    std::size_t next = 0;
    const int column = static_cast<int>(tile % grid.columns);
    const int row = static_cast<int>(tile / grid.columns);
    // Leaves left over after the walk make the partition invalid, as does an empty list.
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
    // Positions on the lattice pass at once: with a step of 8 a coordinate of 24 is on it, while
    // one of 26 has to be held by the near window.
    if (leaf.domainX % step == 0 && leaf.domainY % step == 0) return true;
    return MakeNearWindow(image.width, image.height, leaf.x, leaf.y, leaf.side, image.domainStep)
        .Holds(leaf.domainX, leaf.domainY);
}

NearWindow MakeNearWindow(int W, int H, int x, int y, int n, int domainStep) {
    NearWindow window;
    window.fine = std::max(1, DomainStep(domainStep, n) / 4);
    window.lastX = W - 2 * n;
    window.lastY = H - 2 * n;
    // Centres the domain block of side 2n on the range block: x 40 and n 16 give 32, so 32..63
    // surrounds 40..55. The inner max keeps the bounds in order when the picture is narrower than
    // 2n.
    window.centreX = std::clamp(x - n / 2, 0, std::max(0, window.lastX));
    window.centreY = std::clamp(y - n / 2, 0, std::max(0, window.lastY));
    return window;
}

double QuadtreeImage::scaleStep() const { return ScaleStep(contrastBits); }
double QuadtreeImage::offsetStep() const { return OffsetStep(brightnessBits); }

// Source and target are the same picture, so a leaf reads what earlier leaves of the same pass
// have written, and the leaf order affects the result.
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
            const Placed placed = Place(grid, leaf, pictureWidth, pictureHeight, scale, tileSide);
            if (placed.b < 1) continue;
            const int b = placed.b;
            const int x = placed.x;
            const int y = placed.y;
            const int dx = std::clamp(static_cast<int>(leaf.domainX * scale), 0, pictureWidth - 2 * b);
            const int dy = std::clamp(static_cast<int>(leaf.domainY * scale), 0, pictureHeight - 2 * b);
            // The domain is shrunk into a buffer before the leaf is drawn, so the two may overlap.
            Downsample(picture, pictureWidth, 2 * b, dx, dy, shrunk.data());
            ApplyIsometry(shrunk.data(), turned.data(), b, leaf.isometry & 7);
            // The mean form's domain mean, from the whole sum: the turn keeps it.
            double mean = 0.0;
            if (image.meanMaps && leaf.scale != 0) {
                std::int32_t sum = 0;
                for (int p = 0; p < b * b; ++p) sum += shrunk[p];
                mean = sum / static_cast<double>(b * b);
            }
            for (int r = 0; r < b; ++r)
                for (int c = 0; c < b; ++c) {
                    // In the mean form the offset stands for the block's mean: with a scale value
                    // of 0.5, a domain pixel of 120, a domain mean of 100 and an offset value of
                    // 80 it gives 90, where the plain form gives 140.
                    const double v = image.meanMaps ? (turned[r * b + c] - mean) * (leaf.scale * u) + leaf.offset * t
                                                    : turned[r * b + c] * leaf.scale * u + leaf.offset * t;
                    const int rounded = std::clamp(RoundHalfAway(v), 0, 255);
                    picture[static_cast<std::size_t>(y + r) * pictureWidth + x + c] =
                        static_cast<std::uint8_t>(rounded);
                }
        }
    }
}

std::vector<std::uint32_t> LeafMap(const QuadtreeImage& image, int pictureWidth, int pictureHeight, double scale) {
    const std::size_t pixels = static_cast<std::size_t>(std::max(pictureWidth, 0)) * std::max(pictureHeight, 0);
    // The marker stays on pixels no leaf covers, and on the whole map when the picture is too
    // small. Later leaves write over earlier ones, as in drawing, so a covered pixel ends with the
    // leaf last drawn there.
    std::vector<std::uint32_t> leafOf(pixels, 0xFFFFFFFFu);
    const TileGrid grid = image.grid();
    const int tileSide = static_cast<int>(kLargestSide * scale);
    if (pictureWidth < 2 * tileSide || pictureHeight < 2 * tileSide || grid.count() == 0) return leafOf;
    for (std::size_t k = 0; k < image.leaves.size(); ++k) {
        const Placed placed = Place(grid, image.leaves[k], pictureWidth, pictureHeight, scale, tileSide);
        for (int r = 0; r < placed.b; ++r)
            std::fill_n(leafOf.begin() + static_cast<std::ptrdiff_t>(
                                             static_cast<std::size_t>(placed.y + r) * pictureWidth + placed.x),
                        placed.b, static_cast<std::uint32_t>(k));
    }
    return leafOf;
}

namespace {
// The filter's own buffers take up to six bytes a pixel beside the picture:
// asked of the memory budget first, so a file that declares a huge picture
// is refused with the budget's sentence rather than exhausting the machine.
void CheckFilterMemory(const RestorationFilter& filter, int pictureWidth, int pictureHeight, bool copy) {
    const std::uint64_t pixels = static_cast<std::uint64_t>(pictureWidth) * static_cast<std::uint64_t>(pictureHeight);
    // Four bytes hold a pixel's leaf number, one the smoothed picture when the linear filter
    // follows, and one the copy: together 6000000 bytes for 1000 x 1000 pixels.
    const std::uint64_t perPixel =
        (filter.edgeStrength != 0 ? sizeof(std::uint32_t) + (filter.linear ? 1 : 0) : 0) + (copy ? 1 : 0);
    platform::CheckMemory(pixels * perPixel, "the restoration filter of a " + std::to_string(pictureWidth) + " x " +
                                                 std::to_string(pictureHeight) + " decoding");
}
}  // namespace

// The iterate is only read, so decoding can go on from the unfiltered picture. Edges are smoothed
// first, and the linear filter, when on, works on the smoothed picture.
void ShowDecoded(const QuadtreeImage& image, const std::uint8_t* iterate, std::uint8_t* shown, int pictureWidth,
                 int pictureHeight, double scale) {
    const RestorationFilter& filter = image.filter;
    CheckFilterMemory(filter, pictureWidth, pictureHeight, false);
    if (filter.edgeStrength == 0) {
        ApplyLinearFilter(filter, iterate, shown, pictureWidth, pictureHeight);
        return;
    }
    const std::vector<std::uint32_t> leafOf = LeafMap(image, pictureWidth, pictureHeight, scale);
    if (!filter.linear) {
        SmoothLeafEdges(filter.edgeStrength, leafOf.data(), iterate, shown, pictureWidth, pictureHeight);
        return;
    }
    std::vector<std::uint8_t> smoothed(leafOf.size());
    SmoothLeafEdges(filter.edgeStrength, leafOf.data(), iterate, smoothed.data(), pictureWidth, pictureHeight);
    ApplyLinearFilter(filter, smoothed.data(), shown, pictureWidth, pictureHeight);
}

void ShowDecodedInPlace(const QuadtreeImage& image, std::uint8_t* picture, int pictureWidth, int pictureHeight,
                        double scale) {
    if (!image.filter.on()) return;
    CheckFilterMemory(image.filter, pictureWidth, pictureHeight, true);
    // The filters read from this copy, so pixels already written do not feed into their
    // neighbours.
    const std::vector<std::uint8_t> iterate(picture, picture + static_cast<std::size_t>(pictureWidth) * pictureHeight);
    ShowDecoded(image, iterate.data(), picture, pictureWidth, pictureHeight, scale);
}

// A picture under 64 pixels in width or height has no leaf drawn on it and stays black.
std::vector<std::uint8_t> DecodeFromBlack(const QuadtreeImage& image) {
    std::vector<std::uint8_t> decoded(static_cast<std::size_t>(image.width) * image.height, 0);
    DecodeIterations(image, kMeasurePasses, decoded.data(), image.width, image.height, 1.0);
    return decoded;
}

int MeanSquaredDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels) {
    if (pixels == 0) return 0;
    std::uint64_t sum = 0;
    for (std::size_t p = 0; p < pixels; ++p) {
        const int d = static_cast<int>(a[p]) - static_cast<int>(b[p]);
        sum += static_cast<std::uint64_t>(d * d);
    }
    // The mean is cut down, not rounded: a sum of 7 over 4 pixels gives 1. A squared difference is
    // at most 65025, so the result fits an int.
    return static_cast<int>(sum / pixels);
}

// The source must hold width * height pixels, row by row. An empty picture measures 0.
int MeasureError(const QuadtreeImage& image, const std::uint8_t* source) {
    const std::size_t pixels = static_cast<std::size_t>(image.width) * image.height;
    if (pixels == 0) return 0;
    std::vector<std::uint8_t> decoded = DecodeFromBlack(image);
    ShowDecodedInPlace(image, decoded.data(), image.width, image.height, 1.0);
    return MeanSquaredDifference(source, decoded.data(), pixels);
}

}  // namespace quadtree
