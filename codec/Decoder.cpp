#include "codec/Decoder.h"

#include <algorithm>

#include "codec/BlockGrid.h"
#include "codec/BlockOps.h"
#include "codec/CompressedImage.h"

namespace {

const TransformArrays kNoArrays{0};

// The value a block's map gives a shrunk pixel d.
std::uint8_t MapValue(int d, int s, int o, double scaleStep, double offsetStep) {
    const int ds = d * s;
    const int v = RoundHalfAway(ds * scaleStep + o * offsetStep);
    return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
}

// For each of the eight isometries, the place in the shrunk block of each
// pixel of the turned one.
std::vector<std::uint16_t> TurnTables(int b) {
    const std::size_t n = static_cast<std::size_t>(b) * b;
    std::vector<std::uint16_t> turns(8 * n);
    for (int number = 0; number < 8; ++number) {
        std::vector<std::uint8_t> index(n);  // n <= 256: each place names itself
        for (std::size_t q = 0; q < n; ++q) index[q] = static_cast<std::uint8_t>(q);
        std::vector<std::uint8_t> turned(n);
        ApplyIsometry(index.data(), turned.data(), b, number);
        for (std::size_t q = 0; q < n; ++q) turns[number * n + q] = turned[q];
    }
    return turns;
}

}  // namespace

Decoder::Decoder(const CompressedImage& set, double outputScale)
    : Decoder(set, outputScale, static_cast<int>(set.width * outputScale), static_cast<int>(set.height * outputScale)) {
}

Decoder::Decoder(const CompressedImage& set, double outputScale, int pictureWidth, int pictureHeight)
    : Decoder(set.arrays ? *set.arrays : kNoArrays, set.arrays ? set.width : 0, set.arrays ? set.height : 0,
              set.scaleStep, set.offsetStep, outputScale, pictureWidth, pictureHeight) {}

// Places every block of the grid that lies inside the picture, with its
// domain square moved inside the picture.
//
// A picture smaller than one block cannot hold the grid, and one smaller
// than a domain square has nowhere to put it: such a picture is left alone.
// A domain square that does not lie wholly inside the picture (only a
// damaged file holds one) is moved left and up until it does, so a pass
// never reads outside the picture. A block the grid places outside the
// picture (a picture smaller than the transform set says) is passed over:
// such blocks keep their pixels.
Decoder::Decoder(const TransformArrays& arrays, int width, int height, double scaleStep, double offsetStep,
                 double outputScale, int pictureWidth, int pictureHeight)
    : pictureWidth_(pictureWidth), pictureHeight_(pictureHeight), scaleStep_(scaleStep), offsetStep_(offsetStep) {
    const double F = outputScale;
    const int b = static_cast<int>(8.0 * F);
    if (b <= 0 || pictureWidth < 2 * b || pictureHeight < 2 * b) return;
    b_ = b;
    n_ = static_cast<std::size_t>(b) * b;
    turns_ = TurnTables(b);
    shrunk_.resize(n_);
    const int maxX = pictureWidth - 2 * b;
    const int maxY = pictureHeight - 2 * b;
    const BlockGrid grid(width, height);
    if (arrays.size() < grid.count()) return;
    blocks_.reserve(grid.count());
    std::size_t k = 0;
    for (int row = 0; row < grid.rows; ++row) {
        const int y = grid.RowStart(row, pictureHeight, b);
        for (int column = 0; column < grid.columns; ++column, ++k) {
            const int x = grid.ColumnStart(column, pictureWidth, b);
            if (x < 0 || y < 0 || x + b > pictureWidth || y + b > pictureHeight) continue;
            blocks_.push_back({x, y, std::min(static_cast<int>(arrays.domainX[k] * F), maxX),
                               std::min(static_cast<int>(arrays.domainY[k] * F), maxY), 0,
                               static_cast<std::uint8_t>(arrays.isometries[k] & 7), arrays.scales[k],
                               arrays.offsets[k]});
        }
    }
}

// Each block's map's table: one per (scale, offset) pair the set uses, at
// most 256 x 256 tables whatever the picture's size.
void Decoder::Tabulate() {
    std::vector<std::int32_t> mapOf(256 * 256, -1);
    for (PlacedBlock& block : blocks_) {
        std::int32_t& known = mapOf[static_cast<std::uint8_t>(block.s) * 256 + block.o];
        if (known < 0) {
            known = static_cast<std::int32_t>(maps_.size());
            maps_.resize(maps_.size() + 256);
            for (int d = 0; d < 256; ++d) maps_[known + d] = MapValue(d, block.s, block.o, scaleStep_, offsetStep_);
        }
        block.map = static_cast<std::uint32_t>(known);
    }
    tabulated_ = true;
}

void Decoder::Run(int passes, std::uint8_t* picture) {
    if (passes <= 0 || blocks_.empty()) return;
    passesRun_ += passes;
    // Tables pay once the passes look up more values than a table holds.
    if (!tabulated_ && passesRun_ * static_cast<std::int64_t>(n_) >= 256) Tabulate();
    for (int pass = 0; pass < passes; ++pass) RunPass(picture);
}

// One decoding pass over the picture, block after block in grid order.
void Decoder::RunPass(std::uint8_t* picture) {
    const int b = b_;
    for (const PlacedBlock& block : blocks_) {
        // Shrunk before the block is written, so its own writes never
        // reach its own domain read; later blocks see the new pixels.
        if (b == 8)
            DownsampleSixteen(picture, pictureWidth_, block.dx, block.dy, shrunk_.data());
        else
            Downsample(picture, pictureWidth_, 2 * b, block.dx, block.dy, shrunk_.data());
        const std::uint16_t* turn = turns_.data() + block.turn * n_;
        if (tabulated_) {
            const std::uint8_t* map = maps_.data() + block.map;
            for (int r = 0; r < b; ++r) {
                std::uint8_t* out = picture + static_cast<long>(block.y + r) * pictureWidth_ + block.x;
                const std::uint16_t* from = turn + r * b;
                for (int c = 0; c < b; ++c) out[c] = map[shrunk_[from[c]]];
            }
        } else {
            for (int r = 0; r < b; ++r) {
                std::uint8_t* out = picture + static_cast<long>(block.y + r) * pictureWidth_ + block.x;
                const std::uint16_t* from = turn + r * b;
                for (int c = 0; c < b; ++c)
                    out[c] = MapValue(shrunk_[from[c]], block.s, block.o, scaleStep_, offsetStep_);
            }
        }
    }
}
