// The quadtree encoding's last stage (the maps refitted, the restoration
// filter fitted) and the filter as every decoding shows it.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "codec/quadtree/QuadtreeEncoder.h"
#include "codec/quadtree/RestorationFilter.h"
#include "files/RasterImage.h"
#include "job/DecodingSession.h"
#include "platform/Memory.h"
#include "support/Fixtures.h"
#include "workbench/ConvergenceTrace.h"

namespace {

// The two sets come from one search over one picture, so leaf k of searched and leaf k of finished
// cover the same block and can be compared one by one.
struct Encoding {
    std::vector<std::uint8_t> picture;
    quadtree::QuadtreeImage searched;  // the search's leaves as they are
    quadtree::QuadtreeImage finished;
};

// Runs the fast encoder once and builds both sets from the same request and tiles. The request
// holds a bare pointer into e.picture, so the pixels have to be in place before it is set and must
// not be reallocated until FinishedSet has returned.
Encoding Encode(int W, int H, double tolerance) {
    Encoding e;
    e.picture = fixtures::NaturalPicture(W, H, 3).pixels;
    quadtree::Request request;
    request.picture = e.picture.data();
    request.width = static_cast<std::uint16_t>(W);
    request.height = static_cast<std::uint16_t>(H);
    request.tolerance = tolerance;
    quadtree::Control control;
    quadtree::Tiles tiles;
    quadtree::QuadtreeImage left;
    // The encoder leaves its own finished set here. FinishedSet computes it again from the tiles,
    // and the two must be equal, as must the error published in control, to the last bit.
    request.finished = &left;
    EXPECT_EQ(quadtree::EncodeFast(control, request, tiles), 1);
    e.searched = quadtree::Assemble(request, tiles);
    e.finished = quadtree::FinishedSet(request, tiles);
    EXPECT_TRUE(left == e.finished);
    EXPECT_EQ(control.meanSquaredError.load(), e.finished.meanSquaredError);
    return e;
}

// Compares the leaves field by field first, then the squared errors of three decodings: the
// search's set, the refitted set without its filter, and the finished set.
TEST(QuadtreeLastStage, RefitsTheMapsAndFiltersWhereThatLowersTheError) {
    const Encoding e = Encode(160, 128, 4.0);
    // The refit changes scales and turns only: the partition, domains and
    // means, and so the file's other fields, stay the search's.
    ASSERT_EQ(e.finished.leaves.size(), e.searched.leaves.size());
    int changed = 0;
    for (std::size_t k = 0; k < e.searched.leaves.size(); ++k) {
        quadtree::Leaf a = e.searched.leaves[k], b = e.finished.leaves[k];
        changed += !(a == b);
        // A leaf with scale 0 keeps it, and one with another scale never drops to 0.
        EXPECT_EQ(a.scale == 0, b.scale == 0) << k;
        // a and b are copies. With the two fields that may differ blanked in both, comparing whole
        // leaves covers every field that is left.
        a.scale = b.scale = 0;
        a.isometry = b.isometry = 0;
        EXPECT_EQ(a, b) << k;
    }
    // Without this the loop above would also pass for a refit that did nothing.
    EXPECT_GT(changed, 0);
    EXPECT_TRUE(e.finished.filter.linear);
    // Refitted and filtered, the decoding is closer to the picture, and the
    // final measurement is that of the filtered decoding.
    quadtree::QuadtreeImage refittedOnly = e.finished;
    // The same refitted maps with a default filter, which separates the gain of the refit from
    // that of the filter.
    refittedOnly.filter = {};
    // The error of a set as a viewer sees it: decoded from black, then passed through the set's
    // own filter at factor 1.
    const auto squaredError = [&](const quadtree::QuadtreeImage& set) {
        std::vector<std::uint8_t> decoded = quadtree::DecodeFromBlack(set);
        quadtree::ShowDecodedInPlace(set, decoded.data(), set.width, set.height, 1.0);
        std::uint64_t sum = 0;
        for (std::size_t p = 0; p < decoded.size(); ++p) {
            const int d = static_cast<int>(e.picture[p]) - decoded[p];
            sum += static_cast<std::uint64_t>(d * d);
        }
        return sum;
    };
    // Both comparisons are strict, so the refit and the filter must each lower the error by
    // themselves; a gain in one cannot hide a loss in the other.
    EXPECT_LT(squaredError(refittedOnly), squaredError(e.searched));
    EXPECT_LT(squaredError(e.finished), squaredError(refittedOnly));
    EXPECT_EQ(quadtree::MeasureError(e.finished, e.picture.data()), e.finished.meanSquaredError);
}

// Checks the session and the convergence trace against pictures computed here from scratch, at the
// coded size, at twice and at half of it.
TEST(QuadtreeLastStage, DecodingsShowTheFilteredIterateAfterTheFirstPass) {
    const Encoding e = Encode(128, 96, 4.0);
    const quadtree::QuadtreeImage& set = e.finished;
    ASSERT_TRUE(set.filter.on());
    for (const double factor : {1.0, 2.0, 0.5}) {
        SCOPED_TRACE(factor);
        const int w = OutputSide(set.width, factor), h = OutputSide(set.height, factor);
        std::vector<std::uint8_t> start(static_cast<std::size_t>(w) * h);
        // A start picture that is neither flat nor black and is the same in every run: p = 36
        // gives 252 % 251 = 1. The trace below begins from it.
        for (std::size_t p = 0; p < start.size(); ++p) start[p] = static_cast<std::uint8_t>(p * 7 % 251);
        // n passes over the iterate, then the filter over what is shown.
        const auto shown = [&](const std::vector<std::uint8_t>& first, int n) {
            std::vector<std::uint8_t> iterate = first;
            quadtree::DecodeIterations(set, n, iterate.data(), w, h, factor);
            // Iteration 0 is the start picture itself, shown without the filter.
            if (n == 0) return iterate;
            std::vector<std::uint8_t> out(iterate.size());
            quadtree::ShowDecoded(set, iterate.data(), out.data(), w, h, factor);
            // Guards the comparison: if the filter changed nothing, a session that forgot to apply
            // it would pass too.
            if (n == 3) {
                EXPECT_NE(out, iterate);
            }
            return out;
        };
        RasterImage output;
        DecodingSession session(set, output, factor, {});  // from black
        const std::vector<std::uint8_t> black(static_cast<std::size_t>(w) * h, 0);
        EXPECT_EQ(output.pixels, black);
        // Each expected picture is n passes over unfiltered iterates with one filtering at the
        // end. A session that fed its filtered output into the next pass would drift away from it.
        for (int n = 1; n <= 3; ++n) {
            session.Next();
            ASSERT_EQ(output.pixels, shown(black, n)) << n;
        }
        // Going back from 3 must give the filtered picture 2, and iteration 0 the plain black one.
        session.Previous();
        EXPECT_EQ(output.pixels, shown(black, 2));
        session.ShowIteration(0);
        EXPECT_EQ(output.pixels, black);
        // The convergence plot measures the pictures shown.
        if (factor == 1.0) {
            workbench::ConvergenceTrace trace(set, factor, start);
            trace.SetReference(e.picture);
            // StepAhead is called until it reports nothing more to do up to iteration 3; only then
            // is the figure for 3 read.
            while (trace.StepAhead(3)) {}
            const std::vector<std::uint8_t> third = shown(start, 3);
            double sum = 0.0;
            for (std::size_t p = 0; p < third.size(); ++p) {
                const double d = static_cast<double>(third[p]) - e.picture[p];
                sum += d * d;
            }
            ASSERT_TRUE(trace.Figures(3).referenceMse);
            EXPECT_DOUBLE_EQ(*trace.Figures(3).referenceMse, sum / static_cast<double>(third.size()));
        }
    }
}

TEST(QuadtreeLastStage, AFilterBeyondTheMemoryBudgetIsRefusedBeforeItsBuffers) {
    const Encoding e = Encode(128, 96, 4.0);
    quadtree::QuadtreeImage set = e.finished;
    // Both stages are switched on by hand, so the test does not depend on what the encoder chose
    // for this picture.
    set.filter.edgeStrength = 8;
    set.filter.linear = true;
    std::vector<std::uint8_t> decoded = quadtree::DecodeFromBlack(set);
    // The budget is set only after the decoding and this copy, so it bears on the filter alone.
    const std::vector<std::uint8_t> iterate = decoded;
    // The destructor puts the budget back to 0 however the test ends, so later tests do not
    // inherit the limit. For 128 x 96 pixels it is 5 * 12288 = 61440 bytes.
    struct ScopedBudget {
        explicit ScopedBudget(std::uint64_t bytes) { platform::SetMemoryBudget(bytes); }
        ~ScopedBudget() { platform::SetMemoryBudget(0); }
    } budget(decoded.size() * 5);
    EXPECT_THROW(quadtree::ShowDecodedInPlace(set, decoded.data(), set.width, set.height, 1.0), platform::OverBudget);
    // The refusal has to come before the first pixel is written, since the filter works in place
    // and a half-filtered picture could not be undone.
    EXPECT_EQ(decoded, iterate);
}

TEST(RestorationFilter, WholeNumbersAsTheLayoutSays) {
    // Two leaves side by side, 10 and 50: the pixels at the edge move by
    // e * strength / 256 rounded down, e = 3 (50 - 10) - (50 - 10) = 80.
    const int W = 8, H = 2;
    std::vector<std::uint8_t> input(W * H);
    std::vector<std::uint32_t> leafOf(W * H);
    for (int p = 0; p < W * H; ++p) {
        input[p] = p % W < 4 ? 10 : 50;
        leafOf[p] = p % W < 4 ? 0 : 1;
    }
    std::vector<std::uint8_t> output(input.size());
    // Strength 9 gives 80 * 9 = 720. 848 >> 8 is 3, and -592 >> 8 is -3 because the shift rounds
    // down, so both sides move by 3 towards each other. Columns 2 and 5, one pixel further from
    // the edge, stay.
    quadtree::SmoothLeafEdges(9, leafOf.data(), input.data(), output.data(), W, H);
    for (int y = 0; y < H; ++y) {
        EXPECT_EQ(output[y * W + 2], 10);
        EXPECT_EQ(output[y * W + 3], 13);  // (720 + 128) >> 8 = 3
        EXPECT_EQ(output[y * W + 4], 47);  // (-720 + 128) >> 8 = -3
        EXPECT_EQ(output[y * W + 5], 50);
    }
    // One class, one tap: p + (c (left + right - 2 p) + 32) >> 6, the
    // picture's edge held.
    quadtree::RestorationFilter filter;
    filter.linear = true;
    filter.thresholds.fill(0xFFFF);  // every pixel at level 0
    // Level 0 gets the same first tap in every direction, so the result does not depend on the
    // direction found for a pixel.
    for (int direction = 0; direction < quadtree::kFilterDirections; ++direction)
        filter.coefficients[direction * quadtree::kFilterLevels][0] = 16;
    const std::vector<std::uint8_t> row = {0, 0, 100, 0, 0, 0, 0, 200};
    std::vector<std::uint8_t> filtered(row.size());
    // Pixel 1: (16 * 100 + 32) >> 6 = 25. Pixel 2: (16 * -200 + 32) >> 6 = -50, so 100 becomes 50.
    // The last pixel has itself as right neighbour: 16 * (0 + 200 - 400) gives -50 again, so 200
    // becomes 150.
    quadtree::ApplyLinearFilter(filter, row.data(), filtered.data(), 8, 1);
    EXPECT_EQ(filtered, (std::vector<std::uint8_t>{0, 25, 50, 25, 0, 0, 50, 150}));
}

TEST(RestorationFilter, PaysForItsBitsOrStaysOff) {
    const Encoding e = Encode(96, 64, 8.0);
    std::vector<std::uint8_t> decoded = quadtree::DecodeFromBlack(e.searched);
    std::uint64_t unfiltered = 0;
    for (std::size_t p = 0; p < decoded.size(); ++p) {
        const int d = static_cast<int>(e.picture[p]) - decoded[p];
        unfiltered += static_cast<std::uint64_t>(d * d);
    }
    // The last argument of FitLinearFilter is the price of the filter's bits: nothing for the
    // first fit, far more than any gain for the second.
    quadtree::RestorationFilter free, dear;
    const std::uint64_t freeCost = quadtree::FitLinearFilter(free, decoded.data(), e.picture.data(), 96, 64, 0);
    EXPECT_TRUE(free.linear);
    EXPECT_LT(freeCost, 16 * unfiltered);
    const std::uint64_t dearCost =
        quadtree::FitLinearFilter(dear, decoded.data(), e.picture.data(), 96, 64, 1000000000);
    EXPECT_FALSE(dear.linear);
    // Costs count a squared error 16 times, so with the filter off the cost is exactly 16 times
    // the unfiltered error. The filter must also be back at its defaults, with no fitted values
    // left in it.
    EXPECT_EQ(dearCost, 16 * unfiltered);
    EXPECT_EQ(dear, quadtree::RestorationFilter{});
}

}  // namespace
