// Pictures of other programs through the opening, one row per kind of file:
// what opens, with which grey levels and note, and what is refused with
// which message. The fixtures are written by the formats' own libraries.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <ostream>
#include <random>

#include "PictureWriters.h"

#include "foreign/ForeignPictures.h"
#include "job/OpenFile.h"
#include "platform/File.h"
#include "support/Fixtures.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// Spreads 8 bits over the full 16-bit range: 0 stays 0 and 255 becomes 255 * 257 = 65535. The
// argument must lie within 0 to 255.
std::uint16_t Wide(int v) { return static_cast<std::uint16_t>(v * 257); }

using picture_writers::Pixels;

// Red, green, blue and yellow quarters: grey 76, 150, 29 and 226.
Pixels Quarters(int width, int height) {
    Pixels image{width, height, 3, {}};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            // With an odd size the middle column or row belongs to the right or bottom part, as
            // the halves are rounded down.
            const bool right = x >= width / 2, bottom = y >= height / 2;
            const std::uint8_t red = !bottom ? (right ? 0 : 255) : (right ? 255 : 0);
            const std::uint8_t green = right ? 255 : 0;
            const std::uint8_t blue = bottom && !right ? 255 : 0;
            image.samples.insert(image.samples.end(), {red, green, blue});
        }
    return image;
}
// Probes one pixel in each quarter. The four levels all differ, so a flipped picture or exchanged
// channels show up: with red and blue swapped, the top left would read 29 instead of 76.
bool QuartersAreGrey(const RasterImage& p) {
    auto at = [&](int x, int y) { return p.pixels[static_cast<std::size_t>(y) * p.width + x]; };
    const int w = p.width, h = p.height;
    return at(1, 1) == 76 && at(w - 1, 0) == 150 && at(0, h - 1) == 29 && at(w - 1, h - 1) == 226;
}

// Every value of 16 bits once, row by row.
Bytes Ramp16Png() {
    std::vector<std::uint16_t> samples(65536);
    for (int v = 0; v < 65536; ++v) samples[static_cast<std::size_t>(v)] = static_cast<std::uint16_t>(v);
    return picture_writers::PngGrey16(256, 256, samples);
}
bool RampIsRounded(const RasterImage& p) {
    // Adding 128 before the division rounds to the nearest level: 128 gives 256 / 257 = 0, 129
    // gives 257 / 257 = 1, and 65535 still gives 255.
    for (int v = 0; v < 65536; ++v)
        if (p.pixels[static_cast<std::size_t>(v)] != (v + 128) / 257) return false;
    return true;
}

// Black whose cover grows from transparent at the left to opaque at the right.
Pixels FadingBlack() {
    Pixels image{256, 256, 2, {}};
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) image.samples.insert(image.samples.end(), {0, static_cast<std::uint8_t>(x)});
    return image;
}
// Compares the bottom row with GreyLevel, and the two ends of the top row with fixed values:
// transparent black must come out white and opaque black must stay black. The fixed values keep
// the check from resting on GreyLevel alone.
bool FadeIsOverWhite(const RasterImage& p) {
    for (int x = 0; x < 256; ++x)
        if (p.pixels[static_cast<std::size_t>(255) * 256 + x] != GreyLevel(0, 0, 0, Wide(x))) return false;
    return p.pixels[0] == 255 && p.pixels[255] == 0;
}

Pixels Grey(const RasterImage& picture) { return Pixels{picture.width, picture.height, 1, picture.pixels}; }
// Built once, on first use, so the fixtures and IsNatural compare against the same pixels. The
// sides differ, so an exchange of width and height would be noticed.
const RasterImage& Natural() {
    static const RasterImage picture = fixtures::NaturalPicture(300, 260);
    return picture;
}
bool IsNatural(const RasterImage& p) { return p.width == 300 && p.height == 260 && p.pixels == Natural().pixels; }
// JPEG is lossy, so one level either way is accepted.
bool IsNearFlat100(const RasterImage& p) {
    for (std::uint8_t v : p.pixels)
        if (v < 99 || v > 101) return false;
    return true;
}

