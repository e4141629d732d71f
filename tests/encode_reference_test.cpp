// The reference encoders: the numbers the method fixes, a faithful rebuild,
// resuming, and the M.C. generator.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <thread>
#include <vector>

#include "codec/EncoderCommon.h"
#include "encode_support.h"
#include "support/Fixtures.h"

using namespace encode_support;

namespace {

// Returned by value because the callers pass a temporary picture: a reference to its pixels would
// dangle once the statement ended.
std::vector<std::uint8_t> Pixels(const RasterImage& picture) { return picture.pixels; }

TEST(EncoderFit, FlatRangeAgainstNonFlatDomainGetsNoScale) {
    // Range block all 255, any non-flat domain: sigma is exactly 0 and the
    // offset 255 / 2 rounds to 128, so O = 256 is rejected; only a flat
    // domain (whose offset is lowered to 127) can match such a block.
    const std::int32_t rangeSum = 64 * 255, rangeSq = 64 * 255 * 255;
    // The fit takes sums over the 64 pixels, not the pixels themselves. The domain here is the
    // ramp 0, 3, ..., 189, so sumD is 6048 and dot is 255 * 6048; 64 * dot then equals rangeSum *
    // sumD, which makes the covariance cancel exactly, with no rounding left over.
    std::int32_t sumD2 = 0, dot = 0, sumD = 0;
    for (int p = 0; p < 64; ++p) {
        const int d = p * 3;
        sumD += d;
        sumD2 += d * d;
        dot += 255 * d;
    }
    const double u = ScaleStep(5), t = OffsetStep(7);
    const encoder::Candidate c = encoder::FitCandidate(dot, rangeSum, rangeSq, sumD, sumD2, u, t);
    EXPECT_EQ(c.s, 0);
    EXPECT_EQ(c.o, 128);
    EXPECT_FALSE(c.admissible);

    // The same range block against a domain of 64 pixels of value 9, given directly as its sums.
    // 64 * sumD2 equals sumD * sumD here, so the domain has no variance to divide by.
    const encoder::Candidate flat = encoder::FitCandidate(64 * 255 * 9, rangeSum, rangeSq, 64 * 9, 64 * 81, u, t);
    EXPECT_EQ(flat.s, 0);
    EXPECT_EQ(flat.o, 127);
    EXPECT_TRUE(flat.admissible);
    // With offset 127 the block is rebuilt as 254, one below 255 in each of 64 pixels, hence a
    // squared error of 64.
    EXPECT_EQ(flat.error, 64.0);
}

// Progress is 100 * (row + 1) / (height - 16), so row 119 of a picture 256 high gives 100 * 120 /
// 240 = 50.
TEST(EncoderFit, ProgressAfterRowFor256Rows) {
    EXPECT_EQ(encoder::ProgressAfterRow(0, 256), 0);
    EXPECT_EQ(encoder::ProgressAfterRow(119, 256), 50);
    EXPECT_EQ(encoder::ProgressAfterRow(239, 256), 100);
    EXPECT_EQ(encoder::ProgressAfterRow(240, 256), 100);
    // A picture 16 high has one domain row: done after it, no division by 0.
    EXPECT_EQ(encoder::ProgressAfterRow(0, 16), 100);
    // The last of 25 rows of a 40-high picture: 100 * 25 / 24 is held at 100.
    EXPECT_EQ(encoder::ProgressAfterRow(23, 40), 100);
    EXPECT_EQ(encoder::ProgressAfterRow(24, 40), 100);
    // The quotient is rounded to the nearest whole number, not cut: 100 * 23 / 24 is 95.83 and
    // must give 96.
    EXPECT_EQ(encoder::ProgressAfterRow(22, 40), 96);
}

TEST(McGenerator, FirstDrawsAndPosition) {
    encoder::McGenerator generator(1);
    // Each initialiser finishes before the next begins, so first really is the earlier draw. The
    // exact values matter: another sequence would change what a given seed encodes to.
    const int first = generator.Draw(), second = generator.Draw();
    EXPECT_EQ(first, 41);
    EXPECT_EQ(second, 18467);
    EXPECT_EQ(encoder::DrawPosition(first, 256 - 16), 0);
    // A draw is scaled by limit / 32767 and truncated: 18467 * 240 / 32767 is 135.26, hence 135.
    // Both ends are inclusive, but the last position is reached only by the largest draw, 32767;
    // one less gives 239.99 and so 239.
    EXPECT_EQ(encoder::DrawPosition(second, 256 - 16), 135);
    EXPECT_EQ(encoder::DrawPosition(32767, 240), 240);
    EXPECT_EQ(encoder::DrawPosition(32766, 240), 239);
}

TEST(McGenerator, SampleCount) {
    // The count is a percentage of all domain positions, cut to a whole number: 241 * 241 = 58081
    // positions, of which 10 % is 5808.1.
    EXPECT_EQ(encoder::SampleCount(256, 256, 10), 5808);
    EXPECT_EQ(encoder::SampleCount(256, 256, 100), 58081);
    EXPECT_EQ(encoder::SampleCount(16, 16, 100), 1);
    EXPECT_EQ(encoder::SampleCount(15, 300, 100), 0);
    // Both sides too small must not multiply two negatives into samples.
    EXPECT_EQ(encoder::SampleCount(10, 10, 100), 0);
    // 65535 x 65535 at 100 % needs more than 32 bits.
    EXPECT_EQ(encoder::SampleCount(65535, 65535, 100), 65520LL * 65520LL);
}

// One flat picture of grey value, with the offset and the summed squared error of a block expected
// at brightnessBits.
struct FlatCase {
    std::uint8_t value;
    int brightnessBits;
    int offset;
    std::uint32_t error;
};

TEST(ReferenceEncoders, FlatPictureKeepsFirstCandidate) {
    // At 7 bits the offset step is 2: 100 is met exactly by 50, while 101 rounds to 51, rebuilds
    // as 102 and costs 1 per pixel, 64 per block. At 8 bits the step is 1 and 255 is met exactly.
    const std::vector<FlatCase> cases = {
        {255, 7, 127, 64}, {100, 7, 50, 0}, {101, 7, 51, 64}, {255, 8, 255, 0}, {0, 7, 0, 0}};
    for (const Method method : AllMethods()) {
        for (const FlatCase& fc : cases) {
            EncoderControl control;
            const auto picture = Pixels(fixtures::FlatPicture(24, 40, fc.value));
            Settings settings;
            settings.seed = 7;
            settings.brightnessBits = fc.brightnessBits;
            settings.range = 100;
            Outcome start = FreshStart(24, 40);
            for (auto& x : start.arrays.domainX) x = 5;  // must be overwritten by (0, 0)
            const Outcome o = Encode(Engine::Reference, method, control, picture, 24, 40, settings, 0, start);
            ASSERT_EQ(o.result, 1);
            EXPECT_EQ(o.state, Finished);
            for (std::size_t k = 0; k < o.arrays.size(); ++k) {
                EXPECT_EQ(o.arrays.scales[k], 0);
                EXPECT_EQ(o.arrays.offsets[k], fc.offset) << int(fc.value);
                EXPECT_EQ(o.bestError[k], fc.error) << int(fc.value);
                // On a flat picture all domains fit equally well, so a later candidate must not
                // replace an equal earlier one. M.C. is left out because its first candidate lies
                // wherever the seed puts it.
                if (method != Method::MC) {
                    EXPECT_EQ(o.arrays.domainX[k], 0);
                    EXPECT_EQ(o.arrays.domainY[k], 0);
                    EXPECT_EQ(o.arrays.isometries[k], 0);
                }
            }
            // bestError is a sum over a block's 64 pixels, the mean is per pixel: 64 becomes 1.
            EXPECT_EQ(o.meanSquaredError, static_cast<int>(fc.error / 64));
        }
    }
}

TEST(ReferenceEncoders, EncodingRebuildsANaturalPicture) {
    const int W = 48, H = 40;
    const auto picture = Pixels(fixtures::NaturalPicture(W, H, 3));
    for (const Method method : AllMethods()) {
        for (const int bits : {5, 6}) {
            EncoderControl control;
            // Far above both limits checked below, so a value left from before the run cannot pass
            // for its result.
            control.meanSquaredError = 12345;
            Settings settings;
            settings.seed = 11;
            settings.contrastBits = bits;
            settings.brightnessBits = bits + 2;
            settings.range = 50;
            const Outcome o = Encode(Engine::Reference, method, control, picture, W, H, settings);
            ASSERT_EQ(o.result, 1);
            EXPECT_EQ(o.state, Finished);
            EXPECT_EQ(o.progress, 100);
            EXPECT_LT(o.meanSquaredError, method == Method::Classical ? 40 : 80);
            // Every block's stored error is the truncated error of its map,
            // and the map stays inside the picture and the quantiser's range.
            const int sMax = (1 << (bits - 1)) - 1;
            for (std::size_t k = 0; k < o.arrays.size(); ++k) {
                if (o.bestError[k] == encoder::kInitialBestError) continue;  // no class match
                // Truncation puts the true error between bestError and bestError + 1, that is
                // within 0.5 of the middle; the extra 0.0001 allows for floating-point rounding.
                EXPECT_NEAR(MapError(picture, W, H, o, k, settings), o.bestError[k] + 0.5, 0.5001);
                EXPECT_LE(o.arrays.domainX[k], W - 16);
                EXPECT_LE(o.arrays.domainY[k], H - 16);
                EXPECT_LE(std::abs(int(o.arrays.scales[k])), sMax);
            }
        }
    }
}

TEST(ReferenceEncoders, ClassicalEndsOnTheLastDomainRow) {
    // 16 x 256: one domain column, 241 domain rows.
    const auto picture = Pixels(fixtures::NaturalPicture(16, 256, 5));
    EncoderControl control;
    const Outcome o = Encode(Engine::Reference, Method::Classical, control, picture, 16, 256);
    EXPECT_EQ(o.result, 1);
    // The row stays at the last one searched, 256 - 16 = 240, and does not step past it to 241.
    EXPECT_EQ(o.currentRow, 240);
    EXPECT_EQ(o.progress, 100);
}

TEST(ReferenceEncoders, TooSmallPicturesOnlyMeasure) {
    for (const Method method : AllMethods()) {
        for (const auto& [W, H] : std::vector<std::pair<int, int>>{{15, 40}, {40, 12}, {5, 5}, {0, 0}}) {
            EncoderControl control;
            // The fixture is made at least one pixel each way, yet the encoder is still told the
            // real size, zero included.
            const auto picture = Pixels(fixtures::NaturalPicture(std::max(W, 1), std::max(H, 1), 2));
            Settings settings;
            settings.seed = 1;
            settings.range = 100;
            const Outcome o = Encode(Engine::Reference, method, control, picture, W, H, settings);
            EXPECT_EQ(o.result, 1);
            EXPECT_EQ(o.state, Finished);
            // No 16 x 16 domain fits, so no candidate can lower the initial error; the call
            // nevertheless counts as finished, not stopped.
            for (std::uint32_t e : o.bestError) EXPECT_EQ(e, encoder::kInitialBestError);
        }
    }
}

TEST(ReferenceEncoders, ResumingFromAMiddleRowGivesTheUninterruptedResult) {
    const int W = 56, H = 56;
    const auto picture = Pixels(fixtures::NaturalPicture(W, H, 9));
    for (const Method method : {Method::Classical, Method::Fast}) {
        EncoderControl control;
        const Outcome whole = Encode(Engine::Reference, method, control, picture, W, H);
        // A run stopped once row 13 has begun, resumed from row 12 with its
        // arrays and best errors: rows searched twice change nothing. (On a
        // slow machine the stop may come later, or after the end; resuming
        // from an earlier row than the stopped one must still agree.)
        EncoderControl first;
        std::atomic<bool> done{false};
        // The stop is stored over and over until done is set, which happens only after Encode has
        // returned; the join then ends the watcher's use of first before that goes out of scope.
        std::thread watcher([&] {
            while (!done.load()) {
                if (first.currentRow.load() >= 13) first.state.store(StopRequested);
                std::this_thread::yield();
            }
        });
        const Outcome partial = Encode(Engine::Reference, method, first, picture, W, H, {}, 0, FreshStart(W, H));
        done = true;
        watcher.join();
        // A stop answered at row 17, say, still resumes from 12. Going back is harmless, since an
        // equal candidate does not replace the stored one; starting beyond the stopped row would
        // skip domains.
        const auto row = static_cast<std::uint16_t>(std::min(partial.currentRow, 12));
        const Outcome resumed = Encode(Engine::Reference, method, control, picture, W, H, {}, row, partial);
        EXPECT_EQ(resumed.result, 1);
        EXPECT_TRUE(resumed.SameTransformSet(whole));
        EXPECT_EQ(resumed.meanSquaredError, whole.meanSquaredError);
    }
}

TEST(ReferenceEncoders, McIsRepeatableWithASeed) {
    const int W = 40, H = 32;
    const auto picture = Pixels(fixtures::NaturalPicture(W, H, 4));
    EncoderControl a, b, c;
    Settings seeded, otherSeed;
    seeded.seed = 99;
    otherSeed.seed = 100;
    const Outcome first = Encode(Engine::Reference, Method::MC, a, picture, W, H, seeded);
    const Outcome second = Encode(Engine::Reference, Method::MC, b, picture, W, H, seeded);
    const Outcome other = Encode(Engine::Reference, Method::MC, c, picture, W, H, otherSeed);
    EXPECT_TRUE(first.SameTransformSet(second));
    // Without this check an encoder that ignored its seed would pass as repeatable.
    EXPECT_FALSE(first.SameTransformSet(other));
}

TEST(ReferenceEncoders, McUsesOnlyTheDrawnPositions) {
    // Every stored domain position must be one of the N - W * startRow
    // column-then-row draws of a generator seeded afresh.
    const int W = 64, H = 48;
    const auto picture = Pixels(fixtures::NaturalPicture(W, H, 8));
    for (const std::uint16_t startRow : {std::uint16_t{0}, std::uint16_t{2}}) {
        EncoderControl control;
        Settings settings;
        settings.seed = 1;
        settings.range = 20;
        const std::int64_t N = encoder::SampleCount(W, H, settings.range);
        // 1617 positions at 20 % make 323 samples. A start at row 2 counts W * 2 = 128 of them as
        // done and leaves 195.
        ASSERT_EQ(N, 49 * 33 * 20 / 100);
        Outcome start = FreshStart(W, H);
        for (auto& e : start.bestError) e = encoder::kInitialBestError;
        // Domain columns here end at 48, so 1000 can never be a drawn one.
        for (auto& x : start.arrays.domainX) x = 1000;  // marks blocks never matched
        const Outcome o = Encode(Engine::Reference, Method::MC, control, picture, W, H, settings, startRow, start);
        EXPECT_EQ(o.result, 1);
        EXPECT_EQ(o.progress, 100);
        std::set<std::pair<int, int>> drawn;
        encoder::McGenerator generator(1);
        // The skipped samples are not drawn and thrown away: the loop begins at a later m, but the
        // generator still begins with its first draw.
        for (std::int64_t m = std::int64_t{W} * startRow; m < N; ++m) {
            // Column before row, in separate statements: swapping them would pair the same draws
            // into different positions.
            const int j = encoder::DrawPosition(generator.Draw(), W - 16);
            const int i = encoder::DrawPosition(generator.Draw(), H - 16);
            drawn.insert({j, i});
        }
        int matched = 0;
        for (std::size_t k = 0; k < o.arrays.size(); ++k) {
            if (o.arrays.domainX[k] == 1000) continue;
            ++matched;
            EXPECT_TRUE(drawn.count({o.arrays.domainX[k], o.arrays.domainY[k]}))
                << o.arrays.domainX[k] << "," << o.arrays.domainY[k];
        }
        // The picture has 48 blocks; requiring more than 40 matches keeps the loop above from
        // passing because it skipped nearly everything.
        EXPECT_GT(matched, 40);
    }
}

}  // namespace
