// Pictures of other programs through the opening, one row per kind of file:
// what opens, with which grey levels and note, and what is refused with
// which message. Qt writes the fixtures; a format this Qt cannot write is
// skipped.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <random>

#include "foreign/ForeignPictures.h"
#include "job/OpenFile.h"
#include "platform/File.h"
#include "support/Fixtures.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

std::uint16_t Wide(int v) { return static_cast<std::uint16_t>(v * 257); }

// Red, green, blue and yellow quarters: grey 76, 150, 29 and 226.
QImage Quarters(int width, int height) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            image.setPixel(
                x, y,
                !bottom ? (right ? qRgb(0, 255, 0) : qRgb(255, 0, 0)) : (right ? qRgb(255, 255, 0) : qRgb(0, 0, 255)));
        }
    return image;
}
bool QuartersAreGrey(const RasterImage& p) {
    auto at = [&](int x, int y) { return p.pixels[static_cast<std::size_t>(y) * p.width + x]; };
    const int w = p.width, h = p.height;
    return at(1, 1) == 76 && at(w - 1, 0) == 150 && at(0, h - 1) == 29 && at(w - 1, h - 1) == 226;
}

// Every value of 16 bits once, row by row.
QImage Ramp16() {
    QImage image(256, 256, QImage::Format_Grayscale16);
    for (int y = 0; y < 256; ++y) {
        auto* row = reinterpret_cast<std::uint16_t*>(image.scanLine(y));
        for (int x = 0; x < 256; ++x) row[x] = static_cast<std::uint16_t>(y * 256 + x);
    }
    return image;
}
bool RampIsRounded(const RasterImage& p) {
    for (int v = 0; v < 65536; ++v)
        if (p.pixels[static_cast<std::size_t>(v)] != (v + 128) / 257) return false;
    return true;
}

// Black whose cover grows from transparent at the left to opaque at the right.
QImage FadingBlack() {
    QImage image(256, 256, QImage::Format_ARGB32);
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 256; ++x) image.setPixel(x, y, qRgba(0, 0, 0, x));
    return image;
}
bool FadeIsOverWhite(const RasterImage& p) {
    for (int x = 0; x < 256; ++x)
        if (p.pixels[static_cast<std::size_t>(255) * 256 + x] != GreyLevel(0, 0, 0, Wide(x))) return false;
    return p.pixels[0] == 255 && p.pixels[255] == 0;
}

QImage Grey(const RasterImage& picture) {
    QImage image(picture.width, picture.height, QImage::Format_Grayscale8);
    for (int y = 0; y < picture.height; ++y)
        std::copy_n(picture.pixels.data() + static_cast<std::size_t>(y) * picture.width, picture.width,
                    image.scanLine(y));
    return image;
}
const RasterImage& Natural() {
    static const RasterImage picture = fixtures::NaturalPicture(300, 260);
    return picture;
}
bool IsNatural(const RasterImage& p) { return p.width == 300 && p.height == 260 && p.pixels == Natural().pixels; }
bool IsNearFlat100(const RasterImage& p) {
    for (std::uint8_t v : p.pixels)
        if (v < 99 || v > 101) return false;
    return true;
}

// The file as Qt writes it; none when this Qt cannot write the format.
std::optional<Bytes> Written(const QImage& image, const char* format, int quality = -1, int compression = -1) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    if (quality >= 0) writer.setQuality(quality);
    if (compression >= 0) writer.setCompression(compression);
    if (!writer.canWrite() || !writer.write(image)) return std::nullopt;
    return Bytes(bytes.begin(), bytes.end());
}

// A PNG whose header declares a size its data does not hold.
Bytes PngDeclaring(std::uint32_t width, std::uint32_t height) {
    Bytes png = *Written(QImage(256, 256, QImage::Format_Grayscale8), "png");
    auto put = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) png[at + i] = static_cast<std::uint8_t>(v >> (24 - 8 * i));
    };
    put(16, width);
    put(20, height);
    // The header's checksum, so that only the size is wrong.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 12; i < 29; ++i) {
        crc ^= png[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    put(29, ~crc);
    return png;
}

struct Case {
    const char* name;
    std::function<std::optional<Bytes>()> make;
    bool opens;
    std::function<bool(const RasterImage&)> pixelsRight;  // when it opens
    std::string noteOrMessage;                            // the note of the opened picture, or the message shown
    ImportLimits limits = {};
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

class ForeignPictures : public ::testing::TestWithParam<Case> {};

TEST_P(ForeignPictures, OpenAsTheTableSays) {
    const Case& c = GetParam();
    const std::optional<Bytes> bytes = c.make();
    if (!bytes) GTEST_SKIP() << "this Qt cannot write " << c.name;
    std::random_device seed;
    const fs::path folder = fs::temp_directory_path() / ("tessaran-foreign-" + std::to_string(seed()));
    fs::create_directories(folder);
    const std::string path = (folder / c.name).string();
    std::ofstream(path, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));

