// A picture encoded in parts by rows of range blocks: each part's blocks as
// the whole search finds them, the merged parts the file one whole encoding
// writes, and the merge refusing parts that do not belong together.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "codec/EncoderControl.h"
#include "encode_support.h"
#include "files/CompressedFile.h"
#include "files/EncodingPart.h"
#include "platform/File.h"
#include "support/Fixtures.h"

using namespace encode_support;

namespace {

// Sets a fixed seed only for methods whose table entry has usesRange and leaves every other field
// at its default. The whole encoding and the parts both take their settings from here, so they
// search with the same seed and their results can be compared.
Settings SettingsOf(Method method) {
    Settings s;
    if (FindMethod(method)->usesRange) s.seed = 4242;
    return s;
}

// Encodes block rows first .. first + rows - 1 from a fresh start.
Outcome EncodeRows(Engine engine, Method method, const std::vector<std::uint8_t>& picture, int W, int H, int first,
                   int rows) {
    // The row test runs the whole search with two threads and this one with three, so equal
    // results also show that the thread count does not matter.
    EncoderControl control;
    control.threads = 3;
    // The request holds raw pointers into this outcome and into the picture, so both must outlive
    // the engine call. Blocks outside the requested rows should keep these starting values, which
    // the row test checks.
    Outcome o = FreshStart(W, H);
    EncodeRequest request;
    request.picture = picture.data();
    request.width = static_cast<std::uint16_t>(W);
    request.height = static_cast<std::uint16_t>(H);
    request.arrays = &o.arrays;
    request.bestError = o.bestError.data();
    request.seed = SettingsOf(method).seed;
    request.firstBlockRow = static_cast<std::uint16_t>(first);
    request.blockRows = static_cast<std::uint16_t>(rows);
    const MethodInfo& info = *FindMethod(method);
    // EXPECT rather than ASSERT, because a fatal assertion cannot be used in a function that
    // returns a value.
    EXPECT_TRUE((engine == Engine::Reference ? info.reference : info.fast)(control, request));
    return o;
}

// Writes the set to memory, so two encodings can be compared byte for byte as the files they would
// become.
std::vector<std::uint8_t> FileBytes(const CompressedImage& set) {
    platform::MemoryFile file;
    WriteCompressed(set, file);
    return file.bytes();
}

// The whole encoding's file, seconds 0.
std::vector<std::uint8_t> WholeFile(Method method, const std::vector<std::uint8_t>& picture, int W, int H) {
    EncoderControl control;
    const Outcome whole = Encode(Engine::Fast, method, control, picture, W, H, SettingsOf(method));
    CompressedImage set;
    set.width = static_cast<std::uint16_t>(W);
    set.height = static_cast<std::uint16_t>(H);
    // Takes no arguments, so it has to follow the width and height it could need.
    set.ComputeSteps();
    set.arrays = std::make_shared<TransformArrays>(whole.arrays);
    set.meanSquaredError = static_cast<std::uint16_t>(whole.meanSquaredError);
    return FileBytes(set);
}

// Encodes and packs one part; index counts from 0, while the merge's messages count from 1. The
// search gets the full picture and is limited only by its block rows. The span's end is exclusive,
// so end minus first is the row count.
std::vector<std::uint8_t> PartBytes(Method method, const std::vector<std::uint8_t>& picture, int W, int H, int index,
                                    int count) {
    const RowSpan rows = PartBlockRows(BlockGrid(W, H).rows, index, count);
    const Outcome o = EncodeRows(Engine::Fast, method, picture, W, H, rows.first, rows.end - rows.first);
    const Settings s = SettingsOf(method);
    const PartSettings settings = MakePartSettings(picture.data(), W, H, method, 5, 7, s.range, s.seed);
    return PartFileBytes(MakePart(settings, index, count, picture.data(), o.arrays, 0));
}

}  // namespace

