/*
 * Smooths the edges between leaves, runs a linear filter whose coefficients depend on the texture
 * around each pixel, and fits that filter to a source picture. Fitting and filtering share the
 * same texture, class, difference and rounding helpers, so the error the fit measures is the one
 * the filter really leaves. The fit sums least-squares equations for each class, solves them,
 * rounds the results to 64ths, and then keeps only what saves more than its bits cost. Pixels
 * outside the picture are read as the nearest one inside throughout.
 */
#include "codec/quadtree/RestorationFilter.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace quadtree {
namespace {

// One offset of each opposite pair; Differences gets the other by negating it. The order is that
// of the coefficients in RestorationFilter, so changing it would give stored coefficients another
// meaning.
constexpr int kPairs[kFilterTaps][2] = {{1, 0}, {0, 1}, {1, 1},  {-1, 1}, {2, 0},
                                        {0, 2}, {2, 1}, {-2, 1}, {1, 2},  {-1, 2}};

// The picture read with its edges held: the nearest pixel inside it.
struct Held {
    const std::uint8_t* pixels;
    int width;
    int height;
    int operator()(int x, int y) const {
        // The clamp needs a width and height of at least 1, which is why the functions below
        // return early for an empty picture.
        x = std::clamp(x, 0, width - 1);
        y = std::clamp(y, 0, height - 1);
        return pixels[static_cast<std::size_t>(y) * width + x];
    }
};

struct Texture {
    int activity;
    int direction;
};

// For example, where every row steps from 0 to 100 just right of x, each of the three rows adds
// 100 + 100 to gh and nothing to gv: activity 600, direction 0.
Texture TextureAt(const Held& at, int x, int y) {
    int gh = 0;
    int gv = 0;
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            const int X = x + dx;
            const int Y = y + dy;
            const int twice = 2 * at(X, Y);
            gh += std::abs(twice - at(X - 1, Y) - at(X + 1, Y));
            gv += std::abs(twice - at(X, Y - 1) - at(X, Y + 1));
        }
    // Both comparisons are strict, so a flat neighbourhood, with both sums 0, falls to direction
    // 2.
    return {gh + gv, gh > 2 * gv ? 0 : gv > 2 * gh ? 1 : 2};
}

// Direction 1 with thresholds 10, 20, 30, 40, 50, 60 and activity 30 reaches three of them: level
// 3, class 1 * 7 + 3 = 10.
int ClassOf(const Texture& texture, const RestorationFilter& filter) {
    int level = 0;
    for (const std::uint16_t threshold : filter.thresholds) level += texture.activity >= threshold ? 1 : 0;
    return texture.direction * kFilterLevels + level;
}

// The six pair differences a_k + b_k - 2 p of the pixel at (x, y).
void Differences(const Held& at, int x, int y, int (&d)[kFilterTaps]) {
    // Each difference is 0 where the picture is flat or a steady ramp, away from the held edges,
    // so the filter leaves such areas alone whatever its coefficients.
    const int twice = 2 * at(x, y);
    for (int k = 0; k < kFilterTaps; ++k)
        d[k] = at(x + kPairs[k][0], y + kPairs[k][1]) + at(x - kPairs[k][0], y - kPairs[k][1]) - twice;
}

int Filtered(int p, const std::array<std::int8_t, kFilterTaps>& c, const int (&d)[kFilterTaps]) {
    // With p = 100 and a sum of -40, (-40 + 32) >> 6 is -1 and the pixel becomes 99. A sum of
    // exactly 32 rounds up to 1, one of -32 to 0.
    int sum = 0;
    for (int k = 0; k < kFilterTaps; ++k) sum += c[k] * d[k];
    // An arithmetic shift: the quotient rounded down, for negative sums too.
    return std::clamp(p + ((sum + (1 << (kFilterShift - 1))) >> kFilterShift), 0, 255);
}

// Solves a x = b (n x n) by elimination with partial pivoting; false when a
// is singular.
bool Solve(double (&a)[kFilterTaps][kFilterTaps], double (&b)[kFilterTaps], double (&x)[kFilterTaps]) {
    // Each column is cleared above the pivot as well as below it, so no back substitution is
    // needed and every unknown is one division at the end. Both a and b are overwritten.
    constexpr int n = kFilterTaps;
    for (int c = 0; c < n; ++c) {
        int pivot = c;
        for (int r = c + 1; r < n; ++r)
            if (std::abs(a[r][c]) > std::abs(a[pivot][c])) pivot = r;
        if (std::abs(a[pivot][c]) < 1e-9) return false;
        // Rows are swapped together with their right sides, but columns never are, so x[k] still
        // belongs to coefficient k.
        std::swap(a[c], a[pivot]);
        std::swap(b[c], b[pivot]);
        for (int r = 0; r < n; ++r) {
            if (r == c) continue;
            const double f = a[r][c] / a[c][c];
            // Starting at column c is enough: the columns to its left are already eliminated and
            // are not read again.
            for (int k = c; k < n; ++k) a[r][k] -= f * a[c][k];
            b[r] -= f * b[c];
        }
    }
    for (int k = 0; k < n; ++k) x[k] = b[k] / a[k][k];
    return true;
}

}  // namespace

