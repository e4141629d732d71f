/*
 * Compares two grey pictures by squared error and by structure, and makes the decoding that such a
 * comparison needs. Measure makes one pass for the error, derives the PSNR from it and leaves the
 * SSIM to a separable filter that keeps a ring of 11 filtered rows. The functions share no state,
 * and the picture buffers are taken as width x height bytes with no padding between rows.
 */
#include "job/Quality.h"

#include <cmath>
#include <limits>

#include "codec/CompressedImage.h"
#include "codec/Decoder.h"

namespace quality {

// A mean squared error of 65.025 gives 65 025 / 65.025 = 1000, so 30 dB; ten times the error costs
// 10 dB.
double Psnr(double meanSquaredError) {
    if (meanSquaredError <= 0) return std::numeric_limits<double>::infinity();
    return 10.0 * std::log10(255.0 * 255.0 / meanSquaredError);
}

namespace {

constexpr int kWindow = 11;
constexpr int kRadius = kWindow / 2;

// The normalised 1-D Gaussian of sigma 1.5 over 11 taps; the 2-D window is
// its outer product, so each sum is taken along rows, then down columns.
std::vector<double> GaussianTaps() {
    std::vector<double> taps(kWindow);
    double total = 0;
    for (int i = 0; i < kWindow; ++i) {
        const double x = i - kRadius;
        taps[i] = std::exp(-(x * x) / (2 * 1.5 * 1.5));
        total += taps[i];
    }
    // With the taps adding up to 1, a flat area keeps its level as its mean and has a variance of
    // about 0.
    for (double& t : taps) t /= total;
    return taps;
}

}  // namespace

double Ssim(const std::uint8_t* a, const std::uint8_t* b, int width, int height) {
    // Below 11 on a side no window fits, and outWidth or outHeight would drop to 0 or less.
    if (width < kWindow || height < kWindow) return std::numeric_limits<double>::quiet_NaN();
    const std::vector<double> taps = GaussianTaps();
    const int outWidth = width - kWindow + 1;
    const int outHeight = height - kWindow + 1;
    // The five quantities filtered along each row, for the last 11 rows
    // only: a ring of rows, so a large picture costs 11 rows, not a copy.
    const std::size_t ringCells = static_cast<std::size_t>(outWidth) * kWindow;
    std::vector<double> sa(ringCells), sb(ringCells), saa(ringCells), sbb(ringCells), sab(ringCells);
    auto filterRow = [&](int y) {
        const std::uint8_t* ra = a + static_cast<std::size_t>(y) * width;
        const std::uint8_t* rb = b + static_cast<std::size_t>(y) * width;
        // Row y overwrites the row 11 above it: row 11 takes the place of row 0, which the window
        // starting at row 1 no longer reads.
        const std::size_t base = static_cast<std::size_t>(y % kWindow) * outWidth;
        for (int x = 0; x < outWidth; ++x) {
            double ma = 0, mb = 0, maa = 0, mbb = 0, mab = 0;
            for (int i = 0; i < kWindow; ++i) {
                const double w = taps[i];
                const double pa = ra[x + i], pb = rb[x + i];
                ma += w * pa;
                mb += w * pb;
                maa += w * pa * pa;
                mbb += w * pb * pb;
                mab += w * pa * pb;
            }
            sa[base + x] = ma;
            sb[base + x] = mb;
            saa[base + x] = maa;
            sbb[base + x] = mbb;
            sab[base + x] = mab;
        }
    };
    constexpr double c1 = (0.01 * 255) * (0.01 * 255);
    constexpr double c2 = (0.03 * 255) * (0.03 * 255);
    // The first 10 rows are filtered ahead, so that each turn of the loop below adds just the one
    // row that completes its window.
    for (int y = 0; y < kWindow - 1; ++y) filterRow(y);
    double total = 0;
    for (int y = 0; y < outHeight; ++y) {
        filterRow(y + kWindow - 1);
        double rowTotal = 0;
        for (int x = 0; x < outWidth; ++x) {
            double ma = 0, mb = 0, maa = 0, mbb = 0, mab = 0;
            for (int i = 0; i < kWindow; ++i) {
                const double w = taps[i];
                // Tap i belongs to picture row y + i, wherever the ring holds it: for y = 3 and i
                // = 9 that is row 12, in slot 1.
                const std::size_t at = static_cast<std::size_t>((y + i) % kWindow) * outWidth + x;
                ma += w * sa[at];
                mb += w * sb[at];
                maa += w * saa[at];
                mbb += w * sbb[at];
                mab += w * sab[at];
            }
            // Variance is the mean of the squares less the square of the mean. In flat areas it is
            // near 0, and c1 and c2 keep the quotient defined: two all-black windows give c1 * c2
            // / (c1 * c2) = 1.
            const double va = maa - ma * ma, vb = mbb - mb * mb, cov = mab - ma * mb;
            rowTotal += ((2 * ma * mb + c1) * (2 * cov + c2)) / ((ma * ma + mb * mb + c1) * (va + vb + c2));
        }
        total += rowTotal;
    }
    return total / (static_cast<double>(outWidth) * outHeight);
}

Figures Measure(const std::uint8_t* source, const std::uint8_t* decoded, int width, int height) {
    Figures f;
    const std::size_t n = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    std::uint64_t sum = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const int d = static_cast<int>(source[i]) - static_cast<int>(decoded[i]);
        // A square is at most 65 025 and fits an int; the sum over a picture needs the 64 bits.
        // Differences of 0, 1, 2 and 3 add up to 14, a mean of 3.5.
        sum += static_cast<std::uint64_t>(d * d);
    }
    f.mse = n == 0 ? 0.0 : static_cast<double>(sum) / static_cast<double>(n);
    f.psnr = Psnr(f.mse);
    f.ssim = Ssim(source, decoded, width, height);
    return f;
}

double BitsPerPixel(std::uint64_t bytes, int width, int height) {
    // For 8192 bytes at 512 x 512 this gives 65 536 / 262 144 = 0.25 bits.
    const double pixels = static_cast<double>(width) * static_cast<double>(height);
    return pixels <= 0 ? 0.0 : static_cast<double>(bytes) * 8.0 / pixels;
}

std::vector<std::uint8_t> MeasuredDecoding(const CompressedImage& set) {
    std::vector<std::uint8_t> decoded(static_cast<std::size_t>(set.width) * set.height, 0);
    // A set without arrays is not decoded: the caller gets the black starting picture at the set's
    // size.
    if (!set.arrays || decoded.empty()) return decoded;
    Decoder decoder(set, 1.0);
    decoder.Run(20, decoded.data());
    return decoded;
}

}  // namespace quality
