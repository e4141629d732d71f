// What the workbench's views show, checked without a window on transform
// sets made here whose answers are known.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "codec/BlockOps.h"
#include "codec/CompressedImage.h"
#include "codec/Decoder.h"
#include "codec/EncoderCommon.h"
#include "codec/EncoderControl.h"
#include "codec/EncoderThread.h"
#include "codec/Methods.h"
#include "codec/SearchSnapshot.h"
#include "codec/quadtree/QuadtreeEncoder.h"
#include "support/Fixtures.h"
#include "workbench/BlockFacts.h"
#include "workbench/BlockPlacement.h"
#include "workbench/ColourScale.h"
#include "workbench/ConvergenceTrace.h"
#include "workbench/PictureError.h"
#include "workbench/ReferencePicture.h"

using namespace workbench;

namespace {

// A w x h set whose block k maps from domain (k, 2k) clamped into the
// picture, with isometry k % 8, scale index k % 7 - 3 and offset index k.
CompressedImage CountingSet(int w, int h) {
    CompressedImage set;
    set.width = static_cast<std::uint16_t>(w);
    set.height = static_cast<std::uint16_t>(h);
    set.contrastBits = 5;
    set.brightnessBits = 7;
    // The steps are worked out from the two bit counts, so those are set first. With 5 and 7 bits
    // the facts test below expects 1/15 for a scale step and 2 for an offset step.
    set.ComputeSteps();
    set.AllocateArrays();
    TransformArrays& a = *set.arrays;
    for (std::size_t k = 0; k < a.size(); ++k) {
        // 16 is the side of a domain, so w - 16 is the last column one can start at. Both sides of
        // the set must be at least 16, since a negative limit would wrap round as a size_t. Block
        // 33 of a 256 x 256 set maps from (33, 66), with isometry 1, scale index 33 % 7 - 3 = 2
        // and offset index 33.
        a.domainX[k] = static_cast<std::uint16_t>(std::min<std::size_t>(k, w - 16));
        a.domainY[k] = static_cast<std::uint16_t>(std::min<std::size_t>(2 * k, h - 16));
        a.isometries[k] = static_cast<std::uint8_t>(k % 8);
        a.scales[k] = static_cast<std::int8_t>(static_cast<int>(k % 7) - 3);
        // The index starts again at 0 from block 128 on, which keeps it within the 7 bits chosen
        // above.
        a.offsets[k] = static_cast<std::uint8_t>(k % 128);
    }
    return set;
}

// An encoding of a natural picture, as the application makes one.
struct Encoded {
    RasterImage picture;
    CompressedImage set;
    // The error the encoder stored for each block, under the same index as the block's map in the
    // set's arrays.
    std::vector<std::uint32_t> bestError;
};
Encoded Encode(int w, int h) {
    Encoded e;
    e.picture = fixtures::NaturalPicture(w, h);
    e.set.width = static_cast<std::uint16_t>(w);
    e.set.height = static_cast<std::uint16_t>(h);
    e.set.contrastBits = 5;
    e.set.brightnessBits = 7;
    e.set.ComputeSteps();
    e.set.AllocateArrays();
    // Sized before the request is filled in, because the request takes a plain pointer to these
    // elements and a later resize could leave it dangling.
    e.bestError.resize(e.set.blockCount());
    TransformArrays& a = *e.set.arrays;
    EncoderControl control;
    EncodeRequest request;
    // The request borrows the pixels, the arrays and the errors; all three belong to e, which
    // outlives the call.
    request.picture = e.picture.pixels.data();
    request.width = e.set.width;
    request.height = e.set.height;
    request.arrays = &a;
    request.bestError = e.bestError.data();
    FindMethod(Method::Fast)->fast(control, request);
    return e;
}

}  // namespace

