// The codecs of other formats on grey pictures made here, the contenders'
// settings, and the result table's rules for appending.

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "job/Quality.h"
#include "othercodecs/Codec.h"
#include "rd/Batch.h"
#include "rd/Contender.h"
#include "rd/ResultTable.h"

namespace {

rd::Picture Sample(int w, int h) {
    rd::Picture p;
    p.path = "sample";
    p.width = w;
    p.height = h;
    p.pixels.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.pixels[y * w + x] = static_cast<std::uint8_t>(128 + 60 * std::sin(x / 9.0) * std::cos(y / 13.0) +
                                                            ((x / 32 + y / 32) % 2) * 40 - 20);
    return p;
}

TEST(OtherCodecs, EachCodesAGreyPictureAndRefusesAStreamThatIsNotItsOwn) {
    const rd::Picture p = Sample(96, 80);
    for (const othercodecs::Codec* codec : othercodecs::Codecs()) {
        SCOPED_TRACE(codec->Name());
        if (!codec->Unusable().empty()) continue;
        const auto low = codec->Encode(p.pixels.data(), p.width, p.height, 10);
        const auto high = codec->Encode(p.pixels.data(), p.width, p.height, 90);
        EXPECT_LT(low.size(), high.size());
        const auto decoded = codec->Decode(high, p.width, p.height);
        ASSERT_EQ(decoded.size(), p.pixels.size());
        const auto f = quality::Measure(p.pixels.data(), decoded.data(), p.width, p.height);
        EXPECT_GT(f.psnr, 30.0);
        EXPECT_GT(f.ssim, 0.9);
        // Of another size than asked, cut short, or nothing like a stream.
        EXPECT_THROW(codec->Decode(high, p.width + 1, p.height), othercodecs::CodecError);
        EXPECT_THROW(codec->Decode(std::vector<std::uint8_t>(high.begin(), high.begin() + 20), p.width, p.height),
                     othercodecs::CodecError);
        EXPECT_THROW(codec->Decode(std::vector<std::uint8_t>(300, 0x5a), p.width, p.height), othercodecs::CodecError);
    }
    // Every codec the program knows is either in the build or named as absent.
    EXPECT_EQ(othercodecs::Codecs().size() + othercodecs::AbsentCodecs().size(), othercodecs::KnownNames().size());
}

TEST(Contenders, SettingsAreCheckedBeforeAnythingRuns) {
    const rd::Contender* fast = rd::FindContender("fast");
    const rd::Contender* mc = rd::FindContender("mc");
    ASSERT_TRUE(fast && mc);
    for (const char* good : {"5/7", "6/8"}) EXPECT_EQ(fast->CheckSetting(good), "") << good;
    for (const char* bad : {"", "5", "4/7", "5/9", "5/7/30", "5/7x", "q50", "/7"})
        EXPECT_NE(fast->CheckSetting(bad), "") << bad;
    EXPECT_EQ(mc->CheckSetting("6/8/30"), "");
    EXPECT_NE(mc->CheckSetting("6/8/5"), "");
    if (const rd::Contender* jpeg = rd::FindContender("jpeg")) {
        EXPECT_EQ(jpeg->CheckSetting("q1"), "");
        EXPECT_EQ(jpeg->CheckSetting("q100"), "");
        for (const char* bad : {"q0", "q101", "50", "q05", "q5x"}) EXPECT_NE(jpeg->CheckSetting(bad), "") << bad;
    }
    const rd::Contender* quadtree = rd::FindContender("quadtree");
    ASSERT_TRUE(quadtree && quadtree->Fractal());
    for (const char* good : {"0.1", "6", "1.25", "64"}) EXPECT_EQ(quadtree->CheckSetting(good), "") << good;
    for (const char* bad : {"", "0.05", "65", "5/7", "q50", ".5", "6.", "1.2.3", "-1"})
        EXPECT_NE(quadtree->CheckSetting(bad), "") << bad;
    // A fractal point is measured on the decoding of its file (the .tsi, the
    // .tsq); a picture the method cannot take is an error row.
    struct Point {
        const char* contender;
        const char* setting;
        int side;
        std::uint64_t bytes;  // 0: refused
    };
    for (const Point& point : {Point{"fast", "5/7", 256, 3986}, Point{"quadtree", "6", 256, 2690},
                               Point{"quadtree", "1.5", 256, 4667}, Point{"quadtree", "6", 48, 0}}) {
        SCOPED_TRACE(std::string(point.contender) + " " + point.setting + " " + std::to_string(point.side));
        const rd::Row row =
            rd::MeasurePoint(Sample(point.side, point.side), *rd::FindContender(point.contender), point.setting, 2);
        if (point.bytes == 0) {
            EXPECT_FALSE(row.ok());
            continue;
        }
        ASSERT_TRUE(row.ok()) << row.error;
        EXPECT_EQ(row.bytes, point.bytes);
        EXPECT_GT(row.psnr, 20.0);
        EXPECT_NEAR(row.bpp, point.bytes * 8.0 / (point.side * point.side), 1e-12);
    }
}

TEST(ResultTable, AppendsOnlyToATableOfTheSameColumns) {
    rd::Row measured;
    measured.picture = "a, \"b\".png";
    measured.codec = "jpeg";
    measured.setting = "q50";
    measured.width = 300;
    measured.height = 256;
    measured.bytes = 1234;
    measured.bpp = 0.128542;
    measured.psnr = INFINITY;
    measured.ssim = 1.0;
    rd::Row failed;
    failed.picture = "broken.png";
    failed.error = "Service unknown for broken.png";
    for (const auto format : {rd::TableFormat::Csv, rd::TableFormat::JsonLines}) {
        SCOPED_TRACE(format == rd::TableFormat::Csv ? "CSV" : "JSON Lines");
        const std::string table =
            rd::TableHeader(format) + rd::FormatRow(measured, format) + rd::FormatRow(failed, format);
        const rd::TableContent read = rd::ReadTable(table, format);
        ASSERT_TRUE(read.isTable) << read.refusal;
        ASSERT_EQ(read.rows.size(), 2u);
        EXPECT_EQ(read.rows[0].picture, measured.picture);
        EXPECT_EQ(read.rows[0].bytes, 1234u);
        EXPECT_TRUE(std::isinf(read.rows[0].psnr));
        EXPECT_EQ(read.rows[1].error, failed.error);
        EXPECT_EQ(rd::DoneKeys(read.rows).size(), 1u);  // the failed row is tried again
        EXPECT_FALSE(read.endsMidLine);

        // A row cut off by a kill: the rows before it count, it does not.
        const std::string cut = table + rd::FormatRow(measured, format).substr(0, 20);
        const rd::TableContent partial = rd::ReadTable(cut, format);
        ASSERT_TRUE(partial.isTable) << partial.refusal;
        EXPECT_EQ(partial.rows.size(), 2u);
        EXPECT_TRUE(partial.endsMidLine);
        // An appender cuts the file back to the rows it read, so the table
        // stays one a later run can read again.
        EXPECT_EQ(partial.completeBytes, table.size());
        EXPECT_TRUE(
            rd::ReadTable(cut.substr(0, partial.completeBytes) + rd::FormatRow(measured, format), format).isTable);

        EXPECT_TRUE(rd::ReadTable("", format).isTable);
    }
    // What is no table of these columns is refused.
    for (const std::string& other :
         std::vector<std::string>{"picture,codec,setting\nx,y,z\n", "hello\n", "{\"picture\":\"x\"}\n",
                                  rd::TableHeader(rd::TableFormat::Csv) + "a,b\n"}) {
        EXPECT_FALSE(rd::ReadTable(other, rd::TableFormat::Csv).isTable) << other;
        EXPECT_FALSE(rd::ReadTable(other, rd::TableFormat::JsonLines).isTable) << other;
    }
    // A CSV table is no JSON Lines table, nor the other way round.
    EXPECT_FALSE(rd::ReadTable(rd::TableHeader(rd::TableFormat::Csv), rd::TableFormat::JsonLines).isTable);
    EXPECT_FALSE(rd::ReadTable(rd::FormatRow(measured, rd::TableFormat::JsonLines), rd::TableFormat::Csv).isTable);
}

}  // namespace
