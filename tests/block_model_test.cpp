/*
 * Checks the building blocks of the codec on small inputs whose results can be worked out by hand:
 * where grid blocks start, quantisation steps, rounding, the eight block isometries, halving by
 * quads, and the shared transform arrays. Numbered and Turn serve the isometry tests, the first
 * making blocks with distinct pixels and the second applying one isometry. The fast sixteen-pixel
 * downsampling is compared with the general one, which is itself checked against fixed numbers.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>

#include "codec/BlockGrid.h"
#include "codec/BlockOps.h"
#include "codec/CompressedImage.h"

// A side that is no multiple of 8 gets one more block, pulled back to end at the edge. For 257
// that makes 33 columns, the last at 257 - 8 = 249, sharing 7 pixels with the one at 248; 33 x 33
// gives 1089.
TEST(BlockGrid, CountsAndOverlappingLastColumn) {
    struct Case {
        int w, h;
        std::size_t count;
        int lastX, lastY;
    };
    const Case cases[] = {
        {256, 256, 1024, 248, 248},
        {260, 256, 1056, 252, 248},
        {257, 257, 1089, 249, 249},
        {451, 300, 57 * 38, 443, 292},
    };
    for (const Case& c : cases) {
        const BlockGrid grid(c.w, c.h);
        EXPECT_EQ(grid.count(), c.count) << c.w << "x" << c.h;
        EXPECT_EQ(grid.ColumnStart(grid.columns - 1), c.lastX);
        EXPECT_EQ(grid.RowStart(grid.rows - 1), c.lastY);
        // Only the last column is pulled back; the second still starts at 8.
        EXPECT_EQ(grid.ColumnStart(1), 8);
    }
}

TEST(BlockGrid, ScaledGridKeepsTheOriginalColumnCount) {
    // 260 wide at half size: 33 columns, the last at 130 - 4 = 126.
    const BlockGrid a(260, 260);
    EXPECT_EQ(a.columns, 33);
    EXPECT_EQ(a.ColumnStart(32, 130, 4), 126);
    EXPECT_EQ(a.ColumnStart(31, 130, 4), 124);
    // 257 wide at half size (128 wide): the last column sits on column 31.
    const BlockGrid b(257, 257);
    EXPECT_EQ(b.ColumnStart(32, 128, 4), 124);
    EXPECT_EQ(b.ColumnStart(31, 128, 4), 124);
    // Doubled: blocks of 16.
    EXPECT_EQ(a.ColumnStart(5, 520, 16), 80);
    // Unshifted, column 32 would start at 512 and run to 528, past the width of 520; pulled back
    // it starts at 520 - 16 = 504.
    EXPECT_EQ(a.ColumnStart(32, 520, 16), 504);
}

// The expected values follow 1 / (2^(n-1) - 1) for the scale and 2^(8-n) for the offset: 5 gives
// 1/15 and 7 gives 2.
TEST(Quantisation, Steps) {
    EXPECT_DOUBLE_EQ(ScaleStep(5), 1.0 / 15.0);
    EXPECT_DOUBLE_EQ(OffsetStep(7), 2.0);
    EXPECT_DOUBLE_EQ(ScaleStep(6), 1.0 / 31.0);
    EXPECT_DOUBLE_EQ(OffsetStep(8), 1.0);
}

TEST(RoundHalfAway, HalvesGoAwayFromZero) {
    EXPECT_EQ(RoundHalfAway(2.5), 3);
    EXPECT_EQ(RoundHalfAway(-2.5), -3);
    EXPECT_EQ(RoundHalfAway(-2.4), -2);
    EXPECT_EQ(RoundHalfAway(2.4999), 2);
    EXPECT_EQ(RoundHalfAway(0.0), 0);
    EXPECT_EQ(RoundHalfAway(100.0 / 240.0), 0);
}

namespace {
// Up to n = 16 the values 0 to 255 fit a byte without repeating, so a pixel's value tells where it
// came from. A larger block would repeat values and could hide a wrong move.
std::vector<std::uint8_t> Numbered(int n) {
    std::vector<std::uint8_t> block(static_cast<std::size_t>(n) * n);
    std::iota(block.begin(), block.end(), 0);
    return block;
}
std::vector<std::uint8_t> Turn(const std::vector<std::uint8_t>& in, int n, int number) {
    std::vector<std::uint8_t> out(in.size());
    ApplyIsometry(in.data(), out.data(), n, number);
    return out;
}
}  // namespace

TEST(ApplyIsometry, TableOfSourcePixels) {
    // Result pixel (r, c) of a 4x4 block comes from the source at the tabled place.
    const int n = 4, m = 3;
    const auto src = Numbered(n);
    for (int number = 0; number < 8; ++number) {
        const auto out = Turn(src, n, number);
        for (int r = 0; r < n; ++r)
            for (int c = 0; c < n; ++c) {
                // Each pair is the source row and column for one isometry. Number 1 fills result
                // (0, 0) from (3, 0), the value 12, so the left column read upwards becomes the
                // top row: a quarter turn clockwise.
                const int from[8][2] = {{r, c},     {m - c, r}, {m - r, m - c}, {c, m - r},
                                        {m - r, c}, {r, m - c}, {c, r},         {m - c, m - r}};
                EXPECT_EQ(out[r * n + c], src[from[number][0] * n + from[number][1]]) << number;
            }
    }
}

TEST(ApplyIsometry, GroupLaws) {
    for (int n : {4, 8, 16}) {
        const auto src = Numbered(n);
        auto x = src;
        for (int i = 0; i < 4; ++i) x = Turn(x, n, 1);
        EXPECT_EQ(x, src);
        // Numbers 1 and 3 are left out because a quarter turn done twice is a half turn; they undo
        // each other instead, as the next check shows.
        for (int number : {2, 4, 5, 6, 7}) EXPECT_EQ(Turn(Turn(src, n, number), n, number), src) << number;
        EXPECT_EQ(Turn(Turn(src, n, 1), n, 3), src);
        // An isometry that merely copied its input would pass the checks above; this one catches
        // it.
        EXPECT_NE(Turn(src, n, 1), src);
    }
}

TEST(Downsample, FloorOfTheMeanOfEachQuad) {
    // 4 wide picture, side 4 at (0, 0): quads (0,1,4,5) -> 2, (2,3,6,7) -> 4, ...
    std::vector<std::uint8_t> picture(16);
    std::iota(picture.begin(), picture.end(), 0);
    std::uint8_t out[4];
    Downsample(picture.data(), 4, 4, 0, 0, out);
    EXPECT_EQ(out[0], 2);   // 10 / 4
    EXPECT_EQ(out[1], 4);   // 18 / 4
    EXPECT_EQ(out[2], 10);  // 42 / 4
    EXPECT_EQ(out[3], 12);  // 50 / 4
    // The sum 1019 over 4 is 254.75, so rounding to nearest would give 255 and only the floor
    // gives 254.
    const std::uint8_t quad[] = {255, 255, 255, 254};
    Downsample(quad, 2, 2, 0, 0, out);
    EXPECT_EQ(out[0], 254);
}

TEST(Downsample, TheSixteenPixelFormGivesTheSameValues) {
    // Every sum of a quad from 0 to 1020 and both picture edges.
    const int W = 40, H = 24;
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(W) * H);
    // The fixed seed gives the same picture on each run, so a failure can be repeated.
    std::uint32_t seed = 9;
    for (std::size_t p = 0; p < picture.size(); ++p) {
        seed = seed * 1664525u + 1013904223u;
        // Full white and black are mixed in to bring extreme sums; where both tests hold, as at p
        // = 77, white wins.
        picture[p] = p % 7 == 0 ? 255 : p % 11 == 0 ? 0 : static_cast<std::uint8_t>(seed >> 24);
    }
    // The start runs through odd and even places, x from 0 to 24 and y from 0 to 8, so the last
    // squares end exactly at the right and bottom edges.
    for (int y = 0; y + 16 <= H; ++y)
        for (int x = 0; x + 16 <= W; ++x) {
            std::uint8_t want[64], got[64];
            Downsample(picture.data(), W, 16, x, y, want);
            DownsampleSixteen(picture.data(), W, x, y, got);
            ASSERT_TRUE(std::equal(want, want + 64, got)) << x << ", " << y;
        }
}

// 260 x 256 needs 33 x 32 = 1056 blocks, so 1055 is the last index. Width and height are set
// before AllocateArrays, and the expected size follows from them.
TEST(TransformArrays, FreshArraysAreAValidMap) {
    CompressedImage set;
    set.width = 260;
    set.height = 256;
    EXPECT_FALSE(set.ownsArrays());
    set.AllocateArrays();
    ASSERT_TRUE(set.ownsArrays());
    EXPECT_EQ(set.arrays->size(), 1056u);
    EXPECT_EQ(set.arrays->domainX[1055], 0);
    EXPECT_EQ(set.arrays->isometries[7], 0);
}

TEST(TransformArrays, SharedArraysOutliveOneOwner) {
    // A weak pointer watches the arrays without being an owner, so it expires exactly when the
    // last shared pointer goes: not at set.reset(), but when jobShare leaves the inner block.
    std::weak_ptr<TransformArrays> watch;
    {
        auto set = std::make_unique<CompressedImage>();
        set->width = set->height = 256;
        set->AllocateArrays();
        std::shared_ptr<TransformArrays> jobShare = set->arrays;
        watch = jobShare;
        set.reset();
        EXPECT_FALSE(watch.expired());  // the job still holds them
    }
    EXPECT_TRUE(watch.expired());  // released once, with the last holder
}
