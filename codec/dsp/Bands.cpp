/*
 * Turns 8x8 blocks into Haar coefficients and screens sixteen domain blocks at a time against a
 * range block, in scalar code whose results the vector versions must match. ToBands and
 * PlaceInChunk lay out the data. ChunkLimitsPlain screens by the quadrant figures and writes low
 * and high limits in the form ChunkStagePlain compares with. The stage adds up coefficient
 * products one slice per call and keeps the partial sums in acc, so a run of slices has to begin
 * with first == 0.
 */
#include "codec/dsp/Bands.h"

#include <cstdint>

namespace dsp {

void ToBands(const std::uint8_t* pixels, std::int16_t* bands) {
    for (int cy = 0; cy < 4; ++cy)
        for (int cx = 0; cx < 4; ++cx) {
            // A cell row spans two pixel rows, 16 values, and a cell two columns: cell (1, 2)
            // starts at pixel 16 + 4 = 20 and covers 20, 21, 28 and 29.
            const std::uint8_t* p = pixels + 16 * cy + 2 * cx;
            const int a = p[0], b = p[1], c = p[8], d = p[9];
            const int cell = 4 * cy + cx;
            bands[kBandS + cell] = static_cast<std::int16_t>(a + b + c + d);
            bands[kBandH + cell] = static_cast<std::int16_t>(a + b - c - d);
            bands[kBandV + cell] = static_cast<std::int16_t>(a - b + c - d);
            bands[kBandD + cell] = static_cast<std::int16_t>(a - b - c + d);
        }
}

void PlaceInChunk(const std::int16_t* bands, int p, std::int16_t* chunk) {
    for (int q = 0; q < 32; ++q) {
        chunk[32 * q + 2 * p] = bands[2 * q];
        chunk[32 * q + 2 * p + 1] = bands[2 * q + 1];
    }
}

void ChunkStagePlain(const std::int16_t* range, const std::int16_t* chunk, int first, int count, unsigned turns,
                     const std::int32_t* base, const std::int32_t* low, const std::int32_t* high, std::int32_t* acc,
                     std::uint32_t* pass) {
    for (int l = 0; l < 8; ++l) {
        pass[l] = 0;
        if (!(turns >> l & 1)) continue;
        const std::int16_t* r = range + 64 * l;
        for (int p = 0; p < kChunk; ++p) {
            std::int32_t sum = 0;
            for (int i = first; i < first + count; ++i) sum += r[i] * chunk[32 * (i / 2) + 2 * p + i % 2];
            std::int32_t& a = acc[kChunk * l + p];
            // The first stage overwrites acc, so it needs no clearing; later stages build on what
            // the earlier call left.
            a = (first == 0 ? 0 : a) + sum;
            const std::int32_t C = 16 * a - base[p];
            const std::int32_t magnitude = C < 0 ? -C : C;
            if (magnitude > low[p] && magnitude < high[p]) pass[l] |= 1u << p;
        }
    }
}

namespace {
std::int32_t Limit(double rootSpread, double rootX, double restRange, double rest) {
    const double root = rootSpread * rootX;
    const double below = restRange * rest;
    const double limit = (root - below) - 0.01;
    // Rounding down loses nothing against whole magnitudes: 7.9 becomes 7, and 8 still passes. A
    // negative limit becomes -1, which even a magnitude of 0 exceeds.
    return limit >= 0.0 ? static_cast<std::int32_t>(limit) : -1;
}
std::int32_t High(double spread, double steepest, double restRange, double rest) {
    if (spread == 0.0) return INT32_MAX;
    const double above = restRange * rest;
    const double limit = (steepest * spread + above) + 0.01;
    // The stage tests for strictly below, so 7.3 becomes 8, which admits 7 and stops 8.
    return static_cast<std::int32_t>(limit) + 1;
}
}  // namespace

unsigned ChunkLimitsPlain(const RangeFigures& range, const ChunkFigures& chunk, std::int32_t* cellLimit,
                          std::int32_t* bandLimit) {
    // The high limits follow the low ones.
    std::int32_t* cellHigh = cellLimit + kChunk;
    std::int32_t* bandHigh = bandLimit + kChunk;
    unsigned pass = 0;
    for (int p = 0; p < kChunk; ++p) {
        const double root = chunk.rootSpread[p];
        cellLimit[p] = Limit(root, range.rootX, range.restOfCells, chunk.restOfCells[p]);
        bandLimit[p] = Limit(root, range.rootX, range.restOfBands, chunk.restOfBands[p]);
        cellHigh[p] = High(chunk.spread[p], range.steepest, range.restOfCells, chunk.restOfCells[p]);
        bandHigh[p] = High(chunk.spread[p], range.steepest, range.restOfBands, chunk.restOfBands[p]);
        const std::int32_t quadrantLimit = Limit(root, range.rootX, range.restOfQuadrants, chunk.restOfQuadrants[p]);
        const std::int32_t h = chunk.quadrantH[p] < 0 ? -chunk.quadrantH[p] : chunk.quadrantH[p];
        const std::int32_t v = chunk.quadrantV[p] < 0 ? -chunk.quadrantV[p] : chunk.quadrantV[p];
        const std::int32_t g = chunk.quadrantG[p] < 0 ? -chunk.quadrantG[p] : chunk.quadrantG[p];
        // With 3 and 1 for the range's h and v and 2 and 5 for the block's, straight is 6 + 5 = 11
        // and crossed is 15 + 2 = 17, so 17 counts.
        const std::int32_t straight = range.quadrantH * h + range.quadrantV * v;
        const std::int32_t crossed = range.quadrantH * v + range.quadrantV * h;
        const std::int32_t most = (straight > crossed ? straight : crossed) + range.quadrantG * g;
        if (most > quadrantLimit) pass |= 1u << p;
    }
    return pass;
}

}  // namespace dsp
