#pragma once
// The transform set of the adaptive partition: the picture is cut into tiles
// of 32 x 32 pixels, and every tile into square range blocks of 32, 16, 8 or
// 4 pixels by splitting a block into four quarters where one map rebuilds it
// too poorly. Every leaf of that tree holds one map, as a fixed-grid block
// does: a domain block of twice the leaf's side, shrunk by 2 x 2 averaging,
// turned by one of the eight isometries (CompressedImage.h), then scaled by
// scale * scaleStep. In the mean form (every set the encoder makes) the
// turned block's own mean is taken off first and offset * offsetStep is the
// range block's mean: v = S (d - mean(d)) + O. In the offset form (files of
// versions 1 and 2) offset * offsetStep is added as it is: v = S d + O. A
// leaf of scale 0 is the flat block O in both.
//
// Tiles follow the rule of the fixed grid with 32 for 8: ceil(W/32) columns
// and ceil(H/32) rows, numbered row by row, the last column (row) starting at
// W - 32 (H - 32) when a side is not a multiple of 32. The leaves of a tile
// come in depth-first order, the quarters of a split block top left, top
// right, bottom left, bottom right. Decoding walks the leaves in that order.
// The picture a decoding shows is the set's restoration filter
// (RestorationFilter.h) run over the last iterate; the start picture, before
// any pass, is shown as it is.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/quadtree/RestorationFilter.h"

namespace quadtree {

constexpr int kLargestSide = 32;
constexpr int kSmallestSide = 4;
// The smallest picture side: the largest block's domain must fit.
constexpr int kMinimumSide = 2 * kLargestSide;
constexpr int kMaximumDomainStep = 64;

// True when the picture can hold the largest block's domain.
inline bool PictureFits(int width, int height) { return width >= kMinimumSide && height >= kMinimumSide; }

// One range block of the partition and its map.
struct Leaf {
    std::uint32_t tile = 0;  // tile number, row by row
    std::uint16_t x = 0;     // top-left pixel, at original size
    std::uint16_t y = 0;
    std::uint8_t side = kLargestSide;
    std::int8_t scale = 0;
    std::uint8_t offset = 0;
    std::uint8_t isometry = 0;
    std::uint16_t domainX = 0;  // top-left pixel of the 2 side x 2 side domain block
    std::uint16_t domainY = 0;
    bool operator==(const Leaf&) const = default;
};

struct TileGrid {
    int columns = 0;
    int rows = 0;
    int width = 0;
    int height = 0;

    TileGrid() = default;
    TileGrid(int w, int h)
        : columns((w + kLargestSide - 1) / kLargestSide),
          rows((h + kLargestSide - 1) / kLargestSide),
          width(w),
          height(h) {}
    std::size_t count() const { return static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows); }
    // Left pixel of tile column c in a picture pictureWidth wide whose tiles
    // have side b (32 at original size).
    int ColumnStart(int c, int pictureWidth, int b) const { return Start(c, width, pictureWidth, b); }
    int RowStart(int r, int pictureHeight, int b) const { return Start(r, height, pictureHeight, b); }
    int ColumnStart(int c) const { return Start(c, width, width, kLargestSide); }
    int RowStart(int r) const { return Start(r, height, height, kLargestSide); }

private:
    static int Start(int index, int size, int pictureSize, int b) {
        if (index < size / kLargestSide) return index * b;
        return pictureSize - b;
    }
};

struct QuadtreeImage {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::int32_t contrastBits = 5;
    std::int32_t brightnessBits = 7;
    // Lattice of the domain positions searched: 0 = half the range block's
    // side (4 for the smallest), else this many pixels. The file codes positions on this lattice.
    std::uint8_t domainStep = 0;
    std::uint32_t encodingSeconds = 0;
    std::uint16_t meanSquaredError = 0;
    // The map form: true for the mean form, false for the offset form.
    bool meanMaps = true;
    std::vector<Leaf> leaves;  // tile by tile, depth first
    // Off for sets read from versions 1 to 3.
    RestorationFilter filter;

    TileGrid grid() const { return TileGrid(width, height); }
    double scaleStep() const;
    double offsetStep() const;
    bool operator==(const QuadtreeImage&) const = default;
};

// The lattice step of domain positions for range blocks of side n.
inline int DomainStep(int setting, int n) {
    if (setting != 0) return setting;
    // Half the side, but not below 4: the smallest blocks would pay more
    // bits for a finer lattice than its better fits give back.
    return n >= 8 ? n / 2 : 4;
}

// The domain positions of range blocks of side n on a W x H picture, in
// search order: row by row from the top, left to right.
struct Lattice {
    int step = 1;
    int columns = 0;  // positions per row
    int rows = 0;
    int X(int index) const { return (index % columns) * step; }
    int Y(int index) const { return (index / columns) * step; }
    int count() const { return columns * rows; }
};
Lattice MakeLattice(int W, int H, int n, int domainStep);