TEST(BlockPlacement, BlockUnderAPointAtEverySize) {
    struct Case {
        int w, h;
        double factor;
        int px, py;
        int expected;  // -1: none
    };
    // The expected index is row * columns + column. In 256 x 256 the point (9, 17) lies in column
    // 9 / 8 = 1 and row 17 / 8 = 2, hence 2 * 32 + 1. At factor 2 a square is 16 pixels wide and
    // at a half it is 4, so (31, 16) and (5, 4) both fall in column 1, row 1. A picture 257 or 260
    // wide has 33 columns, the last one pushed back to end at the edge.
    const Case cases[] = {
        {256, 256, 1.0, 0, 0, 0},
        {256, 256, 1.0, 255, 255, 1023},
        {256, 256, 1.0, 9, 17, 2 * 32 + 1},
        {256, 256, 2.0, 31, 16, 32 + 1},
        {256, 256, 0.5, 5, 4, 32 + 1},
        {256, 256, 0.5, 128, 0, -1},
        {256, 256, 1.0, -1, 0, -1},
        {256, 256, 1.0, 0, 256, -1},
        // 257 wide: the last column starts at 249 and wins its overlap.
        {257, 256, 1.0, 248, 0, 31},
        {257, 256, 1.0, 249, 0, 32},
        {257, 256, 1.0, 256, 0, 32},
        // 257 wide at half size: 128 wide, the last column on top of column 31.
        {257, 256, 0.5, 123, 0, 30},
        {257, 256, 0.5, 124, 0, 32},
        {257, 256, 0.5, 127, 0, 32},
        // 260 x 300 at double size: the last row starts at 600 - 16.
        {260, 300, 2.0, 0, 583, 36 * 33},
        {260, 300, 2.0, 0, 584, 37 * 33},
    };
    for (const Case& c : cases) {
        const BlockPlacement placement(c.w, c.h, c.factor);
        const auto k = placement.BlockAt(c.px, c.py);
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " F " << c.factor << " at " << c.px << "," << c.py);
        if (c.expected < 0) {
            EXPECT_FALSE(k);
        } else {
            // Stops the test on an empty result, since the next lines dereference it.
            ASSERT_TRUE(k);
            EXPECT_EQ(*k, static_cast<std::size_t>(c.expected));
            // Checks the two directions against each other: the block found for a point must have
            // a square that covers that point.
            EXPECT_TRUE(placement.RangeRect(*k).Contains(c.px, c.py));
        }
    }
}

// The picture has 33 columns and 32 rows. Column 32 would start at 256 but is pulled back to 260 -
// 8 = 252, which becomes 126 at half size.
TEST(BlockPlacement, SquaresWhereTheDecoderPutsThem) {
    const BlockPlacement one(260, 256, 1.0), twice(260, 256, 2.0), half(260, 256, 0.5);
    EXPECT_EQ(one.RangeRect(32), (PixelRect{252, 0, 8}));
    EXPECT_EQ(twice.RangeRect(33 + 1), (PixelRect{16, 16, 16}));
    EXPECT_EQ(half.RangeRect(32), (PixelRect{126, 0, 4}));
    EXPECT_EQ(one.DomainRect(17, 33), (PixelRect{17, 33, 16}));
    EXPECT_EQ(twice.DomainRect(17, 33), (PixelRect{34, 66, 32}));
    EXPECT_EQ(half.DomainRect(17, 33), (PixelRect{8, 16, 8}));  // odd positions rounded down
    // The furthest position a 16-pixel domain can take here is (260 - 16, 256 - 16) = (244, 240),
    // so this one still counts as unmoved.
    EXPECT_FALSE(one.DomainMoved(244, 240));
    // A damaged position is shown where the decoder reads: moved inside.
    EXPECT_EQ(one.DomainRect(60000, 250), (PixelRect{244, 240, 16}));
    EXPECT_TRUE(one.DomainMoved(60000, 250));
    // The position is first held inside the picture and then scaled: (244, 240) halves to (122,
    // 120).
    EXPECT_EQ(half.DomainRect(60000, 60000), (PixelRect{122, 120, 8}));
    // Arrow keys: held at the grid's edges.
    EXPECT_EQ(one.Move(0, -1, -1), 0u);
    // One step right and one down from block 0 is a whole row of 33 plus 1.
    EXPECT_EQ(one.Move(0, 1, 1), 34u);
    EXPECT_EQ(one.Move(32, 1, 0), 32u);
    // Moving down from the last row keeps the block instead of running past the count.
    EXPECT_EQ(one.Move(one.count() - 1, 0, 1), one.count() - 1);
}