TEST(EncodePart, RowsSearchedApartAreTheWholeSearchsRows) {
    // Sides not multiples of 8: the last row and column overlap.
    const int W = 60, H = 52;
    const std::vector<std::uint8_t> picture = fixtures::NaturalPicture(W, H, 3).pixels;
    const BlockGrid grid(W, H);
    for (const Engine engine : {Engine::Reference, Engine::Fast}) {
        for (const Method method : AllMethods()) {
            SCOPED_TRACE(FindMethod(method)->cliName);
            EncoderControl control;
            control.threads = 2;
            const Outcome whole = Encode(engine, method, control, picture, W, H, SettingsOf(method));
            // A height of 52 gives 7 block rows. The first three spans tile them, and the last
            // takes the overlapping bottom row alone, a part of a single row.
            for (const RowSpan span : {RowSpan{0, 2}, RowSpan{2, 5}, RowSpan{5, 7}, RowSpan{6, 7}}) {
                const Outcome part = EncodeRows(engine, method, picture, W, H, span.first, span.end - span.first);
                const Outcome fresh = FreshStart(W, H);
                for (std::size_t k = 0; k < grid.count(); ++k) {
                    // Blocks are stored row by row: a width of 60 gives 8 columns, so block 17 is
                    // in row 2 and, for the span 2 to 5, must match the whole search.
                    const int row = static_cast<int>(k / grid.columns);
                    // Both choices are const lvalues, so the reference binds to one of them
                    // without a copy. The address test below relies on that to tell which was
                    // chosen.
                    const Outcome& want = row >= span.first && row < span.end ? whole : fresh;
                    ASSERT_EQ(part.arrays.domainX[k], want.arrays.domainX[k]) << k;
                    ASSERT_EQ(part.arrays.domainY[k], want.arrays.domainY[k]) << k;
                    ASSERT_EQ(part.arrays.scales[k], want.arrays.scales[k]) << k;
                    ASSERT_EQ(part.arrays.offsets[k], want.arrays.offsets[k]) << k;
                    ASSERT_EQ(part.arrays.isometries[k], want.arrays.isometries[k]) << k;
                    if (&want == &whole) {
                        ASSERT_EQ(part.bestError[k], whole.bestError[k]) << k;
                    }
                }
            }
        }
    }
}

TEST(EncodePart, MergedPartsAreTheWholeFile) {
    const int W = 264, H = 260;  // 33 rows of blocks, the last overlapping
    const std::vector<std::uint8_t> picture = fixtures::NaturalPicture(W, H, 5).pixels;
    for (const Method method : AllMethods()) {
        SCOPED_TRACE(FindMethod(method)->cliName);
        const std::vector<std::uint8_t> whole = WholeFile(method, picture, W, H);
        // One part holding everything, an even split of 11 rows each, and as many parts as there
        // are block rows.
        for (const int count : {1, 3, 33}) {
            std::vector<NamedPart> parts;
            for (int i = 0; i < count; ++i)
                parts.push_back({"p" + std::to_string(i + 1), PartBytes(method, picture, W, H, i, count)});
            std::reverse(parts.begin(), parts.end());  // any order
            CompressedImage merged;
            ASSERT_EQ(MergeParts(parts, merged), "") << count;
            EXPECT_EQ(FileBytes(merged), whole) << count;
        }
    }
}