int FilterCoefficientBits(int coefficient) {
    // The zigzag sends 0, -1, 1, -2, 2 to 0, 1, 2, 3, 4. Coefficient 0 then costs 1 bit, 1 costs
    // 3, and 127 (z + 1 = 255, k = 7) costs 14. The limit of 127 keeps k from passing 7.
    const int z = coefficient >= 0 ? 2 * coefficient : -2 * coefficient - 1;
    int k = 0;
    while (((z + 1) >> (k + 1)) != 0) ++k;
    // k decisions "longer", one "stop" (none at the longest), k low bits.
    return 2 * k + (k < 7 ? 1 : 0);
}

void SmoothLeafEdges(int edgeStrength, const std::uint32_t* leafOf, const std::uint8_t* input, std::uint8_t* output,
                     int width, int height) {
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    if (edgeStrength == 0 || width <= 0 || height <= 0) {
        std::copy_n(input, pixels, output);
        return;
    }
    const Held at{input, width, height};
    // Moves are gathered in 256ths and applied only at the end, so no edge sees the smoothing of
    // another and a pixel with edges on several sides is rounded once.
    std::vector<std::int32_t> moves(pixels, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t q = static_cast<std::size_t>(y) * width + x;
            // Each edge is handled once, from its right or lower pixel.
            if (x > 0 && leafOf[q - 1] != leafOf[q]) {
                // Flat leaves of 100 and 110 give e = 3 * 10 - 10 = 20. At strength 16 that is a
                // move of 320, and the pixels become 101 and 109. A steady ramp such as 0, 10, 20,
                // 30 gives e = 0 and is not touched.
                const int e = 3 * (at(x, y) - at(x - 1, y)) - (at(x + 1, y) - at(x - 2, y));
                moves[q - 1] += e * edgeStrength;
                moves[q] -= e * edgeStrength;
            }
            if (y > 0 && leafOf[q - static_cast<std::size_t>(width)] != leafOf[q]) {
                const int e = 3 * (at(x, y) - at(x, y - 1)) - (at(x, y + 1) - at(x, y - 2));
                moves[q - static_cast<std::size_t>(width)] += e * edgeStrength;
                moves[q] -= e * edgeStrength;
            }
        }
    for (std::size_t p = 0; p < pixels; ++p)
        output[p] = static_cast<std::uint8_t>(std::clamp(input[p] + ((moves[p] + 128) >> 8), 0, 255));
}

void ApplyLinearFilter(const RestorationFilter& filter, const std::uint8_t* input, std::uint8_t* output, int width,
                       int height) {
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    if (!filter.linear || width <= 0 || height <= 0) {
        std::copy_n(input, pixels, output);
        return;
    }
    const Held at{input, width, height};
    int d[kFilterTaps];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // Class and differences both come from the unfiltered input, so output must not share
            // its buffer: a pixel already written would change its neighbours' results.
            const auto& c = filter.coefficients[ClassOf(TextureAt(at, x, y), filter)];
            const int p = at(x, y);
            Differences(at, x, y, d);
            output[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(Filtered(p, c, d));
        }
}

