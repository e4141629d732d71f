// The quadtree file: what is written is read back as it was, the coding
// earns its keep, and damaged files are named as damaged with the reason.

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "codec/quadtree/QuadtreeEncoder.h"
#include "files/QuadtreeFile.h"
#include "files/RangeCoder.h"
#include "platform/File.h"
#include "support/Fixtures.h"

namespace {

// The request holds a bare pointer to the pixels, so they are kept in a static vector that
// outlives the call. The next call replaces them: one picture is alive at a time. The returned set
// has its search, its finishing and its error already checked against each other.
quadtree::QuadtreeImage Encoded(int W, int H, double tolerance, int cb = 5, int bb = 7, int step = 0) {
    static std::vector<std::uint8_t> keep;
    keep = fixtures::NaturalPicture(W, H, 7).pixels;
    quadtree::Request request;
    request.picture = keep.data();
    request.width = static_cast<std::uint16_t>(W);
    request.height = static_cast<std::uint16_t>(H);
    request.tolerance = tolerance;
    request.contrastBits = cb;
    request.brightnessBits = bb;
    request.domainStep = step;
    quadtree::Control control;
    quadtree::Tiles tiles;
    EXPECT_EQ(quadtree::EncodeFast(control, request, tiles), 1);
    quadtree::QuadtreeImage image = quadtree::FinishedSet(request, tiles);
    // 70000 is past 65535, so a field of 16 bits would bring it back as 70000 - 65536 = 4464.
    image.encodingSeconds = 70000;
    // Compared exactly, with no allowance for rounding: the finished set has to carry the very
    // number that the search left in its control.
    EXPECT_EQ(image.meanSquaredError, control.meanSquaredError.load());
    return image;
}

// The set without its restoration filter, as version 3 holds it.
quadtree::QuadtreeImage Unfiltered(quadtree::QuadtreeImage image) {
    image.filter = {};
    return image;
}

// The same leaves read in the offset form, as versions 1 and 2 hold them.
quadtree::QuadtreeImage OffsetForm(quadtree::QuadtreeImage image) {
    // Just the flags change. The numbers in the leaves are not converted, so the result is a valid
    // set for the coder but no longer a likeness of the picture.
    image.meanMaps = false;
    image.filter = {};
    return image;
}

// The set in the offset form with every domain off the lattice (in a near
// window, which version 1 cannot hold) moved to the lattice's first point.
quadtree::QuadtreeImage LatticeOnly(quadtree::QuadtreeImage image) {
    image.meanMaps = false;
    image.filter = {};
    for (quadtree::Leaf& leaf : image.leaves) {
        // The lattice is not the same for all leaves: its spacing comes from the set's step and
        // the side of the leaf, so it is asked for leaf by leaf.
        const int step = quadtree::DomainStep(image.domainStep, leaf.side);
        // One coordinate off the lattice moves both. With a step of 4, a domain at (8, 6) goes to
        // (0, 0) because 6 % 4 is 2. Zero is a multiple of any step, and a domain at the corner
        // stays inside the picture.
        if (leaf.domainX % step != 0 || leaf.domainY % step != 0) leaf.domainX = leaf.domainY = 0;
    }
    return image;
}

// Reads from the first byte of an in-memory file. The image is the caller's, so a test can also
// see what a refused read did to it.
QuadtreeReadResult Read(const std::vector<std::uint8_t>& bytes, quadtree::QuadtreeImage& image) {
    platform::MemoryFile file(bytes);
    return ReadQuadtree(image, file);
}

TEST(QuadtreeFile, WrittenSetsReadBackAsTheyWere) {
    // The sizes take in the smallest picture the format allows, 64 x 64, and sides that are no
    // multiple of a tile, 97 x 67. A step of 0 leaves the choice to the encoder; 3 and 1 set it
    // outright. The 256 wide picture is the one that reaches the size comparisons at the end of
    // the loop.
    for (const auto& [W, H, tolerance, cb, bb, step] :
         std::vector<std::tuple<int, int, double, int, int, int>>{{128, 96, 4.0, 5, 7, 0},
                                                                  {97, 67, 1.0, 6, 8, 0},
                                                                  {64, 64, 30.0, 5, 8, 3},
                                                                  {160, 70, 8.0, 6, 7, 1},
                                                                  {256, 192, 3.0, 5, 7, 0}}) {
        const quadtree::QuadtreeImage image = Encoded(W, H, tolerance, cb, bb, step);
        // Versions 1 and 2, the older codings of the offset form, are still
        // read; no version holds the other form's sets.
        const quadtree::QuadtreeImage older = LatticeOnly(image);
        const quadtree::QuadtreeImage offsetForm = OffsetForm(image);
        // Asks whether LatticeOnly had to move a leaf. If it moved none, the offset form already
        // fits version 1 and no refusal is to be expected.
        if (!(OffsetForm(older) == offsetForm)) {
            EXPECT_THROW(QuadtreeFileBytes(offsetForm, 1), std::invalid_argument) << "version 1, near";
        }
        EXPECT_THROW(QuadtreeFileBytes(image, 2), std::invalid_argument) << "version 2, mean form";
        EXPECT_THROW(QuadtreeFileBytes(offsetForm, 3), std::invalid_argument) << "version 3, offset form";
        // Without a version argument the writer chooses from the set itself, and for the offset
        // form it takes 2. Byte 4 of the file is the version.
        EXPECT_EQ(QuadtreeFileBytes(offsetForm)[4], 2);
        // Only version 4 holds the restoration filter.
        if (image.filter.on()) {
            EXPECT_THROW(QuadtreeFileBytes(image, 3), std::invalid_argument) << "version 3, filtered";
        }
        const quadtree::QuadtreeImage unfiltered = Unfiltered(image);
        // Each version is given the set in the form it can hold, so the read must give back that
        // set and not the encoder's original one.
        for (const int version : {1, 2, 3, kQuadtreeFileVersion}) {
            const quadtree::QuadtreeImage& set = version == 1   ? older
                                                 : version == 2 ? offsetForm
                                                 : version == 3 ? unfiltered
                                                                : image;
            const std::vector<std::uint8_t> bytes = QuadtreeFileBytes(set, version);
            EXPECT_EQ(bytes[4], version);
            // A fresh image for each version, so what compares equal below came out of the file
            // and not from an earlier round.
            quadtree::QuadtreeImage back;
            const QuadtreeReadResult result = Read(bytes, back);
            // An assertion that ends the test here, since after a refused read the comparison
            // below would say nothing more.
            ASSERT_EQ(result.outcome, QuadtreeReadResult::Outcome::Read) << result.problem;
            EXPECT_TRUE(back == set) << W << "x" << H << " version " << version;
            // The coding is worth having against fixed-width fields, once its
            // probabilities have something to learn from.
            if (image.leaves.size() > 50) {
                // The yardstick is the encoder's own set for all four versions, though versions 1
                // to 3 write an altered copy of it.
                EXPECT_LT(bytes.size(), QuadtreeFixedWidthBytes(image)) << W << "x" << H;
            }
        }
        // Version 2's contexts beat version 1's on a picture of some size,
        // and version 3's predicted means beat version 2's offsets; there
        // the encoder finds a restoration filter that pays.
        if (W >= 256) {
            // Makes sure the picture gives the adaptive coding enough leaves to learn from; on a
            // handful of them the size comparisons below could go either way.
            EXPECT_GT(image.leaves.size(), 400u);
            // Both sides write the same lattice-bound set, the one form version 1 accepts, so the
            // difference in size comes from the coding alone.
            EXPECT_LT(QuadtreeFileBytes(older, 2).size(), QuadtreeFileBytes(older, 1).size()) << W << "x" << H;
            // Here the same leaves are written in the two forms. Neither side has a filter, so the
            // bytes of one do not blur the comparison.
            EXPECT_LT(QuadtreeFileBytes(unfiltered).size(), QuadtreeFileBytes(offsetForm).size()) << W << "x" << H;
            EXPECT_TRUE(image.filter.linear) << W << "x" << H;
            EXPECT_GT(image.filter.edgeStrength, 0) << W << "x" << H;
        }
    }
}

TEST(QuadtreeFile, TheRangeCoderGivesBackEveryDecision) {
    // Skewed and even decisions, long runs and trees, with carries.
    std::mt19937 random(3);
    std::vector<int> bits;
    std::vector<std::uint32_t> values;
    for (int i = 0; i < 20000; ++i) {
        // In each thousand, the first 900 decisions are 1 about once in 50, and the last 100 are
        // even. The probabilities therefore settle far to one side and are then proved wrong,
        // again and again.
        bits.push_back(i % 1000 < 900 ? (random() % 50 == 0) : static_cast<int>(random() % 2));
        // One value in seven spans 0 to 255 and the rest 0 to 4, so a few paths of the tree become
        // very likely while the others stay in use.
        values.push_back(static_cast<std::uint32_t>(random() % (i % 7 == 0 ? 256 : 5)));
    }
    // Two adaptive probabilities take turns by the parity of the index. They change as they code,
    // so the decoder needs its own pair, started even and used in the same order.
    rangecoder::Probability p[2] = {rangecoder::kEven, rangecoder::kEven};
    // A value of 8 bits passes through 1 + 2 + 4 + ... + 128 = 255 possible decision points, which
    // 256 entries have room for.
    std::vector<rangecoder::Probability> tree(256, rangecoder::kEven);
    rangecoder::Encoder encoder;
    for (std::size_t i = 0; i < bits.size(); ++i) {
        // Single decisions and trees alternate in one stream, so the decoding loop has to ask for
        // them in just this order.
        encoder.Bit(p[i % 2], bits[i]);
        rangecoder::Tree(encoder, tree.data(), 8, values[i]);
    }
    const std::vector<std::uint8_t> stream = encoder.Finish();
    rangecoder::Probability q[2] = {rangecoder::kEven, rangecoder::kEven};
    std::vector<rangecoder::Probability> tree2(256, rangecoder::kEven);
    rangecoder::Decoder decoder(stream.data(), stream.size());
    for (std::size_t i = 0; i < bits.size(); ++i) {
        // The 0 stands in the place where the encoder takes the decision, and the decoded one is
        // what comes back. A wrong decision puts all that follow out of step, so the first one
        // ends the test.
        ASSERT_EQ(decoder.Bit(q[i % 2], 0), bits[i]) << i;
        ASSERT_EQ(rangecoder::Tree(decoder, tree2.data(), 8, 0), values[i]) << i;
    }
    // The stream from Finish is complete: decoding the last decision took no bytes from beyond its
    // end.
    EXPECT_EQ(decoder.overrun(), 0u);
}

TEST(QuadtreeFile, DamagedFilesAreNamedAsDamaged) {
    const quadtree::QuadtreeImage image = Encoded(128, 96, 4.0);
    // The cases on the filter byte and on version 3 need a file that really carries a filter, so a
    // set without one ends the test here.
    ASSERT_TRUE(image.filter.linear);
    const std::vector<std::uint8_t> good = QuadtreeFileBytes(image);
    // Hands each case a changed copy; the good bytes stay whole for the cases after it.
    const auto with = [&](auto change) {
        std::vector<std::uint8_t> bytes = good;
        change(bytes);
        return bytes;
    };
    // Writes the low byte first, as the header's counts are stored. 60000 is 0xEA60 and becomes 60
    // EA 00 00.
    const auto setU32 = [](std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    };
    const std::uint32_t leaves = static_cast<std::uint32_t>(image.leaves.size());
    // The problem is a piece of the expected message, enough to tell which check refused the file.
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        const char* problem;
    };
    // The offsets follow the header: version at 4, bit counts at 5, width at 6, height at 8,
    // domain step at 10, largest side at 11, filter byte at 13, leaf count at 20, body length at
    // 24. The body starts at 28. A change to the layout has to be followed here.
    const std::vector<Case> cases = {
        {"cut in the header", std::vector<std::uint8_t>(good.begin(), good.begin() + 12), "ends inside its header"},
        {"version 5", with([](auto& b) { b[4] = 5; }), "version 5"},
        {"version 0", with([](auto& b) { b[4] = 0; }), "version 0"},
        {"contrast bits 7", with([](auto& b) { b[5] = 0x02; }), "bit counts"},
        {"brightness bits 9", with([](auto& b) { b[5] = 0x20; }), "bit counts"},
        {"width 63", with([](auto& b) { b[6] = 63, b[7] = 0; }), "below 64 x 64"},
        {"domain step 65", with([](auto& b) { b[10] = 65; }), "domain step"},
        {"largest side 64", with([](auto& b) { b[11] = 64; }), "block sides"},
        {"filter byte 2", with([](auto& b) { b[13] = 2; }), "filter byte"},
        {"version 3 with a filter", with([](auto& b) { b[4] = 3; }), "block sides"},
        {"cut in the body", std::vector<std::uint8_t>(good.begin(), good.end() - 1), "shorter than its header"},
        {"a byte after the end", with([](auto& b) { b.push_back(0); }), "bytes after its end"},
        {"body length past 4 GB", with([&](auto& b) { setU32(b, 24, 0xffffffffu); }), "shorter than its header"},
        {"no leaves", with([&](auto& b) { setU32(b, 20, 0); }), "leaf count"},
        {"a leaf count no body holds", with([&](auto& b) {
             // The picture is enlarged first so that 60000 leaves are within what its size allows.
             // The refusal then has to come from the length of the body.
             b[6] = 0, b[7] = 4, b[8] = 0, b[9] = 4;  // 1024 x 1024: up to 65536 leaves
             setU32(b, 20, 60000);
         }),
         "leaf count"},
        {"one leaf more", with([&](auto& b) { setU32(b, 20, leaves + 1); }), "fewer leaves"},
        {"one leaf fewer", with([&](auto& b) { setU32(b, 20, leaves - 1); }), "more leaves"},
        {"a body not starting as one", with([](auto& b) { b[28] = 1; }), "does not start"},
    };
    for (const Case& c : cases) {
        // Starts from a full set with an odd width, so a reader that wrote into the caller's image
        // before it was sure of the file would be caught.
        quadtree::QuadtreeImage read = image;
        read.width = 1234;  // left as it was
        const QuadtreeReadResult result = Read(c.bytes, read);
        EXPECT_EQ(result.outcome, QuadtreeReadResult::Outcome::Damaged) << c.name;
        // Being refused is not enough: the reason must be the case's own, or another check could
        // have stepped in ahead of the one under test.
        EXPECT_NE(result.problem.find(c.problem), std::string::npos) << c.name << ": " << result.problem;
        EXPECT_EQ(read.width, 1234) << c.name;
    }
    // Any body at all, of any version, is read within the picture or named
    // as damaged.
    std::mt19937 random(9);
    const std::vector<std::uint8_t> versions[4] = {QuadtreeFileBytes(LatticeOnly(image), 1),
                                                   QuadtreeFileBytes(OffsetForm(image), 2),
                                                   QuadtreeFileBytes(Unfiltered(image), 3), good};
    for (int trial = 0; trial < 1200; ++trial) {
        std::vector<std::uint8_t> bytes = versions[trial % 4];
        // The same remainder picks the version and the number of changes: version 1 files get one
        // changed byte, version 4 files four. Positions run from 29 to the last byte, sparing the
        // header and the body's first byte, whose checks are covered above. The mask is 1 to 255,
        // so a single change always alters its byte.
        for (int flips = 0; flips < 1 + trial % 4; ++flips)
            bytes[28 + 1 + random() % (bytes.size() - 29)] ^= static_cast<std::uint8_t>(1 + random() % 255);
        quadtree::QuadtreeImage read;
        const QuadtreeReadResult result = Read(bytes, read);
        // A changed body can still decode to a well-formed set, so both outcomes are accepted.
        // What is not accepted is a leaf that would read outside the picture.
        if (result.outcome != QuadtreeReadResult::Outcome::Read) {
            EXPECT_EQ(result.outcome, QuadtreeReadResult::Outcome::Damaged);
            continue;
        }
        for (const quadtree::Leaf& leaf : read.leaves) {
            // A domain has twice the side of its leaf. In a picture 128 wide, a leaf of side 16
            // may have its domain at 96, as 96 + 32 = 128, but no further right.
            EXPECT_LE(leaf.domainX + 2 * leaf.side, read.width);
            EXPECT_LE(leaf.domainY + 2 * leaf.side, read.height);
        }
    }
    // Another signature is not ours, and the file is back at its start.
    platform::MemoryFile other(std::vector<std::uint8_t>{'F', 'R', 'C', 0, 1, 2, 3, 4});
    quadtree::QuadtreeImage read;
    // Kept apart from Damaged, so that a caller can go on to try another format, which the rewound
    // position makes possible.
    EXPECT_EQ(ReadQuadtree(read, other).outcome, QuadtreeReadResult::Outcome::NotThisKind);
    EXPECT_EQ(other.Position(), 0u);
}

TEST(QuadtreeFile, SetsNoFileCanHoldAreRefusedByTheWriter) {
    quadtree::QuadtreeImage image = Encoded(64, 64, 4.0);
    quadtree::QuadtreeImage small = image;
    // The leaves are still those of the 64 wide picture; the side of 40 is below the smallest the
    // format takes.
    small.width = 40;
    EXPECT_THROW(QuadtreeFileBytes(small), std::invalid_argument);
    quadtree::QuadtreeImage missing = image;
    // One leaf short, the set no longer covers its picture, and the file would be one the reader
    // itself refuses.
    missing.leaves.pop_back();
    EXPECT_THROW(QuadtreeFileBytes(missing), std::invalid_argument);
}

}  // namespace