// A PNG whose header declares a size its data does not hold.
Bytes PngDeclaring(std::uint32_t width, std::uint32_t height) {
    Bytes png = picture_writers::Png(Pixels{256, 256, 1, std::vector<std::uint8_t>(256 * 256)});
    // Writes a 32-bit number with the highest byte first, as PNG stores it: 70000 becomes 0, 1,
    // 17, 112. The signature takes 8 bytes and the chunk's length and type 4 each, which puts the
    // width at 16 and the height at 20.
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    // The header's checksum, so that only the size is wrong.
    std::uint32_t crc = 0xFFFFFFFFu;
    // The checksum covers the chunk's type and its 13 data bytes, 12 to 28, but not its length; it
    // is stored right behind them, inverted.
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= png[i];
        // The subtraction gives all ones when the lowest bit is set and zero otherwise, so the
        // polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put(29, ~crc);
    return png;
}

// One row of the table. The bytes come from a function, so a fixture is built when its test runs
// and a writer that throws fails that test alone. A refused picture leaves pixelsRight null,
// because the refusal branch does not call it.
struct Case {
    const char* name;
    std::function<Bytes()> make;
    bool opens;
    std::function<bool(const RasterImage&)> pixelsRight;  // when it opens
    std::string noteOrMessage;                            // the note of the opened picture, or the message shown
    ImportLimits limits = {};
};

// GoogleTest finds this by argument-dependent lookup and prints the name instead of the raw bytes
// of the struct.
void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

// The fixture shares its name with the function that supplies the picture library, so calls to
// that function need the leading "::".
class ForeignPictures : public ::testing::TestWithParam<Case> {};

TEST_P(ForeignPictures, OpenAsTheTableSays) {
    const Case& c = GetParam();
    const Bytes bytes = c.make();
    std::random_device seed;
    // The random number keeps test processes that run at the same time out of each other's
    // folders.
    const fs::path folder = fs::temp_directory_path() / ("tessaran-foreign-" + std::to_string(seed()));
    fs::create_directories(folder);
    const std::string path = (folder / c.name).string();
    // The stream is a temporary that closes at the end of this statement, so the whole file is on
    // disk before OpenFile reads it.
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));

    fixtures::MessageRecorder messages;
    OpenResult opened = OpenFile(path, &::ForeignPictures(), c.limits);
    // Removed before the checks, because a failing ASSERT leaves the test at once and would leave
    // the folder behind.
    fs::remove_all(folder);
    if (c.opens) {
        ASSERT_EQ(opened.kind, OpenKind::Picture) << (messages.texts().empty() ? "" : messages.texts()[0]);
        EXPECT_TRUE(messages.texts().empty());
        EXPECT_TRUE(opened.document->rasterImage.complete());
        EXPECT_TRUE(c.pixelsRight(opened.document->rasterImage));
        EXPECT_EQ(opened.document->origin.Note(), c.noteOrMessage);
        EXPECT_EQ(opened.document->title, c.name);
    } else {
        EXPECT_EQ(opened.kind, OpenKind::None);
        // Has to be an ASSERT: the lines below index the first message.
        ASSERT_EQ(messages.texts().size(), 1u);
        // rfind from position 0 can match only at the very start, so a row may give just the
        // beginning of the message. The note of an opened picture is compared whole.
        EXPECT_EQ(messages.texts()[0].rfind(c.noteOrMessage, 0), 0u) << messages.texts()[0];
        EXPECT_EQ(messages.messages()[0].second, platform::MessageIcon::Stop);
    }
}

