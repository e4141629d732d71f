#include "codec/FractalCodec.h"

#include <algorithm>
#include <vector>

#include "codec/BlockGrid.h"
#include "codec/BlockOps.h"
#include "codec/fast/FastEncoders.h"

FractalCodec::~FractalCodec() { state.store(StopRequested); }

namespace {

// Every pass applies the same maps, so what differs from the plain pass is
// done once per call: where each block lies, where its domain square lies,
// and, since a block's map sends a shrunk pixel d to the same value in every
// pass, the 256 values of each map. A pass is then shrinking, turning by
// table and looking up.
struct PlacedBlock {
    int x, y, dx, dy;
    std::uint32_t map;  // offset of the block's 256 values in DecodePlan::maps
    std::uint8_t turn;
    std::int8_t s;
    std::uint8_t o;
};

struct DecodePlan {
    int b = 0;                         // side of a range block in the picture
    std::size_t n = 0;                 // its pixels
    std::vector<std::uint16_t> turns;  // per isometry, where each pixel of a turned block comes from
    bool tabulate = false;             // values looked up in maps rather than worked out
    std::vector<std::uint8_t> maps;
    std::vector<PlacedBlock> blocks;
};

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

// Places every block of the grid that lies inside the picture, with its
// domain square moved inside (maxX, maxY) and, when tabulating, its map's
// table: one per (scale, offset) pair the set uses, at most 256 x 256 tables
// whatever the picture's size.
void PlaceBlocks(DecodePlan& plan, double F, int pictureWidth, int pictureHeight, int width, int height,
                 const std::int8_t* scales, const std::uint8_t* offsets, const std::uint8_t* isometries,
                 const std::uint16_t* domainX, const std::uint16_t* domainY, double scaleStep, double offsetStep) {
    const int b = plan.b;
    const int maxX = pictureWidth - 2 * b;
    const int maxY = pictureHeight - 2 * b;
    const BlockGrid grid(width, height);
    std::vector<std::int32_t> mapOf(256 * 256, -1);
    plan.blocks.reserve(grid.count());
    std::size_t k = 0;
    for (int row = 0; row < grid.rows; ++row) {
        const int y = grid.RowStart(row, pictureHeight, b);
        for (int column = 0; column < grid.columns; ++column, ++k) {
            const int x = grid.ColumnStart(column, pictureWidth, b);
            if (x < 0 || y < 0 || x + b > pictureWidth || y + b > pictureHeight) continue;
            std::int32_t slot = 0;
            if (plan.tabulate) {
                std::int32_t& known = mapOf[static_cast<std::uint8_t>(scales[k]) * 256 + offsets[k]];
                if (known < 0) {
                    known = static_cast<std::int32_t>(plan.maps.size());
                    plan.maps.resize(plan.maps.size() + 256);
                    for (int d = 0; d < 256; ++d)
                        plan.maps[known + d] = MapValue(d, scales[k], offsets[k], scaleStep, offsetStep);
                }
                slot = known;
            }
            plan.blocks.push_back({x, y, std::min(static_cast<int>(domainX[k] * F), maxX),
                                   std::min(static_cast<int>(domainY[k] * F), maxY), static_cast<std::uint32_t>(slot),
                                   static_cast<std::uint8_t>(isometries[k] & 7), scales[k], offsets[k]});
        }
    }
}

// One decoding pass over the picture, block after block in grid order.
void RunPass(const DecodePlan& plan, std::uint8_t* picture, int pictureWidth, double scaleStep, double offsetStep,
             std::vector<std::uint8_t>& shrunk) {
    const int b = plan.b;
    for (const PlacedBlock& block : plan.blocks) {
        // Shrunk before the block is written, so its own writes never
        // reach its own domain read; later blocks see the new pixels.
        Downsample(picture, pictureWidth, 2 * b, block.dx, block.dy, shrunk.data());
        const std::uint16_t* turn = plan.turns.data() + block.turn * plan.n;
        if (plan.tabulate) {
            const std::uint8_t* map = plan.maps.data() + block.map;
            for (int r = 0; r < b; ++r) {
                std::uint8_t* out = picture + static_cast<long>(block.y + r) * pictureWidth + block.x;
                const std::uint16_t* from = turn + r * b;
                for (int c = 0; c < b; ++c) out[c] = map[shrunk[from[c]]];
            }
        } else {
            for (int r = 0; r < b; ++r) {
                std::uint8_t* out = picture + static_cast<long>(block.y + r) * pictureWidth + block.x;
                const std::uint16_t* from = turn + r * b;
                for (int c = 0; c < b; ++c) out[c] = MapValue(shrunk[from[c]], block.s, block.o, scaleStep, offsetStep);
            }
        }
    }
}

}  // namespace