TEST(BlockPlacement, QuadtreeBlocksOfEverySideWhereTheDecoderPutsThem) {
    // An adaptive partition of a picture whose last tile column and row
    // overlap: every leaf's square at each size, the leaf under a point (the
    // later one where squares overlap), moves to neighbours, facts, and the
    // map error of each leaf.
    const int W = 112, H = 72;
    const auto picture = fixtures::NaturalPicture(W, H, 8).pixels;
    quadtree::Request request;
    // Only a pointer is handed over, so the picture must stay alive and unmoved while the request
    // is in use.
    request.picture = picture.data();
    request.width = W;
    request.height = H;
    request.tolerance = 5.0;
    quadtree::Control control;
    quadtree::Tiles tiles;
    ASSERT_EQ(quadtree::EncodeFast(control, request, tiles), 1);
    const quadtree::QuadtreeImage set = quadtree::Assemble(request, tiles);
    std::set<int> sides;
    for (const auto& leaf : set.leaves) sides.insert(leaf.side);
    // Guards the test itself: with fewer than three leaf sides, the variable-size cases below
    // would hardly be exercised.
    ASSERT_GE(sides.size(), 3u);
    for (const double factor : {1.0, 2.0, 0.5}) {
        const auto placement = workbench::BlockPlacement::ForQuadtree(set, factor);
        ASSERT_TRUE(placement.variable());
        ASSERT_EQ(placement.count(), set.leaves.size());
        // Decoding a picture made of each leaf's number shows where each one is.
        std::vector<int> owner(static_cast<std::size_t>(placement.pictureWidth()) * placement.pictureHeight(), -1);
        // Leaves are painted in index order, so where squares overlap the later number stays in
        // owner. That gives an independent answer to hold BlockAt against.
        for (std::size_t k = 0; k < placement.count(); ++k) {
            const workbench::PixelRect r = placement.RangeRect(k);
            EXPECT_EQ(r.side, static_cast<int>(set.leaves[k].side * factor));
            // The leaf's own coordinates are those of the picture at its actual size, so they can
            // be compared directly at factor 1 alone; the owner map covers the other sizes.
            if (factor == 1.0) {
                EXPECT_EQ(r.x, set.leaves[k].x);
                EXPECT_EQ(r.y, set.leaves[k].y);
            }
            for (int y = r.y; y < r.y + r.side; ++y)
                for (int x = r.x; x < r.x + r.side; ++x)
                    owner[static_cast<std::size_t>(y) * placement.pictureWidth() + x] = static_cast<int>(k);
            const auto facts = workbench::DescribeLeaf(placement, set, k);
            ASSERT_TRUE(facts);
            // A domain is twice as wide as its block at every factor, because both are scaled
            // alike.
            EXPECT_EQ(facts->domain.side, 2 * r.side);
            EXPECT_FALSE(facts->domainMoved);
        }
        for (int y = 0; y < placement.pictureHeight(); ++y)
            for (int x = 0; x < placement.pictureWidth(); ++x) {
                const int k = owner[static_cast<std::size_t>(y) * placement.pictureWidth() + x];
                // A remaining -1 would be a pixel that no leaf covers.
                ASSERT_GE(k, 0) << x << ", " << y;
                ASSERT_EQ(placement.BlockAt(x, y), static_cast<std::size_t>(k)) << x << ", " << y;
            }
        const std::size_t last = placement.count() - 1;
        // Which leaf lies to the right depends on the partition, so this asks just for a different
        // one. The two corner moves have a known answer: they stay where they are.
        EXPECT_NE(placement.Move(0, 1, 0), 0u);
        EXPECT_EQ(placement.Move(0, -1, -1), 0u);
        EXPECT_EQ(placement.Move(last, 1, 1), last);
    }
    // The map error is that of the leaf's map applied to the picture once,
    // pixel by pixel, in either map form, domains near the block and flat
    // leaves among them; one decoding pass applies the maps so, in order.
    quadtree::QuadtreeImage offsetForm = set;
    // The same leaves are now read without taking the domain's mean off first. The result is
    // another picture, which is fine here: the formula is tested, not the quality.
    offsetForm.meanMaps = false;
    int near = 0, flat = 0;
    for (const quadtree::QuadtreeImage* form : {&set, static_cast<const quadtree::QuadtreeImage*>(&offsetForm)}) {
        // The decoder's own pass, run in place on a copy of the picture, to be compared with the
        // pass worked out by hand in applied.
        std::vector<std::uint8_t> passed = picture;
        quadtree::DecodeIterations(*form, 1, passed.data(), W, H, 1.0);
        // Starts as the picture and is overwritten leaf by leaf, so a later leaf may read pixels
        // an earlier one has already changed.
        std::vector<std::uint8_t> applied = picture;
        for (std::size_t k = 0; k < form->leaves.size(); ++k) {
            const quadtree::Leaf& leaf = form->leaves[k];
            const int n = leaf.side;
            const int step = quadtree::DomainStep(0, n);
            // Counts leaves whose domain lies off the regular grid of this step, which are the
            // ones found near the block.
            near += leaf.domainX % step != 0 || leaf.domainY % step != 0;
            flat += leaf.scale == 0;
            // Slot 0 holds the leaf's map of the untouched picture, for the error; slot 1 its map
            // of the partly changed one, for the pass.
            std::vector<double> mapped[2];
            for (const std::vector<std::uint8_t>* from :
                 {&picture, static_cast<const std::vector<std::uint8_t>*>(&applied)}) {
                std::vector<std::uint8_t> shrunk(static_cast<std::size_t>(n) * n), turned(shrunk.size());
                Downsample(from->data(), W, 2 * n, leaf.domainX, leaf.domainY, shrunk.data());
                ApplyIsometry(shrunk.data(), turned.data(), n, leaf.isometry);
                double mean = 0.0;
                // The mean is taken before the isometry, which merely rearranges the pixels and so
                // leaves it unchanged.
                for (const auto v : shrunk) mean += v / static_cast<double>(n * n);
                // In the offset form nothing is taken off. For a flat leaf the scale of 0 cancels
                // the domain whatever the mean is.
                if (!form->meanMaps || leaf.scale == 0) mean = 0.0;
                auto& values = mapped[from == &picture ? 0 : 1];
                for (const auto v : turned)
                    values.push_back(leaf.scale * ScaleStep(5) * (v - mean) + leaf.offset * OffsetStep(7));
            }
            double error = 0.0;
            for (int r = 0; r < n; ++r)
                for (int c = 0; c < n; ++c) {
                    const std::size_t at = static_cast<std::size_t>(leaf.y + r) * W + leaf.x + c;
                    const double d = picture[at] - mapped[0][static_cast<std::size_t>(r) * n + c];
                    // The error adds up unrounded values; rounding and clamping to 0..255 apply
                    // just to the pixels written to applied.
                    error += d * d;
                    // Both maps are complete before the first pixel is written, so a domain that
                    // overlaps its own block is still read as it was before this leaf.
                    applied[at] = static_cast<std::uint8_t>(
                        std::clamp(RoundHalfAway(mapped[1][static_cast<std::size_t>(r) * n + c]), 0, 255));
                }
            // The tolerance is one unit plus a billionth of the error: for an error of 1,000,000
            // it is 1.001.
            EXPECT_NEAR(workbench::LeafMapError(picture.data(), *form, k), error, 1.0 + 1e-9 * error) << k;
        }
        int apart = 0;
        for (std::size_t p = 0; p < passed.size(); ++p) apart = std::max(apart, std::abs(passed[p] - applied[p]));
        // The largest difference at any pixel may be one grey level, which leaves room for
        // rounding done in another way.
        EXPECT_LE(apart, 1) << form->meanMaps;
    }
    // Without these two counts the loop could pass on a partition that had no off-grid domain or
    // no flat leaf. Both forms add to them, so each leaf is seen twice.
    EXPECT_GT(near, 0);
    EXPECT_GT(flat, 0);
}

