/*
 * Measures how far pictures lie apart, by whole picture, by block and by stored map.
 * SumSquaredDifference is the base for the mean and block errors, and TakeStep does similar sums
 * while also carrying the iterate forward. LeafMapError and MapError decode nothing: they rebuild
 * a block's shrunken, turned domain from the given picture and reckon the map's error from sums.
 * DifferencePicture and ChooseMagnification serve the visible difference image.
 */
#include "workbench/PictureError.h"

#include <algorithm>
#include <cmath>

#include "codec/BlockOps.h"
#include "codec/CompressedImage.h"
#include "codec/EncoderCommon.h"
#include "codec/quadtree/QuadtreeImage.h"
#include "files/RasterImage.h"

namespace workbench {

std::uint64_t SumSquaredDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    // In runs short enough that a 32-bit sum cannot overflow (65,535 squares
    // of at most 255^2), which the compiler turns into vector code.
    std::uint64_t total = 0;
    // A full run adds up to at most 65,535 * 65,025 = 4,261,413,375, just under the 32-bit limit
    // of 4,294,967,295.
    constexpr std::size_t kRun = 65535;
    for (std::size_t start = 0; start < n; start += kRun) {
        const std::size_t end = std::min(n, start + kRun);
        std::uint32_t sum = 0;
        for (std::size_t i = start; i < end; ++i) {
            const int d = static_cast<int>(a[i]) - static_cast<int>(b[i]);
            sum += static_cast<std::uint32_t>(d * d);
        }
        total += sum;
    }
    return total;
}

// Compares and copies in one pass: before comes in as the previous iterate and leaves as a copy of
// iterate. With a null reference, toReference stays 0. The two loops keep that test out of the
// per-pixel work.
StepSums TakeStep(const std::uint8_t* iterate, std::uint8_t* before, const std::uint8_t* reference, std::size_t n) {
    StepSums sums;
    constexpr std::size_t kRun = 65535;
    for (std::size_t start = 0; start < n; start += kRun) {
        const std::size_t end = std::min(n, start + kRun);
        std::uint32_t change = 0, toReference = 0;
        if (reference) {
            for (std::size_t i = start; i < end; ++i) {
                const int p = iterate[i];
                const int d = p - static_cast<int>(before[i]);
                const int e = p - static_cast<int>(reference[i]);
                change += static_cast<std::uint32_t>(d * d);
                toReference += static_cast<std::uint32_t>(e * e);
                // The old value has to be read into d before it is replaced here.
                before[i] = static_cast<std::uint8_t>(p);
            }
        } else {
            for (std::size_t i = start; i < end; ++i) {
                const int p = iterate[i];
                const int d = p - static_cast<int>(before[i]);
                change += static_cast<std::uint32_t>(d * d);
                before[i] = static_cast<std::uint8_t>(p);
            }
        }
        sums.change += change;
        sums.toReference += toReference;
    }
    return sums;
}

double MeanSquaredError(const std::uint8_t* a, const std::uint8_t* b, std::size_t n) {
    if (n == 0) return 0.0;
    return static_cast<double>(SumSquaredDifference(a, b, n)) / static_cast<double>(n);
}

double Psnr(double meanSquaredError) {
    // Identical pictures would divide by zero, so they give infinity. An error of 65.025 gives 10
    // * log10(1000) = 30 dB.
    if (meanSquaredError <= 0) return INFINITY;
    return 10.0 * std::log10(255.0 * 255.0 / meanSquaredError);
}

// Both pictures share one width as row stride, and the square must lie wholly inside them, as no
// bounds are checked. An empty square sums to 0.
std::uint64_t SquareError(const std::uint8_t* a, const std::uint8_t* b, int width, const PixelRect& square) {
    std::uint64_t sum = 0;
    for (int r = 0; r < square.side; ++r) {
        const std::size_t at = static_cast<std::size_t>(square.y + r) * width + square.x;
        sum += SumSquaredDifference(a + at, b + at, static_cast<std::size_t>(square.side));
    }
    return sum;
}

std::vector<double> BlockErrors(const BlockPlacement& placement, const std::uint8_t* decoded,
                                const std::uint8_t* reference) {
    std::vector<double> errors(placement.count());
    for (std::size_t k = 0; k < errors.size(); ++k) {
        const PixelRect range = placement.RangeRect(k);
        const double pixels = static_cast<double>(range.side) * range.side;
        // An empty square has no pixels to divide by and reports 0.
        errors[k] = pixels > 0
                        ? static_cast<double>(SquareError(decoded, reference, placement.pictureWidth(), range)) / pixels
                        : 0.0;
    }
    return errors;
}

