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

struct Job {
    Control& control;
    const Request& request;
    double u;
    double t;
    std::uint64_t cpuAtEntry;
};

// Fits the n x n block at (x, y): every lattice position, every isometry.
Best FitBlock(const Job& job, int x, int y, int n, const Lattice& lattice, std::int32_t& rangeSum) {
    const int W = job.request.width;
    const std::uint8_t* picture = job.request.picture;
    const int pixels = n * n;
    std::vector<std::uint8_t> R(pixels), D(pixels), T(pixels);
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) R[r * n + c] = picture[static_cast<std::size_t>(y + r) * W + x + c];
    rangeSum = 0;
    std::int32_t rangeSq = 0;
    for (const auto v : R) {
        rangeSum += v;
        rangeSq += v * v;
    }
    const int rangeClass = job.request.classes ? ClassifyPixels(R.data(), pixels) : 0;
    Best best;
    // With classes, a block none of whose class is in the lattice meets all.
    for (int pass = 0; pass < 2; ++pass) {
        bool metOwnClass = false;
        for (int index = 0; index < lattice.count(); ++index) {
            Downsample(picture, W, 2 * n, lattice.X(index), lattice.Y(index), D.data());
            if (pass == 0 && job.request.classes && ClassifyPixels(D.data(), pixels) != rangeClass) continue;
            metOwnClass = true;
            double sumD = 0.0;
            std::int32_t sumD2 = 0;
            for (const auto v : D) {
                sumD += v;
                sumD2 += v * v;
            }
            for (int l = 0; l < 8; ++l) {
                ApplyIsometry(D.data(), T.data(), n, l);
                std::int32_t dot = 0;
                for (int p = 0; p < pixels; ++p) dot += R[p] * T[p];
                detail::Try(best, pixels, dot, rangeSum, rangeSq, sumD, sumD2, job.u, job.t, index, l);
            }
        }
        if (metOwnClass || !job.request.classes) break;
    }
    return best;
}

// Fits the block and splits it while it must; false when a stop came.
bool EncodeBlock(const Job& job, std::uint32_t tile, int x, int y, int n, std::vector<Leaf>& leaves) {
    if (detail::PollStopRequested(job.control)) return false;
    const Lattice lattice = detail::MakeLattice(job.request.width, job.request.height, n, job.request.domainStep);
    std::int32_t rangeSum = 0;
    const Best best = FitBlock(job, x, y, n, lattice, rangeSum);
    if (!detail::WantsSplit(best, n, job.request.tolerance)) {
        leaves.push_back(detail::MakeLeaf(tile, x, y, n, best, lattice, rangeSum, job.t));
        return true;
    }
    const int h = n / 2;
    return EncodeBlock(job, tile, x, y, h, leaves) && EncodeBlock(job, tile, x + h, y, h, leaves) &&
           EncodeBlock(job, tile, x, y + h, h, leaves) && EncodeBlock(job, tile, x + h, y + h, h, leaves);
}

}  // namespace

int EncodeReference(Control& control, const Request& request, Tiles& tiles) {
    detail::Enter(control, request, tiles);
    Job job{control, request, ScaleStep(request.contrastBits), OffsetStep(request.brightnessBits),
            platform::ThreadUserCpuMicroseconds()};
    const TileGrid grid(request.width, request.height);
    const TileSpan span = SearchedTiles(request);
    for (std::size_t k = span.first; k < span.end; ++k) {
        const int row = static_cast<int>(k / grid.columns);
        control.currentRow.store(static_cast<std::uint16_t>(row));
        std::vector<Leaf> leaves;
        if (!EncodeBlock(job, static_cast<std::uint32_t>(k), grid.ColumnStart(static_cast<int>(k % grid.columns)),
                         grid.RowStart(row), kLargestSide, leaves)) {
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
