#pragma once
// What the reference and fast adaptive-partition encoders share: the lattice
// of domain positions, the split test, the leaf a fit becomes, the poll
// point and the entry and exit of a call.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "codec/EncoderCommon.h"
#include "codec/quadtree/QuadtreeEncoder.h"

namespace quadtree::detail {

// The split decision's exchange rate of squared error for bits, per
// squared tolerance.
constexpr double kLambdaPerSquaredTolerance = 0.5;

// Above the largest error of a 32 x 32 block, 1024 * 255^2.
constexpr std::uint32_t kNoFit = 0xffffffffu;

using quadtree::Lattice;
using quadtree::MakeLattice;

// The best map of one range block so far.
struct Best {
    std::uint32_t error = kNoFit;
    encoder::Candidate fit;
    int position = -1;  // lattice index
    int isometry = 0;
};

// The quantiser steps of a request and the largest scale and offset codes
// (the scale's within -1..1, the offset's within 0..255).
struct Steps {
    explicit Steps(const Request& request);
    double u;
    double t;
    int maxScale;
    int maxOffset;
};

// The fit of the quadtree's blocks: the least-squares scale rounded to its
// step and held in range, then the offset that fits best with that scale,
// rounded and held in range, so every candidate is admissible. A flat
// domain block fits by the offset alone.
inline encoder::Candidate FitQuantised(int pixels, std::int32_t dot, std::int32_t rangeSum, std::int32_t rangeSq,
                                       double sumD, std::int32_t sumD2, const Steps& steps) {
    encoder::Candidate c;
    const double n = pixels;
    const double den = n * sumD2 - sumD * sumD;
    c.s = 0;
    if (den != 0.0) {
        const double sigma = (n * dot - rangeSum * sumD) / den;
        c.s = std::clamp(RoundHalfAway(sigma / steps.u), -steps.maxScale, steps.maxScale);
    }
    const double S = c.s * steps.u;
    c.o = std::clamp(RoundHalfAway(((rangeSum - S * sumD) / n) / steps.t), 0, steps.maxOffset);
    const double O = c.o * steps.t;
    c.error = (S * ((S * sumD2 - 2 * dot) + 2 * O * sumD) + O * (n * O - 2 * rangeSum)) + rangeSq;
    c.admissible = true;
    return c;
}

// The fit of a candidate and the test of Accepts; true when it displaced best.
inline bool Try(Best& best, int pixels, std::int32_t dot, std::int32_t rangeSum, std::int32_t rangeSq, double sumD,
                std::int32_t sumD2, const Steps& steps, int position, int isometry) {
    const encoder::Candidate c = FitQuantised(pixels, dot, rangeSum, rangeSq, sumD, sumD2, steps);
    if (!encoder::Accepts(c, best.error)) return false;
    best.error = encoder::StoredError(c.error);
    best.fit = c;
    best.position = position;
    best.isometry = isometry;
    return true;
}

// A block's fit as the split decision sees it. A hidden block (every pixel
// of it overwritten by a later tile) is not fitted: it becomes the flat
// block of its mean, and its error does not count.
struct Fitted {
    Best best;
    std::int32_t rangeSum = 0;
    bool hidden = false;
};

// The bits the file is reckoned to spend on a leaf: its split decision,
// scale and offset, and for a scale other than 0 the isometry and the
// lattice column and row at fixed width.
int LeafBits(const Fitted& fitted, int n, const Request& request);

// The Lagrange multiplier of the split decision: a bit is worth this much
// squared error, growing with the tolerance's square.
inline double Lambda(double tolerance) { return kLambdaPerSquaredTolerance * tolerance * tolerance; }

// The rate-distortion cost of a block kept as one leaf.
inline double LeafCost(const Fitted& fitted, int n, const Request& request) {
    const double error = fitted.hidden ? 0.0 : static_cast<double>(fitted.best.error);
    return error + Lambda(request.tolerance) * LeafBits(fitted, n, request);
}

// False when splitting the block cannot pay whatever its quarters' fits:
// it is 4 x 4 or hidden, or its error is below what four flat quarters
// would cost in bits. The quarters need not be fitted then.
bool SplitMayPay(const Fitted& fitted, int n, const Request& request);

// True when the four quarters as leaves cost less than the block as one.
bool SplitPays(const Fitted& fitted, const Fitted (&quarters)[4], int n, const Request& request);

// True when every pixel of the n x n block at (x, y) of tile is drawn over
// by a later tile (the overlap of the last tile column and row).
bool Hidden(const TileGrid& grid, std::uint32_t tile, int x, int y);

// Settles a searched block against the flat block of its mean (scale 0,
// no domain), which spends no bits on isometry and domain: the flat block
// is taken when it costs no more. A hidden block is always flat. Flat
// blocks have position -1.
void Settle(Fitted& fitted, int x, int y, int n, const Request& request, const Steps& steps);

// The leaf of a settled block. A scale of 0 makes the block flat whatever
// the domain, so its domain and isometry are written as (0, 0) and 0: the
// file need not keep them.
Leaf MakeLeaf(std::uint32_t tile, int x, int y, int n, const Best& best, const Lattice& lattice);

// The reference poll point, the fixed-grid encoders' own: true when the
// call must stop now.
bool PollStopRequested(Control& control);

// Entry of a call: state, progress, currentRow and the CPU figure.
void Enter(Control& control, const Request& request, Tiles& tiles);
// Progress after done of count tiles.
inline int ProgressAfterTiles(std::size_t done, std::size_t count) {
    return count == 0 ? 100 : RoundHalfAway(100.0 * static_cast<double>(done) / static_cast<double>(count));
}
// The final measurement, then Finished; returns 1.
int Finish(Control& control, const Request& request, const Tiles& tiles);

}  // namespace quadtree::detail