TEST(BlockFacts, TheMapInWordsAndValues) {
    const CompressedImage set = CountingSet(256, 256);
    const BlockPlacement placement(256, 256, 2.0);
    // Block 33 is column 1, row 1 of 32 columns. Its square starts at (8, 8) and its domain at
    // (33, 66), and the placement doubles both.
    const auto facts = DescribeBlock(placement, *set.arrays, set.scaleStep, set.offsetStep, 33);
    ASSERT_TRUE(facts);
    EXPECT_EQ(facts->column, 1);
    EXPECT_EQ(facts->row, 1);
    EXPECT_EQ(facts->range, (PixelRect{16, 16, 16}));
    EXPECT_EQ(facts->domain, (PixelRect{66, 132, 32}));
    EXPECT_EQ(facts->isometry, 1);
    EXPECT_STREQ(IsometryWords(facts->isometry), "rotated 90° clockwise");
    EXPECT_EQ(facts->scaleIndex, 33 % 7 - 3);
    EXPECT_DOUBLE_EQ(facts->scale, (33 % 7 - 3) / 15.0);
    EXPECT_EQ(facts->offsetIndex, 33);
    // Offset index 33 times a step of 2.
    EXPECT_DOUBLE_EQ(facts->offset, 66.0);
    // 32 x 32 blocks are numbered 0 to 1023, so 1024 is the first one outside the grid.
    EXPECT_FALSE(DescribeBlock(placement, *set.arrays, set.scaleStep, set.offsetStep, 1024));
    // Arrays shorter than the grid (a damaged document) are never read past.
    TransformArrays shorter(10);
    // Index 10 is inside the grid but one past the ten entries, so the array's own size has to be
    // checked as well.
    EXPECT_FALSE(DescribeBlock(placement, shorter, set.scaleStep, set.offsetStep, 10));
    std::set<std::string> words;
    for (int i = 0; i < 8; ++i) words.insert(IsometryWords(i));
    // The set drops repeated texts, so eight entries mean that no two isometries share their
    // words.
    EXPECT_EQ(words.size(), 8u);
    EXPECT_STREQ(IsometryWords(0), "identity");
    EXPECT_STREQ(IsometryWords(5), "mirrored left to right");
    // 13 is 8 + 5: an index beyond 7 is taken modulo 8 rather than read past the texts.
    EXPECT_STREQ(IsometryWords(13), IsometryWords(5));
}

