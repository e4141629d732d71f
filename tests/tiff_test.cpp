/*
 * Checks which TIFF bytes become a picture, which are refused, and whether a refusal is silent or
 * reported. The tests build a file with GreyTiff, some then spoil it through the builder or in the
 * finished bytes, and it goes through an in-memory file to ReadPicture, or straight to ReadTiff
 * where that reader's own answer is wanted. A MessageRecorder has to exist before the read to
 * catch what is said. The last tests cover the choice between the BMP and TIFF readers.
 */
#include <gtest/gtest.h>

#include <functional>

#include "files/LittleEndian.h"
#include "files/Picture.h"
#include "platform/File.h"
#include "support/Fixtures.h"
#include "support/TiffBuilder.h"

namespace {

using fixtures::GreyTiff;
using fixtures::kLong;
using fixtures::kShort;
using fixtures::TiffBuilder;

bool Read(const std::vector<std::uint8_t>& bytes, RasterImage& picture) {
    platform::MemoryFile file(bytes);
    return ReadPicture(picture, file);
}

}  // namespace

TEST(Tiff, OneStripIsReadAsItStands) {
    const auto source = fixtures::NaturalPicture(512, 512);
    const auto bytes = GreyTiff(source, 512).Finish();
    fixtures::MessageRecorder messages;
    RasterImage picture;
    ASSERT_TRUE(Read(bytes, picture));
    EXPECT_EQ(picture.width, 512);
    EXPECT_EQ(picture.height, 512);
    EXPECT_EQ(picture.pixels, source.pixels);
    // The header takes bytes 0 to 7, so the first blob starts at 8.
    EXPECT_EQ(picture.pixels[0], bytes[8]);  // the strip is the first blob
    EXPECT_TRUE(messages.texts().empty());
}

// GreyTiff stores the strips last to first, so a reader that ignores the offsets gets the rows
// wrong. With 451 x 300 and 7 rows a strip there are 43 strips, the last of 6 rows, and the full
// strips of 3157 bytes are each followed by a padding byte. SHORT offsets must stay below 65536:
// the square picture in 16 strips of 4096 bytes reaches 61448.
TEST(Tiff, SeveralStripsFollowTheirOffsetsWhateverTheirType) {
    const auto odd = fixtures::NaturalPicture(451, 300);
    const auto square = fixtures::NaturalPicture(256, 256);
    struct Case {
        const RasterImage& source;
        int rowsPerStrip;
        std::uint16_t offsetType, countType;
    } cases[] = {
        {odd, 16, kLong, kLong},                                      // arrays stored away from the entry
        {odd, 16, kLong, kShort},     {odd, 7, kLong, kLong},         // last strip shorter
        {odd, 300, kShort, kLong},    {square, 128, kShort, kShort},  // two SHORTs fit in the value field
        {square, 16, kShort, kShort},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rowsPerStrip);
        RasterImage picture;
        ASSERT_TRUE(Read(GreyTiff(c.source, c.rowsPerStrip, c.offsetType, c.countType).Finish(), picture));
        EXPECT_EQ(picture.width, c.source.width);
        EXPECT_EQ(picture.height, c.source.height);
        EXPECT_EQ(picture.pixels, c.source.pixels);
    }
}

