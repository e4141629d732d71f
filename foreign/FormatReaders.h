#pragma once
// The readers of the picture library, one per format, and what they share.
// Each takes the file at its first byte, after its signature was seen, and
// decodes into the grey picture by the rule of files/GreyConversion.h. Each
// checks the size the file declares and the memory it will take before it
// allocates, and refuses a file that ends before its picture does. What a
// library has to say of a bad file becomes the refusal's reason; nothing of
// it reaches standard error.

#include <cstdint>
#include <string>

#include "job/PictureLibrary.h"

namespace foreign {

ImportResult ReadPng(platform::File& file, RasterImage& picture, const ImportLimits& limits);
ImportResult ReadJpeg(platform::File& file, RasterImage& picture, const ImportLimits& limits);
ImportResult ReadTiffPicture(platform::File& file, RasterImage& picture, const ImportLimits& limits);
ImportResult ReadWebp(platform::File& file, RasterImage& picture, const ImportLimits& limits);
ImportResult ReadGif(platform::File& file, RasterImage& picture, const ImportLimits& limits);
ImportResult ReadPnm(platform::File& file, RasterImage& picture, const ImportLimits& limits);
ImportResult ReadBmpPicture(platform::File& file, RasterImage& picture, const ImportLimits& limits);

void WritePngPicture(const RasterImage& picture, platform::File& file);

// "the PNG picture cannot be read: <why>."
ImportResult CannotRead(const char* format, const std::string& why);
ImportResult Refused(std::string reason);
// A Read result for the format, with what the conversion saw.
ImportResult Read(const char* format, int bitsPerSample, const GreyConverter& converter);

// Turns the picture as an EXIF or TIFF orientation (1 to 8) says, so that it
// shows the right way up; 1 and unknown values leave it.
void Orient(RasterImage& picture, int orientation);

// 8-bit samples to the 16-bit RGBA the grey rule takes: grey, grey and
// alpha, RGB, RGBA (channels 1 to 4) for n pixels.
void WidenRow(const std::uint8_t* samples, int channels, std::size_t n, std::uint16_t* rgba);

}  // namespace foreign