// Recomputes each block's error from its stored map and asks for exact equality, so a change to
// rounding in either the encoder or MapError shows here.
TEST(PictureError, MapErrorIsWhatTheEncoderStored) {
    const Encoded e = Encode(72, 64);
    for (std::size_t k = 0; k < e.set.blockCount(); ++k)
        ASSERT_EQ(MapError(e.picture.pixels.data(), 72, 64, *e.set.arrays, e.set.scaleStep, e.set.offsetStep, k),
                  e.bestError[k])
            << "block " << k;
}

TEST(PictureError, WholeBlockAndPixelFigures) {
    // 32 x 16 pixels make 4 columns and 2 rows of blocks. The two altered pixels give squares of
    // 100 and 9, 109 in all.
    RasterImage a, b;
    a.Allocate(32, 16, 100);
    b.Allocate(32, 16, 100);
    b.pixels[0] = 110;           // block 0, 10 off
    b.pixels[32 * 1 + 31] = 97;  // block 3 (last column), 3 off
    EXPECT_EQ(SumSquaredDifference(a.pixels.data(), b.pixels.data(), a.pixels.size()), 109u);
    EXPECT_DOUBLE_EQ(MeanSquaredError(a.pixels.data(), b.pixels.data(), 512), 109.0 / 512);
    EXPECT_TRUE(std::isinf(Psnr(0)));
    // 65.025 is 255 * 255 / 1000, so the ratio is 1000 and 10 * log10(1000) = 30 dB.
    EXPECT_NEAR(Psnr(65.025), 30.0, 1e-9);
    const std::vector<double> blocks = BlockErrors(BlockPlacement(32, 16, 1.0), b.pixels.data(), a.pixels.data());
    ASSERT_EQ(blocks.size(), 8u);
    EXPECT_DOUBLE_EQ(blocks[0], 100.0 / 64);
    // Each block's figure is the mean over its own 64 pixels, not a share of the whole picture's
    // error.
    EXPECT_DOUBLE_EQ(blocks[3], 9.0 / 64);
    EXPECT_DOUBLE_EQ(blocks[4], 0.0);
    RasterImage difference;
    DifferencePicture(b, a, 8, difference);
    EXPECT_EQ(difference.pixels[0], 80);
    // Pixel 63 is the last of the second row, where 3 * 8 = 24; the sign of the difference is
    // dropped.
    EXPECT_EQ(difference.pixels[63], 24);
    EXPECT_EQ(difference.pixels[1], 0);
    DifferencePicture(b, a, 64, difference);
    EXPECT_EQ(difference.pixels[0], 255);  // held at white
    // 99% of the differences are 0: the largest magnification.
    EXPECT_EQ(ChooseMagnification(b, a), 64);
    RasterImage noisy = a;
    for (std::size_t i = 0; i < noisy.pixels.size(); i += 2) noisy.pixels[i] = 120;  // half of them 20 off
    // 20 * 8 = 160 still fits below white, while 20 * 16 = 320 would not.
    EXPECT_EQ(ChooseMagnification(noisy, a), 8);
    EXPECT_EQ(ChooseMagnification(a, a), 64);
}