// Each case bends a readable 256 x 256 file whose single strip has 65536 bytes at offset 8. The
// too-wide case uses 65536 + 256 because its low 16 bits are 256, so a reader that cut the width
// before checking it would accept the file.
TEST(Tiff, RefusalsAreSilent) {
    const auto source = fixtures::NaturalPicture(256, 256);
    struct Case {
        const char* what;
        std::function<void(TiffBuilder&)> change;
    } cases[] = {
        {"BitsPerSample missing (1 bit)", [](TiffBuilder& b) { b.Remove(258); }},
        {"BitsPerSample 16", [](TiffBuilder& b) { b.Set(258, kShort, 1, 16); }},
        {"three samples: BitsPerSample is an offset",
         [](TiffBuilder& b) {
             // Three SHORTs take 6 bytes and don't fit in the 4-byte value field, so the entry
             // holds the offset of a blob instead.
             b.Set(258, kShort, 3, b.Add({8, 0, 8, 0, 8, 0}));
         }},
        {"SamplesPerPixel 3", [](TiffBuilder& b) { b.Set(277, kShort, 1, 3); }},
        {"Compression LZW", [](TiffBuilder& b) { b.Set(259, kShort, 1, 5); }},
        {"Compression PackBits", [](TiffBuilder& b) { b.Set(259, kShort, 1, 32773); }},
        {"width missing", [](TiffBuilder& b) { b.Remove(256); }},
        {"height missing", [](TiffBuilder& b) { b.Remove(257); }},
        {"StripOffsets missing", [](TiffBuilder& b) { b.Remove(273); }},
        {"StripByteCounts missing", [](TiffBuilder& b) { b.Remove(279); }},
        {"strips total one byte short", [](TiffBuilder& b) { b.Set(279, kLong, 1, 65535); }},
        {"strip past the end of the file", [](TiffBuilder& b) { b.Set(273, kLong, 1, 0x7FFFFFF0); }},
        {"strip arrays of other lengths",
         [](TiffBuilder& b) {
             // Array only appends, so the old entry must go first. The two counts still add up to
             // 65536, which leaves the mismatch with the single offset as the thing to refuse.
             b.Remove(279);
             b.Array(279, kLong, {32768, 32768});
         }},
        {"strip array of BYTE type", [](TiffBuilder& b) { b.Set(273, 1, 1, 8); }},
        {"strip array pointing outside the file", [](TiffBuilder& b) { b.Set(273, kLong, 1000, 0xFFFFFF00); }},
        {"a second image", [](TiffBuilder& b) { b.nextDirectory = 8; }},
        {"200 x 300", [](TiffBuilder& b) { b.Set(256, kShort, 1, 200); }},
        {"300 x 200", [](TiffBuilder& b) { b.Set(257, kShort, 1, 200); }},
        {"huge size in a small file",
         [](TiffBuilder& b) {
             b.Set(256, kLong, 1, 65535);
             b.Set(257, kLong, 1, 65535);
             // 65535 x 65535 is 4294836225, so this count is large enough for the claimed pixels
             // and only the real file is too small.
             b.Set(279, kLong, 1, 0xFFFFFFFF);
         }},
        {"width above 65535", [](TiffBuilder& b) { b.Set(256, kLong, 1, 65536 + 256); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A fresh builder per case keeps one change from leaking into the next.
        auto builder = GreyTiff(source, 256);
        c.change(builder);
        fixtures::MessageRecorder messages;
        RasterImage picture;
        EXPECT_FALSE(Read(builder.Finish(), picture));
        EXPECT_TRUE(messages.texts().empty());
    }
}

// The size is refused only after the pixels are in, so a false result doesn't mean an untouched
// picture. ReadTiff is called directly to pin this down.
TEST(Tiff, SmallPictureIsReadCompletelyThenRefused) {
    const auto source = fixtures::NaturalPicture(200, 300);
    RasterImage picture;
    platform::MemoryFile file(GreyTiff(source, 300).Finish());
    EXPECT_FALSE(ReadTiff(picture, file));
    EXPECT_EQ(picture.width, 200);
    EXPECT_EQ(picture.pixels, source.pixels);
}

// The three offsets fail differently: far past the end, one byte before it where the 2-byte entry
// count doesn't fit, and 20 bytes before it. The last lands on the RowsPerStrip value, 256, which
// is then taken as the entry count and asks for 3072 bytes where 18 are left.
TEST(Tiff, DirectoryOutsideTheFileIsRefused) {
    auto bytes = GreyTiff(fixtures::NaturalPicture(256, 256), 256).Finish();
    for (std::uint32_t directory :
         {0xFFFFFFF0u, static_cast<std::uint32_t>(bytes.size() - 1), static_cast<std::uint32_t>(bytes.size() - 20)}) {
        auto damaged = bytes;
        // The directory offset sits in header bytes 4 to 7, low byte first, as Finish writes it.
        damaged[4] = static_cast<std::uint8_t>(directory);
        damaged[5] = static_cast<std::uint8_t>(directory >> 8);
        damaged[6] = static_cast<std::uint8_t>(directory >> 16);
        damaged[7] = static_cast<std::uint8_t>(directory >> 24);
        fixtures::MessageRecorder messages;
        RasterImage picture;
        EXPECT_FALSE(Read(damaged, picture)) << directory;
        EXPECT_TRUE(messages.texts().empty());
    }
}

// These go to ReadTiff because ReadPicture turns away an empty or MM file without a message. A
// header under 8 bytes is a read error; a whole one with the wrong mark is invalid.
TEST(Tiff, HeaderMessages) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* message;
    } cases[] = {
        {{'I', 'I', 42, 0, 8, 0, 0}, "Read error"},
        {{}, "Read error"},
        {{'I', 'I', 43, 0, 8, 0, 0, 0}, "Invalid TIFF file"},
        {{'M', 'M', 0, 42, 0, 0, 0, 8}, "Invalid TIFF file"},
    };
    for (const auto& c : cases) {
        fixtures::MessageRecorder messages;
        RasterImage picture;
        platform::MemoryFile file(c.bytes);
        EXPECT_FALSE(ReadTiff(picture, file));
        // Comparing the whole list also fails on a second message.
        EXPECT_EQ(messages.texts(), std::vector<std::string>{c.message});
    }
}

