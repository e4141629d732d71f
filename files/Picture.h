#pragma once
// Reading a picture: the reader is chosen by the file's first two bytes, never
// by its name ("BM" BMP, "II" little-endian TIFF).

#include "files/RasterImage.h"

namespace platform {
class File;
}
struct PictureOrigin;

// Reads a BMP or TIFF picture from the file's first byte into a freshly
// constructed picture. True when the chosen reader accepted it; any other
// first two bytes, a big-endian TIFF's "MM" among them, and files shorter
// than 2 bytes give false without a message, the file back at its first
// byte. A true result always holds width x height pixels, at least
// minimumSide on each side. origin, when
// given, learns whether a colour table or white-is-zero samples gave the
// grey levels. A picture beyond the memory budget leaves as
// platform::OverBudget before anything is allocated for it.
bool ReadPicture(RasterImage& picture, platform::File& file, PictureOrigin* origin = nullptr,
                 int minimumSide = kMinimumPictureSide);

// Reads an uncompressed 8-bit one-sample little-endian TIFF with one image,
// in one strip or several. True when it was read and is at least
// minimumSide x minimumSide.
// "Read error" for fewer than 8 bytes, "Invalid TIFF file" for a wrong byte
// order mark or number 42; every other refusal is silent. White-is-zero
// samples are turned over, a palette picture's colour map other than the
// grey ramp applied by the grey rule, and origin, when given, told so.
bool ReadTiff(RasterImage& picture, platform::File& file, PictureOrigin* origin = nullptr,
              int minimumSide = kMinimumPictureSide);
