#pragma once
// Where encode and resume put the compressed file, checked before any work:
// a file the user already has is never replaced by one by mistake.

#include <string>

struct Document;
class PictureLibrary;

namespace cli {

// Refuses (FileNameRefusal, exit 2) an output named as a picture (.png,
// .bmp, .jpg, ...: the transform set would take the picture's place; the
// library's formats count too) or an existing file that is not a compressed
// file, unless force; "-" (standard output) only when that is a terminal.
void CheckCompressedOutput(const std::string& path, bool force, const PictureLibrary& pictures);

// The same for a quadtree file (.tsq): an existing file must be one.
void CheckQuadtreeOutput(const std::string& path, bool force, const PictureLibrary& pictures);

// Writes the finished transform set with its error figure: to the file
// through its temporary (a read-only one replaced only with force), or for
// "-" to standard output.
void SaveCompressedOutput(Document& document, const std::string& path, int meanSquaredError, bool force = false);

}  // namespace cli