// The refused sizes sit close to the rules they test: 255 is one short of the 256 minimum, and 512
// x 512 makes 262144 pixels against a limit of 65536. The latter file is complete, so the limit
// alone turns it away.
const Case kCases[] = {
    {"colour.png", [] { return picture_writers::Png(Quarters(256, 256)); }, true, QuartersAreGrey,
     "converted to 8-bit grey from 8-bit colour PNG"},
    {"ramp16.png", Ramp16Png, true, RampIsRounded, "converted to 8-bit grey from 16-bit grey PNG"},
    {"fading.png", [] { return picture_writers::Png(FadingBlack()); }, true, FadeIsOverWhite,
     "converted to 8-bit grey from 8-bit grey PNG with alpha"},
    {"grey.pgm", [] { return picture_writers::Pnm(Grey(Natural())); }, true, IsNatural, "read from 8-bit grey PGM"},
    {"colour.ppm", [] { return picture_writers::Pnm(Quarters(300, 256)); }, true, QuartersAreGrey,
     "converted to 8-bit grey from 8-bit colour PPM"},
    {"flat100.jpg",
     [] {
         return picture_writers::JpegGrey(Pixels{320, 256, 1, std::vector<std::uint8_t>(320 * 256, 100)}, 95);
     },
     true, IsNearFlat100, "read from 8-bit grey JPEG"},
    // 24 bits: the system's own reader refuses it (pixels at 54), the library takes it.
    {"colour24.bmp", [] { return picture_writers::Bmp24(Quarters(256, 300)); }, true, QuartersAreGrey,
     "converted to 8-bit grey from 8-bit colour BMP"},
    // The system's own 8-bit BMP keeps its reader, indices as grey levels.
    {"own.bmp",
     [] {
         RasterImage picture = Natural();
         return fixtures::BmpBytes(picture);
     },
     true, IsNatural, ""},
    {"lzw.tif", [] { return picture_writers::TiffLzw(Grey(Natural())); }, true, IsNatural, "read from 8-bit grey TIFF"},
    {"lossless.webp", [] { return picture_writers::WebpLossless(Grey(Natural())); }, true, IsNatural,
     "read from 8-bit grey WebP"},
    {"small.png", [] { return picture_writers::Png(Quarters(200, 150)); }, false, nullptr,
     "small.png: the picture is 200 x 150 pixels; it must be at least 256 x 256."},
    {"small8.bmp",
     [] {
         RasterImage picture = fixtures::NaturalPicture(255, 300);
         return fixtures::BmpBytes(picture);
     },
     false, nullptr, "small8.bmp: the picture is 255 x 300 pixels"},
    {"huge.png", [] { return PngDeclaring(60000, 60000); }, false, nullptr,
     "huge.png: the picture declares 60000 x 60000 pixels"},
    {"wide.png", [] { return PngDeclaring(70000, 256); }, false, nullptr,
     "wide.png: the picture declares 70000 x 256 pixels"},
    {"bounded.png", [] { return picture_writers::Png(Quarters(512, 512)); }, false, nullptr,
     "bounded.png: the picture declares 512 x 512 pixels; at most 65536 pixels", ImportLimits{65536}},
    {"truncated.png",
     [] {
         Bytes png = picture_writers::Png(Grey(Natural()));
         // Half the file still holds the signature and header, so it is recognised as PNG and
         // fails only when the pixel data breaks off.
         png.resize(png.size() / 2);
         return png;
     },
     false, nullptr, "truncated.png: the PNG picture cannot be read"},
    {"notes.txt", [] { return Bytes{'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'}; }, false, nullptr,
     "Service unknown for notes.txt"},
};

// GoogleTest accepts only letters, digits and underscores here, so small.png becomes small_png.
// Names must stay distinct after this replacement.
INSTANTIATE_TEST_SUITE_P(Files, ForeignPictures, ::testing::ValuesIn(kCases), [](const auto& info) {
    std::string name = info.param.name;
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
    return name;
});

TEST(PngOut, TheLibraryWritesAGreyPngThatReadsBackTheSame) {
    RasterImage picture = fixtures::NaturalPicture(301, 257);
    platform::MemoryFile file;
    ::ForeignPictures().WritePng(picture, file);
    // Writing and reading share one file object, so it is taken back to the first byte before the
    // read.
    file.Seek(0);
    RasterImage back;
    const ImportResult read = ::ForeignPictures().Read(file, back, {});
    ASSERT_EQ(read.outcome, ImportResult::Outcome::Read);
    EXPECT_EQ(read.origin.Note(), "read from 8-bit grey PNG");
    EXPECT_EQ(back.width, 301);
    EXPECT_EQ(back.pixels, picture.pixels);
}

}  // namespace
