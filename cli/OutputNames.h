#pragma once
// Where encode and resume put the compressed file, checked before any work:
// a file the user already has is never replaced by one by mistake.

#include <functional>
#include <optional>
#include <string>
#include <vector>

struct Document;
class PictureLibrary;

namespace cli {

// The kind of compressed file a job writes: the fixed grid's .tsi or the
// adaptive partition's .tsq.
enum class CompressedKind { Fixed, Quadtree };

// Refuses (FileNameRefusal, exit 2) an output named as a picture (.png,
// .bmp, .jpg, ...: the transform set would take the picture's place; the
// library's formats count too) or an existing file that is not a compressed
// file of the kind written, unless force; "-" (standard output) only when
// that is not a terminal.
void CheckCompressedOutput(const std::string& path, bool force, const PictureLibrary& pictures,
                           CompressedKind kind = CompressedKind::Fixed);

// The names a result that could not be saved as OUT is kept under, in the
// order tried: beside OUT, in the working folder, in the checkpoint folder;
// OUT's name before its last '.' and "-kept", then "-2" ... "-20", then
// ".suffix".
std::vector<std::string> KeepingNames(const std::string& outPath, const std::string& suffix);

// Saves a result under the first keeping name that is free, with saveAsNew
// (which must never replace a file); after a name fails, the rest of its
// folder is passed over. The name used, or none when every one failed.
std::optional<std::string> SaveUnderKeepingName(const std::string& outPath, const std::string& suffix,
                                                const std::function<void(const std::string&)>& saveAsNew);

// Writes the finished transform set with its error figure: to the file
// through its temporary (a read-only one replaced only with force), or for
// "-" to standard output.
void SaveCompressedOutput(Document& document, const std::string& path, int meanSquaredError, bool force = false);

}  // namespace cli
