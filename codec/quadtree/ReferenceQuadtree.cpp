// The adaptive-partition encoder in plain loops: the definition the fast
// version is proven equal to.

#include <vector>

#include "codec/BlockClass.h"
#include "codec/BlockOps.h"
#include "codec/CompressedImage.h"
#include "codec/quadtree/QuadtreeCommon.h"
#include "platform/CpuTime.h"

namespace quadtree {
namespace {

using detail::Best;
using detail::Lattice;

// One Job is shared by all the blocks of an EncodeReference call. It refers to the caller's
// control and request without owning them, so both must outlive it.
struct Job {
    Control& control;
    const Request& request;
    detail::Steps steps;
    std::uint64_t cpuAtEntry;
};

// Fits the n x n block at (x, y): every lattice position, then every
// position of its near window, every isometry.
Best FitBlock(const Job& job, int x, int y, int n, const Lattice& lattice, std::int32_t& rangeSum) {
    const int W = job.request.width;
    const std::uint8_t* picture = job.request.picture;
    const int pixels = n * n;
    std::vector<std::uint8_t> R(pixels), D(pixels), T(pixels);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) R[r * n + c] = picture[static_cast<std::size_t>(y + r) * W + x + c];
    rangeSum = 0;
    // 32 bits are enough for the sums of squares and products here: the largest block has 1024
    // pixels, and 1024 * 255 * 255 = 66,585,600.
    std::int32_t rangeSq = 0;
    for (const auto v : R) {
        rangeSum += v;
        rangeSq += v * v;
    }
    const int rangeClass = job.request.classes ? ClassifyPixels(R.data(), pixels) : 0;
    const detail::PositionBits places(lattice);
    const NearWindow window = MakeNearWindow(W, job.request.height, x, y, n, job.request.domainStep);
    const detail::Cost lambda = detail::Lambda(job.request.tolerance);
    Best best;
    // Every candidate of the domain block at (dx, dy).
    auto consider = [&](int pass, int position, int dx, int dy, int positionBits) {
        Downsample(picture, W, 2 * n, dx, dy, D.data());
        // The first pass skips a domain of another class before any isometry is tried, and the
        // false result tells the loop below that no match was met here. The second pass takes
        // every domain.
        if (pass == 0 && job.request.classes && ClassifyPixels(D.data(), pixels) != rangeClass) return false;
        double sumD = 0.0;
        std::int32_t sumD2 = 0;
        for (const auto v : D) {
            sumD += v;
            sumD2 += v * v;
        }
        // An isometry only moves pixels about, so sumD and sumD2 hold for all eight turns and only
        // the product with the range block is summed anew.
        for (int l = 0; l < 8; ++l) {
            ApplyIsometry(D.data(), T.data(), n, l);
            std::int32_t dot = 0;
            for (int p = 0; p < pixels; ++p) dot += R[p] * T[p];
            detail::Try(best, pixels, dot, rangeSum, rangeSq, sumD, sumD2, job.steps, lambda, positionBits, position,
                        dx, dy, l);
        }
        return true;
    };
    // With classes, a block none of whose class is in the lattice or the
    // window meets all.
    for (int pass = 0; pass < 2; ++pass) {
        // The second pass runs only when classes are on and the first met no domain of the block's
        // class. Try was then never called, so best is still untouched when that pass begins.
        // Without classes the first pass already tries everything and is the only one.
        bool metOwnClass = false;
        for (int index = 0; index < lattice.count(); ++index)
            metOwnClass |= consider(pass, index, lattice.X(index), lattice.Y(index), places.lattice);
        for (int row = 0; row < 2 * kNearReach; ++row)
            for (int column = 0; column < 2 * kNearReach; ++column) {
                // X and Y can give positions outside the picture near its edges. Column and Row
                // return -1 for those, and they must be skipped before Downsample reads the
                // pixels.
                if (window.Column(window.X(column)) < 0 || window.Row(window.Y(row)) < 0) continue;
                // Window positions are numbered after the lattice's: with 9 lattice positions, row
                // 1 and column 2 give 9 + 16 + 2 = 27. A domain that lies in both is tried twice,
                // each time with its own number and bit count.
                metOwnClass |= consider(pass, lattice.count() + row * 2 * kNearReach + column, window.X(column),
                                        window.Y(row), places.Near(column, row));
            }
        if (metOwnClass || !job.request.classes) break;
    }
    return best;
}

// Fits the n x n block at (x, y) of tile, or marks it hidden; false when a
// stop came.
bool FitOrHide(const Job& job, std::uint32_t tile, int x, int y, int n, detail::Fitted& fitted) {
    // The stop is polled once per block, before its search, so a search under way is always
    // finished first.
    if (detail::PollStopRequested(job.control)) return false;
    fitted = {};
    // A hidden block gets no search and keeps the default map, but it is still settled, because
    // the split decision reads all four quarters.
    if (detail::Hidden(TileGrid(job.request.width, job.request.height), tile, x, y)) {
        fitted.hidden = true;
        detail::Settle(fitted, x, y, n, job.request, job.steps);
        return true;
    }
    const Lattice lattice = detail::MakeLattice(job.request.width, job.request.height, n, job.request.domainStep);
    fitted.best = FitBlock(job, x, y, n, lattice, fitted.rangeSum);
    detail::Settle(fitted, x, y, n, job.request, job.steps);
    return true;
}

// Splits the fitted block while its quarters pay for their bits; false when
// a stop came.
bool EncodeBlock(const Job& job, std::uint32_t tile, int x, int y, int n, const detail::Fitted& fitted,
                 std::vector<Leaf>& leaves) {
    // The quarters stand in the depth-first order the leaves must have: top left, top right,
    // bottom left, bottom right.
    const int h = n / 2;
    const int qx[4] = {x, x + h, x, x + h};
    const int qy[4] = {y, y, y + h, y + h};
    detail::Fitted quarters[4];
    bool split = detail::SplitMayPay(fitted, n, job.request);
    if (split) {
        // All four quarters are fitted before any is split further, as SplitPays weighs the parent
        // against the four together. Their fits are then handed to the recursion, so no block is
        // searched twice.
        for (int q = 0; q < 4; ++q)
            if (!FitOrHide(job, tile, qx[q], qy[q], h, quarters[q])) return false;
        split = detail::SplitPays(fitted, quarters, n, job.request);
    }
    // The recursion has no check of its own on the smallest side; it ends where SplitMayPay or
    // SplitPays says no.
    if (!split) {
        leaves.push_back(detail::MakeLeaf(tile, x, y, n, fitted.best));
        return true;
    }
    for (int q = 0; q < 4; ++q)
        if (!EncodeBlock(job, tile, qx[q], qy[q], h, quarters[q], leaves)) return false;
    return true;
}

// Encodes one tile from its 32 x 32 block; false when a stop came.
bool EncodeTile(const Job& job, std::uint32_t tile, int x, int y, std::vector<Leaf>& leaves) {
    detail::Fitted whole;
    return FitOrHide(job, tile, x, y, kLargestSide, whole) && EncodeBlock(job, tile, x, y, kLargestSide, whole, leaves);
}

}  // namespace

