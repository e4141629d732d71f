// The quadtree encoded in parts by rows of tiles: each part's tiles as the
// whole search finds them, the merged parts the file one whole encoding
// writes, and the merge refusing parts that do not belong together.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <limits>

#include "codec/quadtree/QuadtreeEncoder.h"
#include "files/EncodingPart.h"
#include "files/QuadtreeFile.h"
#include "files/QuadtreePart.h"
#include "files/RasterImage.h"
#include "support/Fixtures.h"

namespace {

// The request points into the vector, which therefore has to outlive it. Fields not set here keep
// their defaults, the tile rows among them, and so it asks for the whole picture.
quadtree::Request RequestOf(const std::vector<std::uint8_t>& picture, int W, int H) {
    quadtree::Request request;
    request.picture = picture.data();
    request.width = static_cast<std::uint16_t>(W);
    request.height = static_cast<std::uint16_t>(H);
    request.tolerance = 5.0;
    return request;
}

// Runs the chosen search on three threads, so the comparisons below also show that the result does
// not hang on how the threads share the work. A return of 1 is a finished search.
int EncodeTiles(bool fast, const quadtree::Request& request, quadtree::Tiles& tiles, quadtree::Control& control) {
    control.threads = 3;
    return fast ? quadtree::EncodeFast(control, request, tiles) : quadtree::EncodeReference(control, request, tiles);
}

// The whole encoding's set, seconds 0.
quadtree::QuadtreeImage Whole(const quadtree::Request& request) {
    quadtree::Control control;
    quadtree::Tiles tiles;
    EXPECT_EQ(EncodeTiles(true, request, tiles, control), 1);
    quadtree::QuadtreeImage set = quadtree::FinishedSet(request, tiles);
    EXPECT_EQ(set.meanSquaredError, control.meanSquaredError.load());
    return set;
}

// Goes the whole way of one part: settings from the whole request, a request narrowed to the
// part's rows, the search, the file. The index counts from 0, while names and messages count from
// 1. The seconds are 0, so that merged parts can equal a whole encoding exactly.
std::vector<std::uint8_t> PartBytes(const quadtree::Request& base, int index, int count) {
    const QuadtreePartSettings settings = MakeQuadtreePartSettings(base);
    const quadtree::Request request = QuadtreePartRequest(settings, base.picture, index, count);
    quadtree::Control control;
    quadtree::Tiles tiles;
    EXPECT_EQ(EncodeTiles(true, request, tiles, control), 1);
    return QuadtreePartFileBytes(MakeQuadtreePart(settings, index, count, base.picture, tiles, 0));
}

// The bytes with their last four, the check sum, made good again.
std::vector<std::uint8_t> Resealed(std::vector<std::uint8_t> bytes) {
    // Lets a test change a byte and still pass the check sum, so that the checks behind it are
    // reached. The sum covers all bytes before it and is stored low byte first. At least four
    // bytes must be given.
    bytes.resize(bytes.size() - 4);
    const std::uint32_t crc = PictureCrc(bytes.data(), bytes.size());
    for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<std::uint8_t>(crc >> (8 * i)));
    return bytes;
}

}  // namespace

TEST(QuadtreePart, RowsSearchedApartAreTheWholeSearchsRows) {
    // 100 x 140: 4 x 5 tiles, the last column and row overlapping.
    const int W = 100, H = 140;
    const std::vector<std::uint8_t> picture = fixtures::NaturalPicture(W, H, 3).pixels;
    const quadtree::TileGrid grid(W, H);
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "fast" : "reference");
        quadtree::Request request = RequestOf(picture, W, H);
        quadtree::Control control;
        quadtree::Tiles whole;
        ASSERT_EQ(EncodeTiles(fast, request, whole, control), 1);
        // The first row alone, two rows from the middle, the overlapping last row alone, and the
        // whole grid. The end is not included: {1, 3} asks for rows 1 and 2.
        for (const RowSpan span : {RowSpan{0, 1}, RowSpan{1, 3}, RowSpan{4, 5}, RowSpan{0, 5}}) {
            request.firstTileRow = static_cast<std::uint16_t>(span.first);
            request.tileRows = static_cast<std::uint16_t>(span.end - span.first);
            // The tiles of other rows are left as they are given.
            const quadtree::Leaf marker{.tile = 9999};
            // The vector has a place for each tile of the whole picture, 20 here, even when one
            // row is searched: a part keeps the whole grid's numbering.
            quadtree::Tiles tiles(grid.count(), std::vector<quadtree::Leaf>{marker});
            ASSERT_EQ(EncodeTiles(fast, request, tiles, control), 1);
            // A search of a few rows also ends at 100, as the whole one does.
            EXPECT_EQ(control.progress.load(), 100);
            for (std::size_t k = 0; k < grid.count(); ++k) {
                // Tiles are numbered row by row. With 4 columns, tile 13 is in row 13 / 4 = 3, and
                // the span {1, 3} covers tiles 4 to 11.
                const int row = static_cast<int>(k / grid.columns);
                if (row >= span.first && row < span.end)
                    ASSERT_EQ(tiles[k], whole[k]) << k;
                else
                    ASSERT_EQ(tiles[k], std::vector<quadtree::Leaf>{marker}) << k;
            }
        }
    }
}