TEST(ReferencePicture, BroughtToTheOutputSizeOrRefused) {
    RasterImage reference;
    reference.Allocate(256, 258, 0);
    for (std::size_t i = 0; i < reference.pixels.size(); ++i) reference.pixels[i] = static_cast<std::uint8_t>(i * 7);
    const auto at = [&](int x, int y) { return reference.pixels[static_cast<std::size_t>(y) * 256 + x]; };

    const FittedReference same = FitReference(reference, "a.bmp", 256, 258, 1.0);
    ASSERT_TRUE(same.picture);
    EXPECT_EQ(same.picture->pixels, reference.pixels);

    const FittedReference doubled = FitReference(reference, "a.bmp", 256, 258, 2.0);
    ASSERT_TRUE(doubled.picture);
    EXPECT_EQ(doubled.picture->width, 512);
    // At double size each pixel becomes a 2 x 2 square, so column 511, row 513 comes from column
    // 255, row 256.
    EXPECT_EQ(doubled.picture->pixels[513 * 512 + 511], at(255, 256));

    const FittedReference halved = FitReference(reference, "a.bmp", 256, 258, 0.5);
    ASSERT_TRUE(halved.picture);
    EXPECT_EQ(halved.picture->width, 128);
    EXPECT_EQ(halved.picture->height, 129);
    // At half size each pixel is the mean of a 2 x 2 square, rounded down. Here the four values
    // are 242, 249, 242 and 249; their sum 982 / 4 gives 245, not 246.
    EXPECT_EQ(halved.picture->pixels[129 * 128 - 1], (at(254, 256) + at(255, 256) + at(254, 257) + at(255, 257)) / 4);

    // A picture of the output's own size is taken as it stands.
    RasterImage big;
    big.Allocate(512, 516, 9);
    const FittedReference asItStands = FitReference(big, "big.bmp", 256, 258, 2.0);
    ASSERT_TRUE(asItStands.picture);
    EXPECT_EQ(asItStands.picture->pixels, big.pixels);

    // The same picture fitted above because the output was 512 x 516; at factor 1 the output is
    // 256 x 258 and it matches neither size.
    const FittedReference refused = FitReference(big, "big.bmp", 256, 258, 1.0);
    EXPECT_FALSE(refused.picture);
    EXPECT_EQ(refused.refusal,
              "The reference picture big.bmp is 512 x 516 pixels, but the compressed picture is "
              "256 x 258 pixels.");
}

TEST(ReferencePicture, OfferedBesideTheCompressedFile) {
    const std::set<std::string> files{"/d/lena.tsi", "/d/lena.tif", "/d/lena.bmp", "/d/my.photo.png", "/e.x/f"};
    // Stands in for the file system, so the test touches no disk.
    const auto exists = [&](const std::string& p) { return files.count(p) != 0; };
    // lena.tif is there too, so this also fixes which extension is preferred.
    EXPECT_EQ(ReferenceBeside("/d/lena.tsi", exists), "/d/lena.bmp");
    // Only the part after the last '.' is replaced; the one inside the name stays.
    EXPECT_EQ(ReferenceBeside("/d/my.photo.tsi", exists), "/d/my.photo.png");
    EXPECT_EQ(ReferenceBeside("/d/other.tsi", exists), std::nullopt);
    EXPECT_EQ(ReferenceBeside("/e.x/f", exists), std::nullopt);  // a '.' in a folder is no extension
}

