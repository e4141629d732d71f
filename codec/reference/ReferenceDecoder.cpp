/*
 * Rebuilds a picture by running the stored maps over it: each b x b range block is overwritten
 * with a 2b x 2b block of the same picture, shrunk, turned, scaled and lifted. All passes work in
 * the one buffer, so a block reads what earlier blocks of the same pass have already written, and
 * the order of the blocks is part of the result.
 */
#include "codec/reference/ReferenceDecoder.h"

#include <algorithm>
#include <vector>

#include "codec/BlockGrid.h"
#include "codec/BlockOps.h"
#include "codec/CompressedImage.h"

namespace reference {

void Decode(const CompressedImage& set, double F, int passes, std::uint8_t* picture, int pictureWidth,
            int pictureHeight) {
    // Truncated to whole pixels: F = 1.5 gives blocks of 12 and domains of 24.
    const int b = static_cast<int>(8.0 * F);
    const int side = 2 * b;
    if (passes <= 0 || b <= 0 || pictureWidth < b || pictureHeight < b || !set.arrays) return;
    const std::int8_t* scales = set.arrays->scales.data();
    const std::uint8_t* offsets = set.arrays->offsets.data();
    const std::uint8_t* isometries = set.arrays->isometries.data();
    const std::uint16_t* domainX = set.arrays->domainX.data();
    const std::uint16_t* domainY = set.arrays->domainY.data();
    const double scaleStep = set.scaleStep, offsetStep = set.offsetStep;

    const BlockGrid grid(set.width, set.height);
    std::vector<std::uint8_t> shrunk(static_cast<std::size_t>(b) * b);
    std::vector<std::uint8_t> turned(static_cast<std::size_t>(b) * b);
    // Damaged domain positions are moved inside the picture; blocks that do
    // not fit it keep their pixels, as in Decoder (Decoder.cpp).
    const int maxX = pictureWidth - side;
    const int maxY = pictureHeight - side;
    const bool domainsFit = maxX >= 0 && maxY >= 0;

    for (int pass = 0; pass < passes; ++pass) {
        // k numbers the maps row by row and advances in the loop header, so a block skipped by
        // continue still uses up its map.
        std::size_t k = 0;
        for (int row = 0; row < grid.rows; ++row) {
            const int y = grid.RowStart(row, pictureHeight, b);
            for (int column = 0; column < grid.columns; ++column, ++k) {
                const int x = grid.ColumnStart(column, pictureWidth, b);
                if (!domainsFit || x < 0 || y < 0 || x + b > pictureWidth || y + b > pictureHeight) continue;
                // Stored positions are for F = 1: 10 becomes 20 at F = 2. They are unsigned, so
                // only the upper end needs a limit.
                const int dx = std::min(static_cast<int>(domainX[k] * F), maxX);
                const int dy = std::min(static_cast<int>(domainY[k] * F), maxY);
                Downsample(picture, pictureWidth, side, dx, dy, shrunk.data());
                ApplyIsometry(shrunk.data(), turned.data(), b, isometries[k]);
                const int s = scales[k];
                const double lift = offsets[k] * offsetStep;
                for (int r = 0; r < b; ++r) {
                    std::uint8_t* out = picture + static_cast<long>(y + r) * pictureWidth + x;
                    for (int c = 0; c < b; ++c) {
                        // The product stays a whole number until the one rounding below. With
                        // scaleStep 0.25 and a lift of 20, pixel 100 and s = 3 give 300 * 0.25 +
                        // 20 = 95.
                        const int ds = turned[r * b + c] * s;
                        const int v = RoundHalfAway(ds * scaleStep + lift);
                        out[c] = static_cast<std::uint8_t>(std::clamp(v, 0, 255));
                    }
                }
            }
        }
    }
}

}  // namespace reference