// Gives the summed, not mean, squared error of leaf k's map when its domain is read from picture
// itself. The placement is at factor 1, so picture must have the set's own size. A k out of range
// or a domain that does not fit gives 0.
std::uint32_t LeafMapError(const std::uint8_t* picture, const quadtree::QuadtreeImage& set, std::size_t k) {
    const BlockPlacement placement = BlockPlacement::ForQuadtree(set, 1.0);
    if (k >= placement.count() || k >= set.leaves.size()) return 0;
    const quadtree::Leaf& leaf = set.leaves[k];
    const PixelRect range = placement.RangeRect(k);
    const PixelRect domain = placement.DomainRectOf(k, leaf.domainX, leaf.domainY);
    if (domain.side == 0) return 0;
    const int n = range.side;
    std::vector<std::uint8_t> shrunk(static_cast<std::size_t>(n) * n), turned(shrunk.size());
    // The domain is 2n on a side and is reduced to n, so that its pixels pair one to one with
    // those of the range after the isometry.
    Downsample(picture, set.width, 2 * n, domain.x, domain.y, shrunk.data());
    ApplyIsometry(shrunk.data(), turned.data(), n, leaf.isometry & 7);
    std::int32_t rangeSum = 0, rangeSq = 0, sumD2 = 0, dot = 0;
    double sumD = 0;
    for (int r = 0; r < n; ++r)
        for (int c = 0; c < n; ++c) {
            const int p = picture[static_cast<std::size_t>(range.y + r) * set.width + range.x + c];
            const int d = turned[static_cast<std::size_t>(n) * r + c];
            rangeSum += p;
            rangeSq += p * p;
            sumD += d;
            sumD2 += d * d;
            dot += p * d;
        }
    // The stored scale and offset are indices; the steps turn them into the real factors.
    const double S = leaf.scale * set.scaleStep();
    const double O = leaf.offset * set.offsetStep();
    const double pixels = static_cast<double>(n) * n;
    // The error of the set's map form (QuadtreeImage.h), as its encoder reckons it.
    const double e = set.meanMaps
                         ? S * (S * (sumD2 - sumD * sumD / pixels) - 2 * (dot - sumD * rangeSum / pixels)) +
                               O * (pixels * O - 2 * rangeSum) + rangeSq
                         : (S * ((S * sumD2 - 2 * dot) + 2 * O * sumD) + O * (n * n * O - 2 * rangeSum)) + rangeSq;
    // Rounding can leave a tiny negative result for a perfect map, and converting a negative
    // double to unsigned is undefined, so it becomes 0. Fractions are cut off.
    return e > 0.0 ? static_cast<std::uint32_t>(e) : 0u;
}

std::uint32_t MapError(const std::uint8_t* picture, int setWidth, int setHeight, const TransformArrays& arrays,
                       double scaleStep, double offsetStep, std::size_t k) {
    const BlockPlacement placement(setWidth, setHeight, 1.0);
    if (k >= placement.count() || k >= arrays.size()) return 0;
    const PixelRect range = placement.RangeRect(k);
    const PixelRect domain = placement.DomainRect(arrays.domainX[k], arrays.domainY[k]);
    if (domain.side == 0) return 0;
    // At factor 1 a grid block has side 8 and its domain side 16, so 64 bytes hold the reduced
    // square.
    std::uint8_t shrunk[64], turned[64];
    Downsample(picture, setWidth, 16, domain.x, domain.y, shrunk);
    ApplyIsometry(shrunk, turned, 8, arrays.isometries[k] & 7);
    std::int32_t rangeSum = 0, rangeSq = 0, sumD2 = 0, dot = 0;
    double sumD = 0;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const int p = picture[static_cast<std::size_t>(range.y + r) * setWidth + range.x + c];
            const int d = turned[8 * r + c];
            rangeSum += p;
            rangeSq += p * p;
            sumD += d;
            sumD2 += d * d;
            dot += p * d;
        }
    // The encoder's error of a map from the five sums, grouped as it does.
    const double S = arrays.scales[k] * scaleStep;
    const double O = arrays.offsets[k] * offsetStep;
    // Equals the sum of (S * d + O - p) squared over 64 pixels. With S = 0, O = 12 and each p = 10
    // it is 12 * (768 - 1280) + 6400 = 256, which is 64 times 2 squared.
    const double E = (S * ((S * sumD2 - 2 * dot) + 2 * O * sumD) + O * (64 * O - 2 * rangeSum)) + rangeSq;
    return encoder::StoredError(E);
}

void DifferencePicture(const RasterImage& decoded, const RasterImage& reference, int magnification, RasterImage& out) {
    out.Allocate(decoded.width, decoded.height);
    // The shortest of the three buffers sets the count, so pictures of unequal size are compared
    // only over their common run of pixels, not row by row.
    const std::size_t n = std::min({decoded.pixels.size(), reference.pixels.size(), out.pixels.size()});
    for (std::size_t i = 0; i < n; ++i) {
        const int d = std::abs(static_cast<int>(decoded.pixels[i]) - static_cast<int>(reference.pixels[i]));
        // The product is capped before narrowing: a difference of 40 at magnification 8 is 320 and
        // shows as 255 instead of wrapping to 64.
        out.pixels[i] = static_cast<std::uint8_t>(std::min(255, d * magnification));
    }
}

int ChooseMagnification(const RasterImage& decoded, const RasterImage& reference) {
    const std::size_t n = std::min(decoded.pixels.size(), reference.pixels.size());
    if (n == 0) return 1;
    std::size_t histogram[256] = {};
    for (std::size_t i = 0; i < n; ++i)
        ++histogram[std::abs(static_cast<int>(decoded.pixels[i]) - static_cast<int>(reference.pixels[i]))];
    std::size_t seen = 0;
    int p99 = 0;
    for (int d = 0; d < 256; ++d) {
        seen += histogram[d];
        p99 = d;
        // Stops at the smallest difference that covers 99% of the pixels, so a few outliers do not
        // hold the magnification down.
        if (seen * 100 >= n * 99) break;
    }
    // Doubles while the 99% difference still fits in 255 after doubling: for p99 = 10 it ends at
    // 16, as 32 would give 320. A p99 of 0 runs to the limit of 64, and one above 127 stays at 1.
    int magnification = 1;
    while (magnification < 64 && (p99 == 0 || 2 * magnification * p99 <= 255)) magnification *= 2;
    return magnification;
}

}  // namespace workbench