    fixtures::MessageRecorder messages;
    OpenResult opened = OpenFile(path, &::ForeignPictures(), c.limits);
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
        ASSERT_EQ(messages.texts().size(), 1u);
        EXPECT_EQ(messages.texts()[0].rfind(c.noteOrMessage, 0), 0u) << messages.texts()[0];
        EXPECT_EQ(messages.messages()[0].second, platform::MessageIcon::Stop);
    }
}

const Case kCases[] = {
    {"colour.png", [] { return Written(Quarters(256, 256), "png"); }, true, QuartersAreGrey,
     "converted to 8-bit grey from 8-bit colour PNG"},
    {"ramp16.png", [] { return Written(Ramp16(), "png"); }, true, RampIsRounded,
     "converted to 8-bit grey from 16-bit grey PNG"},
    {"fading.png", [] { return Written(FadingBlack(), "png"); }, true, FadeIsOverWhite,
     "converted to 8-bit grey from 8-bit grey PNG with alpha"},
    {"grey.pgm", [] { return Written(Grey(Natural()), "pgm"); }, true, IsNatural, "read from 8-bit grey PGM"},
    {"colour.ppm", [] { return Written(Quarters(300, 256), "ppm"); }, true, QuartersAreGrey,
     "converted to 8-bit grey from 8-bit colour PPM"},
    {"flat100.jpg",
     [] {
         QImage image(320, 256, QImage::Format_Grayscale8);
         image.fill(100);
         return Written(image, "jpeg", 95);
     },
     true, IsNearFlat100, "read from 8-bit grey JPEG"},
    // 24 bits: the system's own reader refuses it (pixels at 54), the library takes it.
    {"colour24.bmp", [] { return Written(Quarters(256, 300), "bmp"); }, true, QuartersAreGrey,
     "converted to 8-bit grey from 8-bit colour BMP"},
    // The system's own 8-bit BMP keeps its reader, indices as grey levels.
    {"own.bmp",
     [] {
         RasterImage picture = Natural();
         return std::optional<Bytes>(fixtures::BmpBytes(picture));
     },
     true, IsNatural, ""},
    {"lzw.tif", [] { return Written(Grey(Natural()), "tiff", -1, 1); }, true, IsNatural, "read from 8-bit grey TIFF"},
    {"lossless.webp", [] { return Written(Grey(Natural()), "webp", 100); }, true, IsNatural,
     "read from 8-bit grey WebP"},
    {"small.png", [] { return Written(Quarters(200, 150), "png"); }, false, nullptr,
     "small.png: the picture is 200 x 150 pixels; it must be at least 256 x 256."},
    {"small8.bmp",
     [] {
         RasterImage picture = fixtures::NaturalPicture(255, 300);
         return std::optional<Bytes>(fixtures::BmpBytes(picture));
     },
     false, nullptr, "small8.bmp: the picture is 255 x 300 pixels"},
    {"huge.png", [] { return std::optional<Bytes>(PngDeclaring(60000, 60000)); }, false, nullptr,
     "huge.png: the picture declares 60000 x 60000 pixels"},
    {"wide.png", [] { return std::optional<Bytes>(PngDeclaring(70000, 256)); }, false, nullptr,
     "wide.png: the picture declares 70000 x 256 pixels"},
    {"bounded.png", [] { return Written(Quarters(512, 512), "png"); }, false, nullptr,
     "bounded.png: the picture declares 512 x 512 pixels; at most 65536 pixels", ImportLimits{65536}},
    {"truncated.png",
     [] {
         Bytes png = *Written(Grey(Natural()), "png");
         png.resize(png.size() / 2);
         return std::optional<Bytes>(png);
     },
     false, nullptr, "truncated.png: the PNG picture cannot be read"},
    {"notes.txt",
     [] {
         return std::optional<Bytes>(Bytes{'j', 'u', 's', 't', ' ', 't', 'e', 'x', 't', '\n'});
     },
     false, nullptr, "Service unknown for notes.txt"},
};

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
    file.Seek(0);
    RasterImage back;
    const ImportResult read = ::ForeignPictures().Read(file, back, {});
    ASSERT_EQ(read.outcome, ImportResult::Outcome::Read);
    EXPECT_EQ(read.origin.Note(), "read from 8-bit grey PNG");
    EXPECT_EQ(back.width, 301);
    EXPECT_EQ(back.pixels, picture.pixels);
}

}  // namespace
