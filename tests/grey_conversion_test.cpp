// The one rule by which a picture of another program becomes 8-bit grey.
#include <gtest/gtest.h>

#include <vector>

#include "files/GreyConversion.h"

namespace {

// Feeds 16-bit samples to GreyLevel one pixel at a time, then to a GreyConverter as whole rows,
// and compares the results with fixed levels. The converter also carries two flags from row to
// row, and the last test reads them before and after a coloured, see-through pixel, then checks
// the sentence PictureOrigin builds from such facts.
constexpr std::uint16_t kOpaque = 65535;
// Multiplying by 257 maps 0..255 exactly onto 0..65535 (255 * 257 = 65535), so an 8-bit level goes
// in without rounding.
std::uint16_t Wide(int v) { return static_cast<std::uint16_t>(v * 257); }

TEST(GreyRule, ColoursGiveTheirRec601LumaAndGreyStaysExact) {
    const struct {
        int r, g, b;
        int grey;
    } cases[] = {
        {255, 0, 0, 76}, {0, 255, 0, 150}, {0, 0, 255, 29}, {255, 255, 0, 226}, {255, 255, 255, 255}, {0, 0, 0, 0},
    };
    // Full red is 0.299 * 255 = 76.2, hence 76; full green is 0.587 * 255 = 149.7, hence 150.
    for (const auto& c : cases)
        EXPECT_EQ(GreyLevel(Wide(c.r), Wide(c.g), Wide(c.b), kOpaque), c.grey) << c.r << "," << c.g << "," << c.b;
    for (int v = 0; v < 256; ++v) EXPECT_EQ(GreyLevel(Wide(v), Wide(v), Wide(v), kOpaque), v);
}

TEST(GreyRule, SixteenBitSamplesRoundToTheNearestLevel) {
    // v / 257 to the nearest: 128 is below one half, 129 above.
    const struct {
        int wide, grey;
    } cases[] = {{0, 0},       {128, 0},     {129, 1},     {385, 1},     {386, 2},
                 {32767, 127}, {32896, 128}, {65406, 254}, {65407, 255}, {65535, 255}};
    for (const auto& c : cases) {
        const auto v = static_cast<std::uint16_t>(c.wide);
        EXPECT_EQ(GreyLevel(v, v, v, kOpaque), c.grey) << c.wide;
    }
}

TEST(GreyRule, AlphaLaysThePixelOverWhite) {
    EXPECT_EQ(GreyLevel(0, 0, 0, 0), 255);          // transparent black is white
    EXPECT_EQ(GreyLevel(Wide(255), 0, 0, 0), 255);  // whatever colour it stores
    // White shows through with the uncovered share: 255 - 128 = 127.
    EXPECT_EQ(GreyLevel(0, 0, 0, Wide(128)), 127);  // half-covered black
    EXPECT_EQ(GreyLevel(Wide(100), Wide(100), Wide(100), Wide(255)), 100);
}

TEST(GreyRule, TheConverterNotesColourAndAlphaForTheUser) {
    GreyConverter converter;
    // Four samples a pixel, alpha last; ConvertRow counts pixels, so these eight samples are a row
    // of 2.
    std::vector<std::uint16_t> greyRow = {Wide(10), Wide(10), Wide(10), kOpaque, Wide(20), Wide(20), Wide(20), kOpaque};
    std::uint8_t out[2];
    converter.ConvertRow(greyRow.data(), 2, out);
    EXPECT_EQ(out[0], 10);
    EXPECT_EQ(out[1], 20);
    EXPECT_FALSE(converter.sawColour());
    EXPECT_FALSE(converter.sawAlpha());
    // Green is one level off and alpha is below full, so this single pixel must raise both flags.
    std::vector<std::uint16_t> colourRow = {Wide(10), Wide(11), Wide(10), Wide(3)};
    converter.ConvertRow(colourRow.data(), 1, out);
    EXPECT_TRUE(converter.sawColour());
    EXPECT_TRUE(converter.sawAlpha());

    PictureOrigin origin{"PNG", true, 16, true, true};
    EXPECT_EQ(origin.Note(), "converted to 8-bit grey from 16-bit colour PNG with alpha");
    // The outer parentheses stop the macro from splitting the braced list at its commas.
    EXPECT_EQ((PictureOrigin{"PGM", true, 8, false, false}.Note()), "read from 8-bit grey PGM");
    EXPECT_EQ((PictureOrigin{"BMP", false, 8, false, false}.Note()), "");
}

}  // namespace
