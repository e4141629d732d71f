#pragma once
// What the reference and fast adaptive-partition encoders share: the lattice
// of domain positions, the split test, the leaf a fit becomes, the poll
// point and the entry and exit of a call.

#include <cstdint>
#include <vector>

#include "codec/EncoderCommon.h"
#include "codec/quadtree/QuadtreeEncoder.h"

namespace quadtree::detail {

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

// The fit of a candidate and the test of Accepts; true when it displaced best.
inline bool Try(Best& best, int pixels, std::int32_t dot, std::int32_t rangeSum, std::int32_t rangeSq, double sumD,
                std::int32_t sumD2, double u, double t, int position, int isometry) {
    const encoder::Candidate c = encoder::FitCandidatePixels(pixels, dot, rangeSum, rangeSq, sumD, sumD2, u, t);
    if (!encoder::Accepts(c, best.error)) return false;
    best.error = encoder::StoredError(c.error);
    best.fit = c;
    best.position = position;
    best.isometry = isometry;
    return true;
}

// Splits when the error per pixel is above tolerance^2 and the block can be.
inline bool WantsSplit(const Best& best, int n, double tolerance) {
    if (n <= kSmallestSide) return false;
    return static_cast<double>(best.error) > tolerance * tolerance * (n * n);
}

// The leaf of a fitted block. A scale of 0 makes the block flat whatever
// the domain, so its domain and isometry are written as (0, 0) and 0: the
// file need not keep them. A block with no admissible fit at all becomes
// the flat block of its mean.
Leaf MakeLeaf(std::uint32_t tile, int x, int y, int n, const Best& best, const Lattice& lattice, std::int32_t rangeSum,
              double t);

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
