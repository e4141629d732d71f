/*
 * Runs RasterImage's BMP reading and writing from both sides: fixture pictures are written and
 * read back, and hand-built files try other headers, row lengths and colour tables. Bmp lays out
 * headers, a 256-entry table and a pixel block as bytes, and Read passes such bytes to ReadBmp
 * through an in-memory file. Unless the height is negative, a file holds its bottom row first, so
 * file row r is compared with picture row height - 1 - r. Tests of refusals also record messages,
 * because a refusal may be silent.
 */
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "files/GreyConversion.h"
#include "files/LittleEndian.h"
#include "files/RasterImage.h"
#include "platform/File.h"
#include "support/Fixtures.h"

namespace {

// Colour tables: entry i is (blue, green, red) of table(i).
using Table = std::function<std::array<std::uint8_t, 3>(int)>;
// Index i has grey level i, so under this table the stored indices already are the picture's
// levels and must come through unchanged.
std::array<std::uint8_t, 3> GreyRamp(int i) { return {std::uint8_t(i), std::uint8_t(i), std::uint8_t(i)}; }

// An 8-bit BMP with the given header fields and a pixel block of its own.
std::vector<std::uint8_t> Bmp(std::int32_t w, std::int32_t h, std::uint32_t sizeImage,
                              const std::vector<std::uint8_t>& block, std::uint32_t offBits = 1078,
                              std::uint16_t bitCount = 8, const Table& table = GreyRamp, std::uint32_t clrUsed = 0) {
    std::vector<std::uint8_t> out{'B', 'M'};
    // 14 + 40 header bytes and 256 * 4 table bytes make 1078. The sum ignores offBits and
    // bitCount, so a case can alter one of those fields while the real layout stays the same.
    PutU32(out, 1078 + static_cast<std::uint32_t>(block.size()));
    PutU32(out, 0);
    PutU32(out, offBits);
    PutU32(out, 40);
    PutU32(out, static_cast<std::uint32_t>(w));
    // A negative height is stored as its two's complement: -256 becomes 0xFFFFFF00, which marks
    // rows running from the top down.
    PutU32(out, static_cast<std::uint32_t>(h));
    PutU16(out, 1);
    PutU16(out, bitCount);
    PutU32(out, 0);
    PutU32(out, sizeImage);
    PutU32(out, 0);
    PutU32(out, 0);
    PutU32(out, clrUsed);
    PutU32(out, 0);
    // The full table is written whatever clrUsed and bitCount say, which keeps the pixel block at
    // offset 1078.
    for (int i = 0; i < 256; ++i) {
        const auto bgr = table(i);
        out.insert(out.end(), {bgr[0], bgr[1], bgr[2], 0});
    }
    out.insert(out.end(), block.begin(), block.end());
    return out;
}

bool Read(const std::vector<std::uint8_t>& bytes, RasterImage& picture) {
    platform::MemoryFile file(bytes);
    return picture.ReadBmp(file);
}

}  // namespace

TEST(Bmp, WrittenLayoutAndRoundTrip) {
    auto picture = fixtures::NaturalPicture(256, 256);
    const auto bytes = fixtures::BmpBytes(picture);
    // ASSERT, because the checks below index into the bytes. 1078 bytes plus 256 * 256 pixels give
    // 66614.
    ASSERT_EQ(bytes.size(), 66614u);
    EXPECT_EQ(GetU32(&bytes[2]), 66614u);
    EXPECT_EQ(GetU32(&bytes[10]), 1078u);
    EXPECT_EQ(GetU32(&bytes[14]), 40u);
    EXPECT_EQ(GetU32(&bytes[34]), 0u);  // biSizeImage
    EXPECT_EQ(GetU32(&bytes[38]), 4723u);
    EXPECT_EQ(bytes[54 + 4 * 200], 200);
    EXPECT_EQ(bytes[54 + 4 * 200 + 3], 0);
    // The first row in the file is the bottom row of the picture.
    EXPECT_EQ(bytes[1078], picture.pixels[255 * 256]);

    RasterImage back;
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_EQ(back.width, 256);
    EXPECT_EQ(back.height, 256);
    EXPECT_EQ(back.pixels, picture.pixels);
    EXPECT_EQ(back.bmpBlockSize, 65536u);
}