std::uint64_t FitLinearFilter(RestorationFilter& filter, const std::uint8_t* smoothed, const std::uint8_t* source,
                              int width, int height, std::uint64_t bitPrice) {
    // Cleared first, so every early way out leaves the linear filter off, with only the edge
    // strength kept.
    filter.linear = false;
    filter.thresholds = {};
    filter.coefficients = {};
    const std::size_t pixels = static_cast<std::size_t>(width) * height;
    std::uint64_t unfiltered = 0;
    for (std::size_t p = 0; p < pixels; ++p) {
        const int d = static_cast<int>(source[p]) - smoothed[p];
        unfiltered += static_cast<std::uint64_t>(d * d);
    }
    // An empty picture has no activities to take thresholds from.
    if (width <= 0 || height <= 0) return 16 * unfiltered;
    const Held at{smoothed, width, height};
    std::vector<Texture> textures(pixels);
    std::vector<int> activities(pixels);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t p = static_cast<std::size_t>(y) * width + x;
            textures[p] = TextureAt(at, x, y);
            activities[p] = textures[p].activity;
        }
    // The levels split the pixels into parts of about equal size.
    std::sort(activities.begin(), activities.end());
    // With 700 pixels the thresholds are the sorted activities at 100, 200 and so on to 600. Many
    // equal activities can repeat a threshold, which leaves the levels between empty.
    for (int k = 1; k < kFilterLevels; ++k)
        filter.thresholds[k - 1] = static_cast<std::uint16_t>(activities[pixels * k / kFilterLevels]);

    // The normal equations of each class, in whole numbers: the target is
    // source - smoothed, the features the pair differences.
    std::int64_t normal[kFilterClasses][kFilterTaps][kFilterTaps] = {};
    // One product of differences can reach 510 * 510 = 260,100, so a 32-bit sum could overflow
    // after some 8,000 pixels.
    std::int64_t right[kFilterClasses][kFilterTaps] = {};
    std::vector<std::uint8_t> classes(pixels);
    int d[kFilterTaps];
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t p = static_cast<std::size_t>(y) * width + x;
            const int c = ClassOf(textures[p], filter);
            classes[p] = static_cast<std::uint8_t>(c);
            Differences(at, x, y, d);
            const int target = static_cast<int>(source[p]) - smoothed[p];
            for (int i = 0; i < kFilterTaps; ++i) {
                right[c][i] += static_cast<std::int64_t>(d[i]) * target;
                for (int j = 0; j < kFilterTaps; ++j) normal[c][i][j] += static_cast<std::int64_t>(d[i]) * d[j];
            }
        }
    for (int c = 0; c < kFilterClasses; ++c) {
        double a[kFilterTaps][kFilterTaps];
        double b[kFilterTaps];
        double x[kFilterTaps];
        for (int i = 0; i < kFilterTaps; ++i) {
            b[i] = static_cast<double>(right[c][i]);
            for (int j = 0; j < kFilterTaps; ++j) a[i][j] = static_cast<double>(normal[c][i][j]);
        }
        // A class with no pixels, or with flat surroundings only, has an all-zero matrix. Its
        // coefficients stay 0 and it is dropped below.
        if (!Solve(a, b, x)) continue;
        for (int k = 0; k < kFilterTaps; ++k) {
            // A solution of 0.25 becomes 16. One of 2.5 would be 160, so it is held to 127 before
            // the cast, as 8 bits could not hold it.
            const double q = std::round(x[k] * (1 << kFilterShift));
            filter.coefficients[c][k] = static_cast<std::int8_t>(std::clamp(
                q, static_cast<double>(-kFilterCoefficientLimit), static_cast<double>(kFilterCoefficientLimit)));
        }
    }

    // What each class's coefficients take off the squared error.
    std::int64_t saved[kFilterClasses] = {};
    // The saving is measured with the rounded and limited coefficients through Filtered, since the
    // solver's own answer no longer holds after rounding. It can be negative, hence the signed
    // sums.
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const std::size_t p = static_cast<std::size_t>(y) * width + x;
            const int c = classes[p];
            Differences(at, x, y, d);
            const int before = static_cast<int>(source[p]) - smoothed[p];
            const int after = static_cast<int>(source[p]) - Filtered(smoothed[p], filter.coefficients[c], d);
            saved[c] += static_cast<std::int64_t>(before) * before - static_cast<std::int64_t>(after) * after;
        }
    std::uint64_t keptSaving = 0;
    // The fixed cost is 1 + 14 * 6 = 85 bits, counted once however many classes are kept.
    std::uint64_t keptBits = 1 + static_cast<std::uint64_t>(kFilterActivityBits) * (kFilterLevels - 1);
    for (int c = 0; c < kFilterClasses; ++c) {
        // One decision for the class, then its coefficients.
        std::uint64_t bits = 1;
        for (const std::int8_t q : filter.coefficients[c]) bits += static_cast<std::uint64_t>(FilterCoefficientBits(q));
        // The sign is tested first because a negative saving cast to unsigned would look huge. At
        // a bitPrice of 100, a class of 31 bits needs a saving of at least 194, as 16 * 194 = 3104
        // exceeds 3100.
        if (saved[c] > 0 && 16 * static_cast<std::uint64_t>(saved[c]) > bitPrice * bits) {
            keptSaving += static_cast<std::uint64_t>(saved[c]);
            keptBits += bits;
        } else {
            // Pixels still fall into a dropped class, and its zero coefficients return them
            // unchanged.
            filter.coefficients[c].fill(0);
            keptBits += 1;
        }
    }
    // Classes that each pay for themselves may together still not cover the fixed bits and the one
    // bit of every dropped class, so the whole is weighed again.
    filter.linear = keptSaving > 0 && 16 * keptSaving > bitPrice * keptBits;
    if (!filter.linear) {
        filter.thresholds = {};
        filter.coefficients = {};
        return 16 * unfiltered;
    }
    // The subtraction cannot wrap: savings are exact differences of squared errors over separate
    // sets of pixels, so their sum never exceeds unfiltered.
    return 16 * (unfiltered - keptSaving) + bitPrice * keptBits;
}

}  // namespace quadtree
