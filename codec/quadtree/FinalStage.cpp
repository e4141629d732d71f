// The last stage of a quadtree encoding: the scales refitted to the decoded
// picture, then the restoration filter and the final measurement.

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <thread>
#include <vector>

#include "codec/BlockOps.h"
#include "codec/CompressedImage.h"
#include "codec/quadtree/QuadtreeCommon.h"

namespace quadtree {
namespace {

// The search fits a map's scale to the domain block as the picture encoded
// holds it, while the decoder reads it from the decoded picture. Refitting
// each scale by least squares to the decoded picture's domain block (the
// map's mean stays the range block's) brings the decoding closer; a pass is
// kept only when the decoding's squared error falls, and at most this many
// are run.
constexpr int kRefitPasses = 1;

std::uint64_t SquaredError(const std::vector<std::uint8_t>& decoded, const std::uint8_t* picture) {
    std::uint64_t sum = 0;
    for (std::size_t p = 0; p < decoded.size(); ++p) {
        const int d = static_cast<int>(picture[p]) - decoded[p];
        sum += static_cast<std::uint64_t>(d * d);
    }
    return sum;
}

// The scale and isometry of each of set's maps fitted to decoded: of the
// eight turns of the decoded domain block, the one whose rounded
// least-squares scale rebuilds the range block best (its own turn first,
// so that among equal errors it stays). A scale never becomes 0, which
// would make the leaf flat and lose its domain.
void RefitMaps(QuadtreeImage& set, const std::vector<std::uint8_t>& decoded, const std::uint8_t* picture) {
    const int W = set.width;
    const double u = set.scaleStep();
    const int most = (1 << (set.contrastBits - 1)) - 1;
    std::vector<std::uint8_t> shrunk(static_cast<std::size_t>(kLargestSide) * kLargestSide);
    std::vector<std::uint8_t> turned(shrunk.size());
    std::vector<std::uint8_t> range(shrunk.size());
    for (Leaf& leaf : set.leaves) {
        if (leaf.scale == 0) continue;
        const int n = leaf.side;
        const std::int64_t pixels = static_cast<std::int64_t>(n) * n;
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c)
                range[r * n + c] = picture[static_cast<std::size_t>(leaf.y + r) * W + leaf.x + c];
        Downsample(decoded.data(), W, 2 * n, leaf.domainX, leaf.domainY, shrunk.data());
        std::int64_t sumD = 0, sumR = 0, sumDD = 0;
        for (int p = 0; p < pixels; ++p) {
            sumD += shrunk[p];
            sumDD += static_cast<std::int64_t>(shrunk[p]) * shrunk[p];
            sumR += range[p];
        }
        const std::int64_t den = pixels * sumDD - sumD * sumD;
        if (den == 0) continue;
        // n times the squared error of S (d - mean d) against r, less what
        // every turn and scale shares: n S^2 (varD) - 2 S (n dr - D R).
        double bestError = 0.0;
        int bestScale = 0;
        int bestTurn = -1;
        for (int k = 0; k < 8; ++k) {
            const int turn = (leaf.isometry + k) % 8;
            ApplyIsometry(shrunk.data(), turned.data(), n, turn);
            std::int64_t sumDR = 0;
            for (int p = 0; p < pixels; ++p) sumDR += static_cast<std::int64_t>(turned[p]) * range[p];
            const std::int64_t cross = pixels * sumDR - sumD * sumR;
            const double sigma = static_cast<double>(cross) / static_cast<double>(den);
            int scale = std::clamp(RoundHalfAway(sigma / u), -most, most);
            if (scale == 0) scale = sigma < 0.0 ? -1 : 1;
            const double S = scale * u;
            const double error = S * S * static_cast<double>(den) - 2.0 * S * static_cast<double>(cross);
            if (bestTurn < 0 || error < bestError) {
                bestError = error;
                bestScale = scale;
                bestTurn = turn;
            }
        }
        leaf.scale = static_cast<std::int8_t>(bestScale);
        leaf.isometry = static_cast<std::uint8_t>(bestTurn);
    }
}

// The edge strengths tried, and the bits of the filter's first fields.
constexpr int kEdgeStrengths[] = {0, 4, 8, 12, 16};
constexpr int kStrengthsTried = static_cast<int>(std::size(kEdgeStrengths));
constexpr int kFilterHeadBits = 6;

// Of the edge strengths tried, each with the linear filter fitted after it,
// the one of the least cost (16 E + bitPrice bits), the first among equals.
// The strengths are tried side by side, each on a thread of its own; the
// choice is made in their order, so it is the same as one by one.
RestorationFilter FitFilter(const QuadtreeImage& set, const std::vector<std::uint8_t>& decoded,
                            const std::uint8_t* picture, std::uint64_t bitPrice) {
    const std::vector<std::uint32_t> leafOf = LeafMap(set, set.width, set.height, 1.0);
    RestorationFilter filters[kStrengthsTried];
    std::uint64_t costs[kStrengthsTried] = {};
    auto attempt = [&](int k) {
        RestorationFilter& filter = filters[k];
        filter.edgeStrength = static_cast<std::uint8_t>(kEdgeStrengths[k]);
        std::vector<std::uint8_t> smoothed(decoded.size());
        SmoothLeafEdges(filter.edgeStrength, leafOf.data(), decoded.data(), smoothed.data(), set.width, set.height);
        costs[k] = FitLinearFilter(filter, smoothed.data(), picture, set.width, set.height, bitPrice);
        if (filter.on()) costs[k] += bitPrice * kFilterHeadBits;
    };
    std::vector<std::thread> threads;
    for (int k = 1; k < kStrengthsTried; ++k) threads.emplace_back(attempt, k);
    attempt(0);
    for (std::thread& thread : threads) thread.join();
    int best = 0;
    for (int k = 1; k < kStrengthsTried; ++k)
        if (costs[k] < costs[best]) best = k;
    return filters[best];
}

}  // namespace

int FinishSet(QuadtreeImage& set, const std::uint8_t* picture, double tolerance) {
    const std::size_t pixels = static_cast<std::size_t>(set.width) * set.height;
    set.filter = RestorationFilter{};
    std::vector<std::uint8_t> decoded = DecodeFromBlack(set);
    if (!set.leaves.empty() && set.meanMaps) {
        std::uint64_t error = SquaredError(decoded, picture);
        for (int pass = 0; pass < kRefitPasses; ++pass) {
            QuadtreeImage refitted = set;
            RefitMaps(refitted, decoded, picture);
            if (refitted.leaves == set.leaves) break;
            std::vector<std::uint8_t> again = DecodeFromBlack(refitted);
            const std::uint64_t refittedError = SquaredError(again, picture);
            if (refittedError >= error) break;
            set = std::move(refitted);
            decoded = std::move(again);
            error = refittedError;
        }
    }
    if (!set.leaves.empty()) set.filter = FitFilter(set, decoded, picture, detail::Lambda(tolerance));
    ShowDecodedInPlace(set, decoded.data(), set.width, set.height, 1.0);
    const int error = MeanSquaredDifference(picture, decoded.data(), pixels);
    set.meanSquaredError = static_cast<std::uint16_t>(std::min(error, 65535));
    return error;
}

QuadtreeImage FinishedSet(const Request& request, const Tiles& tiles) {
    QuadtreeImage set = Assemble(request, tiles);
    FinishSet(set, request.picture, request.tolerance);
    return set;
}

}  // namespace quadtree