TEST(EncodePart, MergeRefusesPartsThatDoNotBelongTogether) {
    const int W = 256, H = 256;
    const std::vector<std::uint8_t> picture = fixtures::NaturalPicture(W, H, 7).pixels;
    std::vector<std::uint8_t> other = picture;
    // Row 200 lies in block row 25 of 32. Flipping the lowest bit changes the pixel by one level,
    // so even the smallest difference must make it another picture.
    other[W * 200 + 10] ^= 1;  // a pixel of part 3's rows
    std::vector<std::vector<std::uint8_t>> good;
    for (int i = 0; i < 3; ++i) good.push_back(PartBytes(Method::Classical, picture, W, H, i, 3));
    // Builds part 2 of 3 without any search: the arrays only have the right size, which is enough
    // because the merge should refuse the settings first.
    const auto settingsOf = [&](int contrastBits) {
        const PartSettings s = MakePartSettings(picture.data(), W, H, Method::Classical, contrastBits, 7, 10, {});
        return PartFileBytes(MakePart(s, 1, 3, picture.data(), TransformArrays(BlockCount(W, H)), 0));
    };
    // Rows of another picture under this picture's header: whole, yet wrong.
    EncodingPart forged;
    {
        std::string why;
        forged = *ReadPartFile(good[2], why);
        // Part 3 is the last, so its pixel rows run from its first row to the end of the picture.
        // Its header still describes the original picture, and writing it out anew gives a
        // well-formed file, leaving only the check of the joined rows to catch it.
        forged.rows.assign(other.begin() + static_cast<std::ptrdiff_t>(W) * PartPictureRows(H, 2, 3).first,
                           other.end());
    }
    struct Case {
        const char* what;
        // Built only when the case runs. The lambdas capture the test's locals by reference, which
        // is fine as they outlive the loop.
        std::function<std::vector<NamedPart>()> parts;
        std::string message;  // the refusal begins with it
    };
    const std::vector<Case> cases = {
        {"a damaged byte",
         [&] {
             auto bad = good[1];
             bad[40] ^= 0x10;
             return std::vector<NamedPart>{{"a", good[0]}, {"b", bad}, {"c", good[2]}};
         },
         "b: damaged"},
        {"cut short",
         [&] {
             auto bad = good[2];
             bad.resize(bad.size() - 9);
             return std::vector<NamedPart>{{"a", good[0]}, {"b", good[1]}, {"c", bad}};
         },
         "c: damaged"},
        {"not a part file",
         [&] {
             // Part 3 is absent here too, yet the unreadable file must be reported first.
             return std::vector<NamedPart>{{"a", good[0]}, {"x", {1, 2, 3}}};
         },
         "x: not a part file"},
        {"another picture",
         [&] {
             return std::vector<NamedPart>{
                 {"a", good[0]}, {"b", good[1]}, {"c", PartBytes(Method::Classical, other, W, H, 2, 3)}};
         },
         "c: a part of another picture than a"},
        {"other settings",
         [&] {
             return std::vector<NamedPart>{{"a", good[0]}, {"b", settingsOf(6)}, {"c", good[2]}};
         },
         "b: other settings"},
        {"another method",
         [&] {
             return std::vector<NamedPart>{
                 {"a", good[0]}, {"b", PartBytes(Method::Fast, picture, W, H, 1, 3)}, {"c", good[2]}};
         },
         "b: other settings"},
        {"another split",
         [&] {
             return std::vector<NamedPart>{
                 {"a", good[0]}, {"b", PartBytes(Method::Classical, picture, W, H, 1, 4)}, {"c", good[2]}};
         },
         "b: part 2 of 4, but a is one of 3"},
        {"given twice",
         [&] {
             // Part 3 is also missing, but the duplicate is what must be named.
             return std::vector<NamedPart>{{"a", good[0]}, {"b", good[1]}, {"c", good[1]}};
         },
         "c: part 2 of 3 is given twice (also as b)"},
        {"missing",
         [&] {
             return std::vector<NamedPart>{{"a", good[0]}, {"c", good[2]}};
         },
         "part 2 of 3 is missing"},
        {"rows of another picture",
         [&] {
             return std::vector<NamedPart>{{"a", good[0]}, {"b", good[1]}, {"c", PartFileBytes(forged)}};
         },
         "the parts' rows do not make the picture"},
        {"none", [] { return std::vector<NamedPart>{}; }, "no parts given"},
    };
    for (const Case& c : cases) {
        CompressedImage set;
        // A marker value: a refused merge must leave the caller's set as it was, with this width
        // and no arrays.
        set.width = 77;
        const std::string refusal = MergeParts(c.parts(), set);
        // Searching backwards from position 0 can match only at the start, so 0 means the refusal
        // begins with the message.
        EXPECT_EQ(refusal.rfind(c.message, 0), 0u) << c.what << ": " << refusal;
        EXPECT_EQ(set.width, 77) << c.what;
        EXPECT_FALSE(set.arrays) << c.what;
    }
}