TEST(QuadtreePart, MergedPartsAreTheWholeFile) {
    const int W = 264, H = 260;  // 9 rows of tiles, the last overlapping
    const std::vector<std::uint8_t> picture = fixtures::NaturalPicture(W, H, 5).pixels;
    const quadtree::Request request = RequestOf(picture, W, H);
    const quadtree::QuadtreeImage whole = Whole(request);
    // One part holding everything, nine rows shared unevenly by four, and one row for each of
    // nine.
    for (const int count : {1, 4, 9}) {
        std::vector<NamedPart> parts;
        for (int i = 0; i < count; ++i) parts.push_back({"p" + std::to_string(i + 1), PartBytes(request, i, count)});
        std::reverse(parts.begin(), parts.end());  // any order
        quadtree::QuadtreeImage merged;
        // An empty answer is a successful merge; otherwise the text is the refusal.
        ASSERT_EQ(MergeQuadtreeParts(parts, merged), "") << count;
        EXPECT_EQ(merged, whole) << count;
        // The set is compared first, then its bytes, so a failure shows whether the merge or the
        // writing of the file differs.
        EXPECT_EQ(QuadtreeFileBytes(merged), QuadtreeFileBytes(whole)) << count;
    }
}

TEST(QuadtreePart, MergeRefusesPartsThatDoNotBelongTogether) {
    const int W = 256, H = 256;
    const std::vector<std::uint8_t> picture = fixtures::NaturalPicture(W, H, 7).pixels;
    std::vector<std::uint8_t> other = picture;
    // Changes the lowest bit of one pixel, the smallest difference two pictures can have.
    other[W * 200 + 10] ^= 1;  // a pixel of part 3's rows
    const quadtree::Request request = RequestOf(picture, W, H);
    std::vector<std::vector<std::uint8_t>> good;
    for (int i = 0; i < 3; ++i) good.push_back(PartBytes(request, i, 3));
    quadtree::Request looser = request;
    looser.tolerance = 5.5;
    // A part of the other kind of encoding. Its transforms are left as constructed and no search
    // is run, since it is to be refused for its kind before they matter.
    const PartSettings fixedSettings = MakePartSettings(picture.data(), W, H, Method::Fast, 5, 7, 10, {});
    const std::vector<std::uint8_t> fixedPart =
        PartFileBytes(MakePart(fixedSettings, 1, 3, picture.data(), TransformArrays(BlockCount(W, H)), 0));
    std::string why;
    // Rows of another picture under this picture's header: whole, yet wrong.
    QuadtreePart forged = *ReadQuadtreePartFile(good[2], why);
    // Part 3 is the last, so its pixels run from its first row to the end of the picture. The
    // header still speaks for the first picture, so nothing in this part alone gives it away; it
    // shows once the rows of all parts are put together.
    forged.rows.assign(other.begin() + static_cast<std::ptrdiff_t>(W) * PartPictureRows(H, 2, 3).first, other.end());
    // The parts come from a function, so the cases that need a search of their own run it when
    // their turn comes.
    struct Case {
        const char* what;
        std::function<std::vector<NamedPart>()> parts;
        std::string message;  // the refusal begins with it
    };
    // The names a, b and c stand for parts 1, 2 and 3, and the refusals begin with the name of the
    // part at fault. The slot counts from 0: slot 1 replaces b.
    const auto with = [&](int slot, std::vector<std::uint8_t> bytes) {
        std::vector<NamedPart> parts{{"a", good[0]}, {"b", good[1]}, {"c", good[2]}};
        parts[static_cast<std::size_t>(slot)].bytes = std::move(bytes);
        return parts;
    };
    // One byte is changed and the check sum renewed, so the refusal comes from the meaning of the
    // byte and not from the sum.
    const auto edited = [&](int slot, std::size_t at, std::uint8_t value) {
        std::vector<std::uint8_t> bytes = good[static_cast<std::size_t>(slot)];
        bytes[at] = value;
        return with(slot, Resealed(bytes));
    };
    // A NaN is false in every ordered comparison, so a range check that asks whether the tolerance
    // is too small or too large would let it through.
    std::vector<std::uint8_t> nanTolerance = good[1];
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The tolerance lies at byte 18 of the header. The check sum is stale after this copy and is
    // renewed where the case is listed.
    std::memcpy(nanTolerance.data() + 18, &nan, 8);  // little-endian machines, as every target is
    // The cases that expect "damaged" leave the check sum stale; the edited ones renew it. In a
    // part file the version is at byte 4, the number of parts at 8, and the first leaf at 38, so
    // 38 + 4 and 38 + 11 are fields of leaf 0. The maps are 0 to 7, which makes 8 the first value
    // out of range.
    const std::vector<Case> cases = {
        {"a damaged byte",
         [&] {
             auto bad = good[1];
             // Flips a single bit and leaves the check sum as it was.
             bad[60] ^= 0x10;
             return with(1, bad);
         },
         "b: damaged"},
        {"cut short",
         [&] {
             auto bad = good[2];
             bad.resize(bad.size() - 9);
             return with(2, bad);
         },
         "c: damaged"},
        {"not a part file",
         [&] {
             return with(1, {1, 2, 3});
         },
         "b: not a part file"},
        {"a fixed-grid part", [&] { return with(1, fixedPart); },
         "b: a part of a fixed-grid encoding, not of a quadtree one"},
        {"another picture", [&] { return with(2, PartBytes(RequestOf(other, W, H), 2, 3)); },
         "c: a part of another picture than a"},
        {"other settings", [&] { return with(1, PartBytes(looser, 1, 3)); },
         "b: other settings (256 x 256, quadtree, bits 5/7, tolerance 5.5"},
        {"another split", [&] { return with(1, PartBytes(request, 1, 4)); }, "b: part 2 of 4, but a is one of 3"},
        {"given twice", [&] { return with(2, good[1]); }, "c: part 2 of 3 is given twice (also as b)"},
        {"missing",
         [&] {
             // Two parts that agree with each other. The gap shows because each of them says it is
             // one of three.
             return std::vector<NamedPart>{{"a", good[0]}, {"c", good[2]}};
         },
         "part 2 of 3 is missing"},
        {"rows of another picture", [&] { return with(2, QuadtreePartFileBytes(forged)); },
         "the parts' rows do not make the picture"},
        {"a part of the offset form's version", [&] { return edited(1, 4, 2); },
         "b: a part file of another version (2)"},
        {"a leaf moved", [&] { return edited(1, 38 + 4, good[1][38 + 4] ^ 4); }, "b: the leaves of tile"},
        {"a map out of range", [&] { return edited(1, 38 + 11, 8); }, "b: leaf 0 does not hold together"},
        {"a tolerance that is no number", [&] { return with(1, Resealed(nanTolerance)); },
         "b: its header does not hold together"},
        {"more parts than tile rows", [&] { return edited(1, 8, 9); }, "b: its header does not hold together"},
        {"a leaf count beyond the file", [&] { return edited(0, 37, 0x40); }, "a: of the wrong length"},
        {"none", [] { return std::vector<NamedPart>{}; }, "no parts given"},
    };
    for (const Case& c : cases) {
        quadtree::QuadtreeImage set;
        // A width no part has, in an otherwise empty set: a refused merge must leave both as they
        // are.
        set.width = 77;
        const std::string refusal = MergeQuadtreeParts(c.parts(), set);
        // Looking backwards from position 0 finds the message there or nowhere, so this asks
        // whether the refusal begins with it.
        EXPECT_EQ(refusal.rfind(c.message, 0), 0u) << c.what << ": " << refusal;
        EXPECT_EQ(set.width, 77) << c.what;
        EXPECT_TRUE(set.leaves.empty()) << c.what;
    }
    // And the other way round: a quadtree part among fixed-grid ones.
    CompressedImage fixed;
    // The first part sets the kind, and the quadtree part is named as the one that does not fit.
    EXPECT_EQ(MergeParts({{"f", fixedPart}, {"q", good[0]}}, fixed).rfind("q: a part of a quadtree encoding", 0), 0u);
    EXPECT_EQ(PartFileKind(good[0]), PartKind::Quadtree);
    EXPECT_EQ(PartFileKind(fixedPart), PartKind::FixedGrid);
}