// Works through the tiles on the calling thread, storing row, progress and CPU time in control as
// it goes. Returns what Finish gives, or 0 after a stop.
int EncodeReference(Control& control, const Request& request, Tiles& tiles) {
    detail::Enter(control, request, tiles);
    Job job{control, request, detail::Steps(request), platform::ThreadUserCpuMicroseconds()};
    const TileGrid grid(request.width, request.height);
    const TileSpan span = SearchedTiles(request);
    // The loop starts at span.first but progress is counted from span.begin, so tiles between the
    // two count as done already.
    for (std::size_t k = span.first; k < span.end; ++k) {
        const int row = static_cast<int>(k / grid.columns);
        control.currentRow.store(static_cast<std::uint16_t>(row));
        std::vector<Leaf> leaves;
        if (!EncodeTile(job, static_cast<std::uint32_t>(k), grid.ColumnStart(static_cast<int>(k % grid.columns)),
                        grid.RowStart(row), leaves)) {
            // The leaves of the interrupted tile are dropped with the local vector; tiles finished
            // earlier stay in tiles, each of them whole.
            control.userCpuMicroseconds.store(platform::ThreadUserCpuMicroseconds() - job.cpuAtEntry);
            return 0;
        }
        tiles[k] = std::move(leaves);
        control.progress.store(detail::ProgressAfterTiles(k + 1 - span.begin, span.end - span.begin));
        control.userCpuMicroseconds.store(platform::ThreadUserCpuMicroseconds() - job.cpuAtEntry);
    }
    const int result = detail::Finish(control, request, tiles);
    control.userCpuMicroseconds.store(platform::ThreadUserCpuMicroseconds() - job.cpuAtEntry);
    return result;
}

}  // namespace quadtree
