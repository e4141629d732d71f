#include "codec/FractalCodec.h"

#include <algorithm>
#include <vector>

#include "codec/BlockGrid.h"
#include "codec/BlockOps.h"
#include "codec/fast/FastEncoders.h"

FractalCodec::~FractalCodec() { state.store(StopRequested); }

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
    const int maxX = pictureWidth - side;
    const int maxY = pictureHeight - side;
    if (maxX < 0 || maxY < 0) return 1;

    // Every pass applies the same maps, so what differs from the plain pass
    // is done once per call: where each block lies, where its domain square
    // lies, and, since a block's map sends a shrunk pixel d to the same value
    // in every pass, the 256 values of each map. A pass is then shrinking,
    // turning by table and looking up.
    struct Block {
        int x, y, dx, dy;
        std::uint32_t map;  // offset of the block's 256 values in maps
        std::uint8_t turn;
        std::int8_t s;
        std::uint8_t o;
    };
    const BlockGrid grid(width, height);
    const std::size_t n = static_cast<std::size_t>(b) * b;
    std::vector<std::uint16_t> turns(8 * n);
    for (int number = 0; number < 8; ++number) {
        std::vector<std::uint8_t> index(n);  // n <= 256: each place names itself
        for (std::size_t q = 0; q < n; ++q) index[q] = static_cast<std::uint8_t>(q);
        std::vector<std::uint8_t> turned(n);
        ApplyIsometry(index.data(), turned.data(), b, number);
        for (std::size_t q = 0; q < n; ++q) turns[number * n + q] = turned[q];
    }
    // Maps are tabulated once per (scale, offset) pair the set uses, at most
    // 256 x 256 tables whatever the picture's size, when the passes will look
    // up more values than a table holds; else each pixel is worked out.
    const bool tabulate = static_cast<std::int64_t>(passes) * static_cast<std::int64_t>(n) >= 256;
    auto value = [&](int d, int s, int o) {
        const int ds = d * s;
        const int v = RoundHalfAway(ds * scaleStep + o * offsetStep);
        return static_cast<std::uint8_t>(std::clamp(v, 0, 255));
    };
    std::vector<std::uint8_t> maps;
    std::vector<std::int32_t> mapOf(256 * 256, -1);
    std::vector<Block> blocks;
    blocks.reserve(grid.count());
    std::size_t k = 0;
    for (int row = 0; row < grid.rows; ++row) {
        const int y = grid.RowStart(row, pictureHeight, b);
        for (int column = 0; column < grid.columns; ++column, ++k) {
            const int x = grid.ColumnStart(column, pictureWidth, b);
            if (x < 0 || y < 0 || x + b > pictureWidth || y + b > pictureHeight) continue;
            std::int32_t slot = 0;
            if (tabulate) {
                std::int32_t& known = mapOf[static_cast<std::uint8_t>(scales[k]) * 256 + offsets[k]];
                if (known < 0) {
                    known = static_cast<std::int32_t>(maps.size());
                    maps.resize(maps.size() + 256);
                    for (int d = 0; d < 256; ++d) maps[known + d] = value(d, scales[k], offsets[k]);
                }
                slot = known;
            }
            blocks.push_back({x, y, std::min(static_cast<int>(domainX[k] * F), maxX),
                              std::min(static_cast<int>(domainY[k] * F), maxY), static_cast<std::uint32_t>(slot),
                              static_cast<std::uint8_t>(isometries[k] & 7), scales[k], offsets[k]});
        }
    }

    std::vector<std::uint8_t> shrunk(n);
    for (int pass = 0; pass < passes; ++pass) {
        for (const Block& block : blocks) {
            // Shrunk before the block is written, so its own writes never
            // reach its own domain read; later blocks see the new pixels.
            Downsample(picture, pictureWidth, side, block.dx, block.dy, shrunk.data());
            const std::uint16_t* turn = turns.data() + block.turn * n;
            if (tabulate) {
                const std::uint8_t* map = maps.data() + block.map;
                for (int r = 0; r < b; ++r) {
                    std::uint8_t* out = picture + static_cast<long>(block.y + r) * pictureWidth + block.x;
                    const std::uint16_t* from = turn + r * b;
                    for (int c = 0; c < b; ++c) out[c] = map[shrunk[from[c]]];
                }
            } else {
                for (int r = 0; r < b; ++r) {
                    std::uint8_t* out = picture + static_cast<long>(block.y + r) * pictureWidth + block.x;
                    const std::uint16_t* from = turn + r * b;
                    for (int c = 0; c < b; ++c) out[c] = value(shrunk[from[c]], block.s, block.o);
                }
            }
        }
    }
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
