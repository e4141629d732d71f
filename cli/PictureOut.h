#pragma once
// Where decode and sample write their picture: a file, or standard output
// for "-", in the format --format names or else the file name asks for.

#include <string>

#include "job/PictureOutput.h"

namespace cli {

class Options;

// The format of the output picture, settled before any work: --format
// bmp|png|pgm, else the name's extension (.bmp, .png, .pgm; none: BMP; "-":
// BMP). Any other extension, or a picture bound for a terminal, is a usage error.
PictureFormat OutputFormat(const std::string& path, const Options& options);

// Writes it (a PNG through pictures): a file through the safe writer (a
// read-only one replaced only with force), "-" to standard output.
void WriteOutputPicture(RasterImage& picture, const std::string& path, PictureFormat format,
                        const PictureLibrary& pictures, bool force = false);

}  // namespace cli
