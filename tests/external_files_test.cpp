// Pictures written by an independent tool, ImageMagick's convert, made at test
// time. Skipped where convert is not installed.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "files/LittleEndian.h"
#include "files/Picture.h"
#include "platform/File.h"
#include "support/Fixtures.h"
#include "support/TempFolder.h"

namespace {

namespace fs = std::filesystem;

class ConvertedFiles : public testing::Test {
protected:
    void SetUp() override {
        if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "convert is not installed";
    }

    // Runs convert with the arguments, writing `name` into the folder; skips
    // the test when convert cannot write it (a stand-in without the real
    // tool, say).
    std::string Convert(const std::string& arguments, const std::string& name, const std::string& format = "") {
        const std::string out = folder_ / name;
        const std::string command = "convert " + arguments + " " + format + "'" + out + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0 || !fs::exists(out)) {
            skipped_ = true;
            return {};
        }
        return out;
    }
    bool skipped_ = false;

private:
    fixtures::TempFolder folder_{"tessaran-convert"};
};

bool ReadFile(const std::string& path, RasterImage& picture) {
    platform::DiskFile file(path, platform::DiskFile::Mode::Read);
    return ReadPicture(picture, file);
}

std::vector<std::uint8_t> Bytes(const std::string& path) {
    platform::DiskFile file(path, platform::DiskFile::Mode::Read);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Length()));
    file.Read(bytes.data(), bytes.size());
    return bytes;
}

}  // namespace

TEST_F(ConvertedFiles, GreyBmpAndStripedTiffReadAsConvertDecodesThem) {
    struct Case {
        int width, height, rowsPerStrip;
    } cases[] = {{256, 256, 16}, {300, 260, 16}, {451, 300, 7}};
    for (const auto& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        SCOPED_TRACE(size);
        const std::string bmp =
            Convert("-size " + size + " gradient: -type Palette -depth 8 -compress none", "g" + size + ".bmp", "BMP3:");
        const std::string tif =
            Convert("-size " + size + " gradient: -type Grayscale -depth 8 -define tiff:rows-per-strip=" +
                        std::to_string(c.rowsPerStrip) + " -compress none",
                    "g" + size + ".tif");
        // convert's own decoding of each file, as raw grey bytes.
        const std::string bmpGrey = Convert("'" + bmp + "' -depth 8", "bmp.grey", "gray:");
        const std::string tifGrey = Convert("'" + tif + "' -depth 8", "tif.grey", "gray:");
        if (skipped_) GTEST_SKIP() << "convert did not write the files";

        // What convert wrote: an 8-bit BMP with a full table, a TIFF in strips.
        const auto bmpBytes = Bytes(bmp);
        ASSERT_EQ(GetU32(&bmpBytes[10]), 1078u);
        ASSERT_EQ(GetU16(&bmpBytes[28]), 8);

        RasterImage fromBmp, fromTiff;
        ASSERT_TRUE(ReadFile(bmp, fromBmp));
        ASSERT_TRUE(ReadFile(tif, fromTiff));
        ASSERT_EQ(fromTiff.width, c.width);
        ASSERT_EQ(fromTiff.height, c.height);
        ASSERT_EQ(fromBmp.width, c.width);
        ASSERT_EQ(fromBmp.height, c.height);
        // A gradient from white at the top to black at the bottom.
        EXPECT_EQ(fromTiff.pixels.front(), 255);
        EXPECT_EQ(fromTiff.pixels.back(), 0);
        EXPECT_EQ(fromTiff.pixels, Bytes(tifGrey));
        // The BMP holds palette indices into a table of the greys used, not
        // the grey ramp: read through the table they are the levels convert decodes.
        EXPECT_EQ(fromBmp.pixels, Bytes(bmpGrey));
    }
}

TEST_F(ConvertedFiles, FormsOutsideTheNarrowKindsAreRefusedSilently) {
    struct Case {
        const char* arguments;
        const char* name;
        const char* format = "";
    } cases[] = {
        {"-size 256x256 xc:gray50 -type Palette -depth 8 -compress none", "short-table.bmp"},  // 1 table entry
        {"-size 256x256 gradient: -type Grayscale -depth 8", "24bit.bmp", "BMP3:"},
        {"-size 256x256 gradient: -type Palette -depth 8 -compress none", "v5-header.bmp"},
        {"-size 256x256 gradient: -type Grayscale -depth 8 -compress lzw", "lzw.tif"},
        {"-size 256x256 gradient: -type Grayscale -depth 16 -compress none", "16bit.tif"},
        {"-size 256x256 gradient: -type TrueColor -depth 8 -compress none", "rgb.tif"},
        {"-size 256x256 gradient: -type Grayscale -depth 8 -define tiff:endian=msb -compress none", "big-endian.tif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = Convert(c.arguments, c.name, c.format);
        if (skipped_) GTEST_SKIP() << "convert did not write the files";
        fixtures::MessageRecorder messages;
        RasterImage picture;
        EXPECT_FALSE(ReadFile(path, picture));
        EXPECT_TRUE(messages.texts().empty());
    }
}