TEST(ColourScale, FromZeroToTheLargestError) {
    // The NAN must not take part in the maximum, as it would spoil comparisons.
    const ColourScale scale = ColourScale::ForValues({0.0, 4.0, 100.0, NAN});
    EXPECT_DOUBLE_EQ(scale.maximum(), 100.0);
    EXPECT_DOUBLE_EQ(scale.Fraction(0), 0.0);
    // The fraction follows the square root: sqrt(25 / 100) = 0.5, which gives small errors more of
    // the ramp.
    EXPECT_DOUBLE_EQ(scale.Fraction(25), 0.5);
    EXPECT_DOUBLE_EQ(scale.Fraction(100), 1.0);
    EXPECT_DOUBLE_EQ(scale.Fraction(1e9), 1.0);
    EXPECT_DOUBLE_EQ(scale.Fraction(NAN), 0.0);
    // The ticks sit at even quarters of the ramp, so their values are squares: 100 * (1/4)^2 =
    // 6.25 and 100 * (3/4)^2 = 56.25.
    EXPECT_EQ(scale.Ticks(), (std::vector<double>{0, 6.25, 25, 56.25, 100}));
    EXPECT_EQ(RampColour(0), (Rgb{0, 0, 4}));
    EXPECT_EQ(RampColour(1), (Rgb{252, 255, 164}));
    EXPECT_EQ(RampColour(-3), RampColour(0));
    // Lighter all the way along, so the legend reads one way.
    int lastLight = -1;
    for (int i = 0; i <= 100; ++i) {
        const Rgb c = RampColour(i / 100.0);
        // The usual luma weights in thousandths, kept as integers so that the strict comparison
        // has no rounding.
        const int light = 299 * c.r + 587 * c.g + 114 * c.b;
        EXPECT_GT(light, lastLight) << i;
        lastLight = light;
    }
    // A largest error of 0 is replaced by 1, so there is still a range to divide by.
    EXPECT_DOUBLE_EQ(ColourScale(0).maximum(), 1.0);
}

TEST(ConvergenceTrace, FiguresFromTheWindowAndFromItsOwnDecoding) {
    const Encoded e = Encode(64, 64);
    for (const double factor : {1.0, 2.0}) {
        SCOPED_TRACE(factor);
        const int w = static_cast<int>(64 * factor);
        const std::size_t n = static_cast<std::size_t>(w) * w;
        std::vector<std::uint8_t> start(n, 0);
        for (std::size_t i = 0; i < n; ++i) start[i] = static_cast<std::uint8_t>(i % 251);
        // The iterates as the window makes them, pass by pass.
        std::vector<std::vector<std::uint8_t>> iterates{start};
        Decoder decoder(e.set, factor);
        for (int i = 1; i <= 8; ++i) {
            // Each pass works in place on a copy of the iterate before, so iterates[i] is the
            // picture after i passes.
            iterates.push_back(iterates.back());
            decoder.Run(1, iterates.back().data());
        }
        const FittedReference reference = FitReference(e.picture, "p.bmp", 64, 64, factor);
        ASSERT_TRUE(reference.picture);

        ConvergenceTrace stepped(e.set, factor, start);
        stepped.SetReference(reference.picture->pixels);
        for (int i = 0; i <= 5; ++i) stepped.Observe(i, iterates[i].data());
        EXPECT_TRUE(stepped.Complete(5));
        // Iterate 6 has been neither observed nor decoded by the trace yet.
        EXPECT_FALSE(stepped.Complete(6));
        for (int i = 0; i <= 5; ++i) {
            EXPECT_DOUBLE_EQ(*stepped.Figures(i).referenceMse,
                             MeanSquaredError(iterates[i].data(), reference.picture->pixels.data(), n));
            if (i > 0) {
                EXPECT_DOUBLE_EQ(*stepped.Figures(i).changeMse,
                                 MeanSquaredError(iterates[i - 1].data(), iterates[i].data(), n));
            }
        }
        // The start has no picture before it to differ from.
        EXPECT_FALSE(stepped.Figures(0).changeMse);
        // Run ahead to 8 and back: the window's picture is not needed.
        int steps = 0;
        while (stepped.StepAhead(8)) ASSERT_LT(++steps, 100);
        EXPECT_TRUE(stepped.Complete(8));
        // These iterates were not passed to Observe, so their figures come from the trace's own
        // passes and must match the window's.
        for (int i = 6; i <= 8; ++i)
            EXPECT_DOUBLE_EQ(*stepped.Figures(i).changeMse,
                             MeanSquaredError(iterates[i - 1].data(), iterates[i].data(), n));

        // A plot opened at iteration 4 with the reference chosen afterwards:
        // everything before comes from the trace's own decoding.
        ConvergenceTrace late(e.set, factor, start);
        late.Observe(4, iterates[4].data());
        late.SetReference(reference.picture->pixels);
        // The figure is there before any StepAhead, although the reference came after the picture
        // was observed.
        EXPECT_TRUE(late.Figures(4).referenceMse);
        steps = 0;
        while (late.StepAhead(4)) ASSERT_LT(++steps, 100);
        for (int i = 0; i <= 8; ++i) {
            // The trace was asked to run to 4 and no further, so later iterates have no figure.
            if (i > 4) {
                EXPECT_FALSE(late.Figures(i).referenceMse) << i;
                continue;
            }
            // Compared exactly, as optionals: the same passes from the same start give the same
            // pixels, and at iteration 0 both changes must be empty.
            EXPECT_EQ(late.Figures(i).referenceMse, stepped.Figures(i).referenceMse) << i;
            EXPECT_EQ(late.Figures(i).changeMse, stepped.Figures(i).changeMse) << i;
        }
        late.ClearReference();
        EXPECT_FALSE(late.Figures(2).referenceMse);
        // Without a reference the changes alone make the trace complete, and clearing it leaves
        // those in place.
        EXPECT_TRUE(late.Complete(4));
    }
}