TEST(Bmp, OddWidthsArePaddedWithZeros) {
    auto wide = fixtures::FlatPicture(301, 256, 9);
    const auto bytes = fixtures::BmpBytes(wide);
    // Rows are filled up to a multiple of four bytes: 301 pixels take 304, so bytes 301 to 303 of
    // a row are padding, and the block size counts them.
    EXPECT_EQ(wide.bmpBlockSize, 304u * 256u);
    EXPECT_EQ(bytes.size(), 1078u + 304u * 256u);
    EXPECT_EQ(bytes[1078 + 300], 9);
    EXPECT_EQ(bytes[1078 + 301], 0);
    EXPECT_EQ(bytes[1078 + 303], 0);
    RasterImage back;
    ASSERT_TRUE(Read(bytes, back));
    EXPECT_EQ(back.pixels, wide.pixels);

    auto even = fixtures::FlatPicture(300, 256, 9);
    // The returned bytes are not needed, only the block size the picture holds after being
    // written. 300 is already a multiple of four, so nothing is added.
    fixtures::BmpBytes(even);
    EXPECT_EQ(even.bmpBlockSize, 300u * 256u);
}

TEST(Bmp, GreyRampIndicesAreLevelsAndLongerRowsAreHonoured) {
    // Rows of 260 bytes declared by biSizeImage for a 256-wide picture.
    std::vector<std::uint8_t> block(260 * 256, 0);
    // The value depends on both row and column, so a wrong row length shows. With 256-byte rows,
    // file row 255 would start at byte 65280, inside row 251, and the first check below would
    // fail.
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) block[r * 260 + c] = static_cast<std::uint8_t>(r ^ c);
    RasterImage picture;
    ASSERT_TRUE(Read(Bmp(256, 256, 260 * 256, block), picture));
    // Picture row 0 is file row 255.
    EXPECT_EQ(picture.pixels[0 * 256 + 3], (255 ^ 3));
    EXPECT_EQ(picture.pixels[255 * 256 + 7], (0 ^ 7));
}

TEST(Bmp, TopDownRowsWithNegativeHeight) {
    std::vector<std::uint8_t> block(256 * 256);
    for (int r = 0; r < 256; ++r) block[r * 256] = static_cast<std::uint8_t>(r);
    RasterImage picture;
    // With biSizeImage 0 the row length has to come from the width. Picture row 10 must then hold
    // 10; read bottom up it would hold 245.
    ASSERT_TRUE(Read(Bmp(256, -256, 0, block), picture));
    EXPECT_EQ(picture.height, 256);
    EXPECT_EQ(picture.pixels[10 * 256], 10);
}

TEST(Bmp, RefusalsAndTheirMessages) {
    const std::vector<std::uint8_t> block256(256 * 256, 1);
    auto headerOnly = Bmp(256, 256, 0, {});
    // 100 bytes cover both headers, 54 bytes, but only part of the colour table.
    headerOnly.resize(100);
    struct Case {
        const char* name;
        std::vector<std::uint8_t> bytes;
        std::vector<std::string> messages;
    };
    // An empty list means a refusal without any message. The offset 54 case still declares 8 bits
    // per pixel. 100 * 256 bytes for 256 rows leave 100 bytes for a row of 256 pixels, and the
    // last case declares over four billion pixels with 16 bytes to fill them.
    std::vector<Case> cases = {
        {"13 bytes", std::vector<std::uint8_t>(13, 'B'), {"Read error"}},
        {"not BM", std::vector<std::uint8_t>(2000, 'X'), {"Invalid bitmap file"}},
        {"24-bit offset 54", Bmp(256, 256, 0, block256, 54), {}},
        {"header only", headerOnly, {}},
        {"block cut short", Bmp(256, 256, 0, std::vector<std::uint8_t>(1000)), {}},
        {"rows shorter than width", Bmp(256, 256, 100 * 256, std::vector<std::uint8_t>(100 * 256)), {}},
        {"4-bit", Bmp(256, 256, 0, block256, 1078, 4), {}},
        {"zero height", Bmp(256, 0, 0, {}), {}},
        {"huge declared size", Bmp(65535, 65535, 0, std::vector<std::uint8_t>(16)), {}},
    };
    for (auto& c : cases) {
        // The recorder has to exist before the read to catch its messages, and a new one for each
        // case keeps the lists apart.
        fixtures::MessageRecorder recorder;
        RasterImage picture;
        EXPECT_FALSE(Read(c.bytes, picture)) << c.name;
        EXPECT_EQ(recorder.texts(), c.messages) << c.name;
    }
}

