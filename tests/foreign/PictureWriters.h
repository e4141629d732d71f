#pragma once
// Fixtures for the opening of other programs' pictures, written by the
// libraries those programs use: PNG through libpng, JPEG through libjpeg,
// TIFF through libtiff, lossless WebP through libwebp; PGM, PPM and 24-bit
// BMP, which are a header and the samples, laid out here.

#include <cstdint>
#include <vector>

namespace picture_writers {

using Bytes = std::vector<std::uint8_t>;

// 8-bit samples row by row, the channels of a pixel side by side: 1 grey,
// 2 grey and alpha, 3 red, green and blue.
struct Pixels {
    int width = 0;
    int height = 0;
    int channels = 1;
    std::vector<std::uint8_t> samples;
};

Bytes Png(const Pixels& pixels);
// A 16-bit grey PNG; samples row by row.
Bytes PngGrey16(int width, int height, const std::vector<std::uint16_t>& samples);
// Grey (1 channel) or colour (3) with LZW compression.
Bytes TiffLzw(const Pixels& pixels);
// A grey picture, as a colour WebP of equal channels (WebP has no grey).
Bytes WebpLossless(const Pixels& grey);
Bytes JpegGrey(const Pixels& grey, int quality);
// PGM (1 channel) or PPM (3), binary.
Bytes Pnm(const Pixels& pixels);
// Bottom-up rows of blue, green, red, each padded to four bytes.
Bytes Bmp24(const Pixels& colour);

}  // namespace picture_writers