// The file has 65722 bytes with the directory at 65608. The steps of 97 end at 65581, and from
// there every length is tried, so each cut inside the directory is covered.
TEST(Tiff, EveryTruncationRefusesCleanly) {
    const auto bytes = GreyTiff(fixtures::NaturalPicture(256, 256), 32).Finish();
    // The directory comes last, so cutting anywhere loses part of it.
    for (std::size_t n = 0; n < bytes.size(); n += (n < 9 || n > bytes.size() - 200) ? 1 : 97) {
        fixtures::MessageRecorder messages;
        RasterImage picture;
        ASSERT_FALSE(Read({bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n)}, picture)) << n;
        // Shorter cuts break the header itself, which may be reported as a read error.
        if (n >= 8) {
            EXPECT_TRUE(messages.texts().empty()) << n;
        }
    }
}

TEST(ReadPicture, ChoosesTheReaderByTheFirstTwoBytes) {
    auto source = fixtures::NaturalPicture(256, 256);
    RasterImage fromBmp, fromTiff;
    ASSERT_TRUE(Read(fixtures::BmpBytes(source), fromBmp));
    ASSERT_TRUE(Read(GreyTiff(source, 64).Finish(), fromTiff));
    EXPECT_EQ(fromBmp.pixels, source.pixels);
    EXPECT_EQ(fromTiff.pixels, source.pixels);
    // The block size shows which reader ran: the TIFF reader leaves it 0, the BMP reader sets it
    // to 256 x 256.
    EXPECT_EQ(fromTiff.bmpBlockSize, 0u);
    EXPECT_EQ(fromBmp.bmpBlockSize, 65536u);
}

// Both bytes must match, in capitals, and one byte alone is not enough. The position must be 0
// after a refusal, so the file is kept in a variable here instead of going through Read.
TEST(ReadPicture, OtherFilesAreRefusedSilentlyAtTheirFirstByte) {
    auto tiff = GreyTiff(fixtures::NaturalPicture(256, 256), 256).Finish();
    auto bigEndian = tiff;
    bigEndian[0] = bigEndian[1] = 'M';
    const std::vector<std::vector<std::uint8_t>> files = {
        {}, {'B'}, {'I'}, {'F', 'R', 'C', 0, 0, 1}, {'T', 'M', 'P', 0}, bigEndian, {'b', 'm', 0, 0},
    };
    for (const auto& bytes : files) {
        fixtures::MessageRecorder messages;
        RasterImage picture;
        platform::MemoryFile file(bytes);
        EXPECT_FALSE(ReadPicture(picture, file));
        EXPECT_EQ(file.Position(), 0u);
        EXPECT_TRUE(messages.texts().empty());
    }
}

// Once the first two bytes have picked a reader, its complaint must reach the user unchanged and
// once. In the last case 0, 42 read low byte first is 10752, not 42.
TEST(ReadPicture, ReaderMessagesPassThrough) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        const char* message;
    } cases[] = {
        {{'B', 'M', 0, 0}, "Read error"},
        {{'I', 'I', 42}, "Read error"},
        {{'I', 'I', 0, 42, 8, 0, 0, 0}, "Invalid TIFF file"},
    };
    for (const auto& c : cases) {
        fixtures::MessageRecorder messages;
        RasterImage picture;
        EXPECT_FALSE(Read(c.bytes, picture));
        EXPECT_EQ(messages.texts(), std::vector<std::string>{c.message});
    }
}