TEST(SearchSnapshot, CopiesTakenWhileTheSearchThreadsRunAgreeWithThemselves) {
    // Every copy is made where no thread writes: each block's map and best
    // error in it belong together, however the threads were placed. Large
    // enough that the search lasts while this thread asks for copies and
    // meets at a dozen group ends.
    const int W = 256, H = 192;
    const RasterImage picture = fixtures::NaturalPicture(W, H);
    TransformArrays arrays(BlockCount(W, H));
    std::vector<std::uint32_t> best(arrays.size());
    EncoderControl control;
    control.threads = 3;
    SearchSnapshot snapshot;
    // Set before the worker starts, so that the search threads find it from the beginning.
    control.snapshot = &snapshot;
    EncodingTask task;
    // The task holds plain pointers to the picture, the arrays and the errors, which are declared
    // before the worker and so outlive it.
    task.picture = picture.pixels.data();
    task.width = W;
    task.height = H;
    task.arrays = &arrays;
    task.bestError = best.data();
    task.method = Method::Classical;
    EncoderThread worker(control);
    ASSERT_TRUE(worker.Start(task));
    unsigned serial = 0;
    int copies = 0;
    // Starts with no entries; taking a copy has to give it the full size, which is checked below.
    TransformArrays copy(0);
    std::vector<std::uint32_t> copyBest;
    while (worker.Alive() || snapshot.wanted()) {
        snapshot.Request();
        if (!snapshot.TakeIfNewer(serial, copy, copyBest)) {
            // With the worker gone and nothing newer to take, no further copy can come. While it
            // lives, the loop simply asks again.
            if (!worker.Alive()) break;
            continue;
        }
        ++copies;
        ASSERT_EQ(copy.size(), arrays.size());
        for (std::size_t k = 0; k < copy.size(); ++k) {
            // A block still at the initial error has no match yet, so its map has nothing to agree
            // with.
            if (copyBest[k] >= encoder::kInitialBestError) continue;
            // Recomputes the error from the copied map. A map copied at one moment with an error
            // from another would not match.
            ASSERT_EQ(MapError(picture.pixels.data(), W, H, copy, ScaleStep(5), OffsetStep(7), k), copyBest[k])
                << "block " << k << " of copy " << copies;
        }
    }
    EXPECT_TRUE(worker.Join());
    // Without a single copy the loop would have checked nothing.
    EXPECT_GT(copies, 0);
    snapshot.Clear();
    EXPECT_FALSE(snapshot.TakeIfNewer(serial, copy, copyBest));
}
