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

// Costs weigh squared error against bits: cost = 16 E + Lambda bits, in
// whole numbers so that every comparison is exact, with Lambda = 16 lambda
// and lambda, the squared error a bit is worth, growing with the
// tolerance's square.
using Cost = std::uint64_t;
constexpr Cost kNoCost = ~Cost{0};
constexpr double kLambdaPerSquaredTolerance = 0.5;
inline Cost Lambda(double tolerance) {
    return std::max<Cost>(1, static_cast<Cost>(16.0 * kLambdaPerSquaredTolerance * tolerance * tolerance + 0.5));
}

// Above the largest error of a 32 x 32 block, 1024 * 255^2.
constexpr std::uint32_t kNoFit = 0xffffffffu;

using quadtree::Lattice;
using quadtree::MakeLattice;

// The best map of one range block so far: its error, its fit, its domain
// and what it costs beside the bits every leaf spends (isometry and domain).
struct Best {
    std::uint32_t error = kNoFit;
    encoder::Candidate fit;
    int position = -1;  // in search order: lattice index, then the window's; -1 for none
    int x = 0;          // domain block, top-left pixel
    int y = 0;
    int isometry = 0;
    int positionBits = 0;
    Cost cost = kNoCost;
};

// The bits the file is reckoned to spend on a domain position of a block:
// one decision, then a position of the lattice at its fixed widths, or of
// the near window dearer the further it lies from the centre. The file's
// trees learn where the search takes near domains from, and it takes the
// nearest where they fit as well.
struct PositionBits {
    explicit PositionBits(const Lattice& lattice);
    int lattice;
    int Near(int column, int row) const {
        return std::min(lattice, 1 + AxisBits(column - kNearReach) + AxisBits(row - kNearReach));
    }
    static int AxisBits(int d) { return d == 0 ? 2 : d == 1 || d == -1 ? 3 : d >= -3 && d <= 3 ? 4 : 5; }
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

// The bits of a map beside its position: the isometry.
constexpr int kIsometryBits = 3;

// The fit of a candidate, taken when its cost is strictly below the best's,
// so that among equal costs the first met stays. A fit of scale 0 is the
// flat block, which Settle weighs; the search passes over it. True when it
// displaced best.
inline bool Try(Best& best, int pixels, std::int32_t dot, std::int32_t rangeSum, std::int32_t rangeSq, double sumD,
                std::int32_t sumD2, const Steps& steps, Cost lambda, int positionBits, int position, int x, int y,
                int isometry) {
    const encoder::Candidate c = FitQuantised(pixels, dot, rangeSum, rangeSq, sumD, sumD2, steps);
    if (c.s == 0) return false;
    const std::uint32_t error = encoder::StoredError(c.error);
    const Cost cost = 16 * Cost{error} + lambda * static_cast<Cost>(kIsometryBits + positionBits);
    if (cost >= best.cost) return false;
    best.error = error;
    best.fit = c;
    best.position = position;
    best.x = x;
    best.y = y;
    best.isometry = isometry;
    best.positionBits = positionBits;
    best.cost = cost;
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
// scale and offset, and for a scale other than 0 the isometry and domain.
int LeafBits(const Fitted& fitted, int n, const Request& request);

// The rate-distortion cost of a block kept as one leaf.
inline Cost LeafCost(const Fitted& fitted, int n, const Request& request) {
    const Cost error = fitted.hidden ? 0 : Cost{fitted.best.error};
    return 16 * error + Lambda(request.tolerance) * static_cast<Cost>(LeafBits(fitted, n, request));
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

// The flat block of a range block's mean: scale 0, position -1, and as its
// cost 16 E, the bar a map must pass to be taken over it by Settle (a map's
// cost counts the bits it spends beyond the flat block's).
Best FlatFit(int pixels, std::int32_t rangeSum, std::int32_t rangeSq, const Steps& steps);

// Settles a searched block against the flat block of its mean (scale 0,
// no domain), which spends no bits on isometry and domain: the flat block
// is taken when it costs no more. A hidden block is always flat. Flat
// blocks have position -1.
void Settle(Fitted& fitted, int x, int y, int n, const Request& request, const Steps& steps);

// The leaf of a settled block. A scale of 0 makes the block flat whatever
// the domain, so its domain and isometry are written as (0, 0) and 0: the
// file need not keep them.
Leaf MakeLeaf(std::uint32_t tile, int x, int y, int n, const Best& best);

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
