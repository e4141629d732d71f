#pragma once
// Writing a grey picture in the format its file name asks for: the system's
// own BMP, PGM (binary, 8-bit, "P5"), or PNG through the picture library.

#include <optional>
#include <string>

#include "files/RasterImage.h"

class PictureLibrary;
namespace platform {
class File;
}

enum class PictureFormat { Bmp, Png, Pgm };

// By the name's extension, in any letter case: .bmp, .png, .pgm; a name
// without an extension is a BMP; any other extension asks for a format this
// program does not write, and a name that is only an extension (".png"): none.
std::optional<PictureFormat> PictureFormatForName(const std::string& path);
// "bmp", "png" or "pgm"; none for another word.
std::optional<PictureFormat> PictureFormatNamed(const std::string& word);

// Writes the picture from the file's first byte. PNG needs the library.
void WritePictureAs(RasterImage& picture, PictureFormat format, const PictureLibrary& pictures, platform::File& file);

// A binary 8-bit PGM: "P5", width, height, 255, then the rows from the top.
void WritePgm(const RasterImage& picture, platform::File& file);