int FractalCodec::DecodeIterations(int passes, std::uint8_t* picture, int pictureWidth, int pictureHeight, int width,
                                   int height, const std::int8_t* scales, const std::uint8_t* offsets,
                                   const std::uint8_t* isometries, const std::uint16_t* domainX,
                                   const std::uint16_t* domainY, double scaleStep, double offsetStep) {
    const double F = outputScale;
    const int b = static_cast<int>(8.0 * F);
    const int side = 2 * b;
    // A picture smaller than one block cannot hold the grid; leave it alone.
    if (passes <= 0 || b <= 0 || pictureWidth < b || pictureHeight < b) return 1;
    // A domain square that does not lie wholly inside the picture (only a
    // damaged file holds one) is moved left and up until it does, so a pass
    // never reads outside the picture. Pictures smaller than a domain square
    // have nowhere to put it, and a block the grid places outside the picture
    // (a picture smaller than the transform set says) is passed over: such
    // blocks keep their pixels.
    if (pictureWidth < side || pictureHeight < side) return 1;

    DecodePlan plan;
    plan.b = b;
    plan.n = static_cast<std::size_t>(b) * b;
    plan.turns = TurnTables(b);
    // Tables pay when the passes look up more values than a table holds.
    plan.tabulate = static_cast<std::int64_t>(passes) * static_cast<std::int64_t>(plan.n) >= 256;
    PlaceBlocks(plan, F, pictureWidth, pictureHeight, width, height, scales, offsets, isometries, domainX, domainY,
                scaleStep, offsetStep);

    std::vector<std::uint8_t> shrunk(plan.n);
    for (int pass = 0; pass < passes; ++pass) RunPass(plan, picture, pictureWidth, scaleStep, offsetStep, shrunk);
    return 1;
}

int FractalCodec::EncodeClassical(const std::uint8_t* picture, std::uint16_t W, std::uint16_t H, std::int8_t* scales,
                                  std::uint8_t* offsets, std::uint8_t* isometries, std::uint16_t* domainX,
                                  std::uint16_t* domainY, int contrastBits, int brightnessBits,
                                  std::uint32_t* bestError, std::uint16_t startRow) {
    return fast::EncodeClassical(*this, picture, W, H, scales, offsets, isometries, domainX, domainY, contrastBits,
                                 brightnessBits, bestError, startRow);
}

int FractalCodec::EncodeFast(const std::uint8_t* picture, std::uint16_t W, std::uint16_t H, std::int8_t* scales,
                             std::uint8_t* offsets, std::uint8_t* isometries, std::uint16_t* domainX,
                             std::uint16_t* domainY, int contrastBits, int brightnessBits, std::uint32_t* bestError,
                             std::uint16_t startRow) {
    return fast::EncodeFast(*this, picture, W, H, scales, offsets, isometries, domainX, domainY, contrastBits,
                            brightnessBits, bestError, startRow);
}

int FractalCodec::EncodeMC(const std::uint8_t* picture, std::uint16_t W, std::uint16_t H, std::int8_t* scales,
                           std::uint8_t* offsets, std::uint8_t* isometries, std::uint16_t* domainX,
                           std::uint16_t* domainY, int contrastBits, int brightnessBits, int range,
                           std::uint32_t* bestError, std::uint16_t startRow) {
    return fast::EncodeMC(*this, picture, W, H, scales, offsets, isometries, domainX, domainY, contrastBits,
                          brightnessBits, range, bestError, startRow);
}