// The lattice index (column or row) nearest to position - n/2, held inside
// the lattice's count: the domain block centred on the range block.
inline int NearestLatticeIndex(int position, int n, int step, int count) {
    const int wanted = position - n / 2;
    const int index = wanted <= 0 ? 0 : (wanted + step / 2) / step;
    return index < count - 1 ? index : count - 1;
}

// Besides the lattice, a domain may lie near its range block, on a finer
// grid: in a window of 16 x 16 positions, kNearReach fine steps of a
// quarter of the lattice step (1 pixel at least) to either side of the
// domain centred on the block, (x - n/2, y - n/2) held inside the picture.
// Window positions past the picture's edge are not in it.
constexpr int kNearBits = 4;
constexpr int kNearReach = 1 << (kNearBits - 1);

struct NearWindow {
    int fine = 1;  // pixels of a fine step
    int centreX = 0;
    int centreY = 0;
    int lastX = 0;  // the largest domain position: W - 2n, H - 2n
    int lastY = 0;
    int X(int k) const { return centreX + (k - kNearReach) * fine; }  // k = 0..2 kNearReach - 1
    int Y(int k) const { return centreY + (k - kNearReach) * fine; }
    // The window column (row) of a domain position, -1 when not in it.
    int Column(int domainX) const { return Index(domainX, centreX, lastX); }
    int Row(int domainY) const { return Index(domainY, centreY, lastY); }
    bool Holds(int domainX, int domainY) const { return Column(domainX) >= 0 && Row(domainY) >= 0; }

private:
    int Index(int position, int centre, int last) const {
        if (position < 0 || position > last || (position - centre) % fine != 0) return -1;
        const int k = (position - centre) / fine + kNearReach;
        return k >= 0 && k < 2 * kNearReach ? k : -1;
    }
};
// The window of the n x n block at (x, y) on a W x H picture (W, H >= 2n).
NearWindow MakeNearWindow(int W, int H, int x, int y, int n, int domainStep);

// True when leaves are exactly the leaves of tile number tile of grid, in
// depth-first order, each of a side of 32, 16, 8 or 4.
bool TilePartitionValid(const Leaf* leaves, std::size_t count, std::uint32_t tile, const TileGrid& grid);
// True when the leaf's map can be that of an encoding of image's settings: its
// domain on the lattice of its side or in its near window, inside the
// picture, and its scale,
// offset and isometry in their ranges (a scale of 0 with domain (0, 0) and
// isometry 0).
bool LeafMapValid(const Leaf& leaf, const QuadtreeImage& image);

// Runs passes passes of every map over picture (pictureWidth x pictureHeight
// = floor(F * width) x floor(F * height), F = scale 1.0, 2.0 or 0.5), in
// place. A map whose domain block would leave the picture (only a damaged
// set can hold one) reads the nearest block inside it.
void DecodeIterations(const QuadtreeImage& image, int passes, std::uint8_t* picture, int pictureWidth,
                      int pictureHeight, double scale);

// The leaf drawn last over each pixel of a picture at a scale, as
// DecodeIterations places them (0xFFFFFFFF where none is).
std::vector<std::uint32_t> LeafMap(const QuadtreeImage& image, int pictureWidth, int pictureHeight, double scale);

// The picture shown after one pass or more: the set's restoration filter
// run over the iterate (pictureWidth x pictureHeight at scale, as
// DecodeIterations takes them) into shown, a buffer of the same size.
// Buffers the memory budget cannot hold leave as platform::OverBudget
// before anything is allocated or written.
void ShowDecoded(const QuadtreeImage& image, const std::uint8_t* iterate, std::uint8_t* shown, int pictureWidth,
                 int pictureHeight, double scale);
// The same in place, for a decoding that goes no further.
void ShowDecodedInPlace(const QuadtreeImage& image, std::uint8_t* picture, int pictureWidth, int pictureHeight,
                        double scale);

// The number of passes of the final measurement and of a decoding's
// default.
constexpr int kMeasurePasses = 20;

// kMeasurePasses passes from an all-zero picture at the set's size.
std::vector<std::uint8_t> DecodeFromBlack(const QuadtreeImage& image);

// The mean of the squared differences of two W x H pictures (the set's
// size), integer quotient.
int MeanSquaredDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t pixels);

// kMeasurePasses passes from an all-zero picture, the restoration filter,
// then the mean of the squared differences to source (W x H, the set's
// size), integer quotient.
int MeasureError(const QuadtreeImage& image, const std::uint8_t* source);

}  // namespace quadtree