TEST(Bmp, SmallPicturesAreReadThenRefusedSilently) {
    for (auto [w, h] : {std::pair{255, 300}, std::pair{300, 255}}) {
        auto small = fixtures::FlatPicture(w, h, 77);
        const auto bytes = fixtures::BmpBytes(small);
        fixtures::MessageRecorder recorder;
        RasterImage picture;
        // False does not mean an untouched picture: one side of 255 is enough for the refusal, yet
        // size and pixels are already filled in. A caller has to go by the return value.
        EXPECT_FALSE(Read(bytes, picture));
        EXPECT_TRUE(recorder.texts().empty());
        EXPECT_EQ(picture.width, w);
        EXPECT_EQ(picture.pixels.size(), static_cast<std::size_t>(w) * h);
    }
}

TEST(Bmp, ATableOtherThanTheGreyRampGivesEachIndexTheGreyOfItsColour) {
    // Every index once in each row, shifted by the row.
    std::vector<std::uint8_t> block(256 * 256);
    for (int r = 0; r < 256; ++r)
        for (int c = 0; c < 256; ++c) block[r * 256 + c] = static_cast<std::uint8_t>(r + c);
    // Multiplying by 257 widens 8 bits to the full 16-bit range: 255 * 257 = 65535, the maximum
    // given to GreyLevel. The parameters follow the table's order, blue first, and are passed on
    // red first.
    auto level = [](std::uint8_t b, std::uint8_t g, std::uint8_t r) {
        return GreyLevel(static_cast<std::uint16_t>(r * 257), static_cast<std::uint16_t>(g * 257),
                         static_cast<std::uint16_t>(b * 257), 65535);
    };
    // Blue wraps at 256: index 40 gives blue 280 - 256 = 24, green 40 and red 0.
    auto coloured = [](int i) { return std::array<std::uint8_t, 3>{std::uint8_t(i * 7), std::uint8_t(i), 0}; };
    auto inverted = [](int i) { return GreyRamp(255 - i); };
    auto blackWhite = [](int i) { return GreyRamp(i == 1 ? 255 : 0); };
    struct Case {
        const char* name;
        Table table;
        std::uint32_t clrUsed;
        std::function<std::uint8_t(int)> levelOf;  // of each index
        std::string note;
    } cases[] = {
        {"grey ramp", GreyRamp, 0, [](int i) { return std::uint8_t(i); }, ""},
        {"coloured", coloured, 0, [&](int i) { return level(coloured(i)[0], coloured(i)[1], coloured(i)[2]); },
         "converted to 8-bit grey from 8-bit colour BMP with a colour table"},
        {"inverted greys", inverted, 0, [](int i) { return std::uint8_t(255 - i); },
         "converted to 8-bit grey from 8-bit grey BMP with a colour table"},
        // Two colours used: the indices past them are not in the table.
        {"two colours", blackWhite, 2, [](int i) { return std::uint8_t(i == 0   ? 0
                                                                       : i == 1 ? 255
                                                                                : i); },
         "converted to 8-bit grey from 8-bit grey BMP with a colour table"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // With clrUsed 2 the file still carries 256 entries. Index 200 has black bytes there, but
        // must come out as level 200 because it lies past the colours in use.
        const auto bytes = Bmp(256, 256, 0, block, 1078, 8, c.table, c.clrUsed);
        platform::MemoryFile file(bytes);
        RasterImage picture;
        PictureOrigin origin;
        origin.format = "BMP";
        ASSERT_TRUE(picture.ReadBmp(file, &origin));
        // One flag for the whole picture keeps a wrong conversion from printing up to 65536
        // failures.
        bool right = true;
        for (int y = 0; y < 256 && right; ++y)
            for (int x = 0; x < 256; ++x)
                if (picture.pixels[y * 256 + x] != c.levelOf(block[(255 - y) * 256 + x])) right = false;
        EXPECT_TRUE(right);
        EXPECT_EQ(origin.Note(), c.note);
    }
}
