#include "cli/OutputNames.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "cli/Options.h"
#include "cli/ShownNames.h"
#include "cli/StandardStreams.h"
#include "files/CompressedFile.h"
#include "files/Document.h"
#include "files/QuadtreeFile.h"
#include "job/EncodingJob.h"
#include "job/PictureLibrary.h"

namespace cli {

namespace {

// The extension after the name's last '.', lower case; empty without one.
std::string Extension(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = name.substr(dot + 1);
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool IsPictureExtension(const std::string& extension, const PictureLibrary& pictures) {
    static const char* const kOwn[] = {"bmp",  "dib", "tif", "tiff", "png", "jpg", "jpeg", "jpe",
                                       "jfif", "pgm", "ppm", "pbm",  "pnm", "gif", "webp"};
    for (const char* own : kOwn)
        if (extension == own) return true;
    const std::vector<std::string> known = pictures.ReadableExtensions();
    return std::find(known.begin(), known.end(), extension) != known.end();
}

// True when the regular file at path holds a compressed file.
bool HoldsCompressedFile(const std::string& path) {
    platform::DiskFile file(path, platform::DiskFile::Mode::Read);
    CompressedImage probe;
    return ReadCompressed(probe, file);
}

// True when the regular file at path holds a quadtree file.
bool HoldsQuadtreeFile(const std::string& path) {
    platform::DiskFile file(path, platform::DiskFile::Mode::Read);
    return HasQuadtreeSignature(file);
}

void CheckOutput(const std::string& path, bool force, const PictureLibrary& pictures, const char* kind,
                 const char* extension_, bool (*holds)(const std::string&)) {
    if (IsStandardStream(path)) {
        RefuseTerminalOutput(kind);
        return;
    }
    if (force) return;
    const std::string extension = Extension(path);
    if (!extension.empty() && IsPictureExtension(extension, pictures))
        throw FileNameRefusal("the output '" + Shown(path) + "' is named as a picture (." + extension + "); " + kind +
                              " is named ." + extension_ + " (--force writes it there all the same)");
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && !holds(path))
        throw FileNameRefusal("the output '" + Shown(path) + "' exists and is not " + kind + " (--force replaces it)");
}

}  // namespace

void CheckCompressedOutput(const std::string& path, bool force, const PictureLibrary& pictures) {
    CheckOutput(path, force, pictures, "a compressed file", "tsi", HoldsCompressedFile);
}

void CheckQuadtreeOutput(const std::string& path, bool force, const PictureLibrary& pictures) {
    CheckOutput(path, force, pictures, "a quadtree file", "tsq", HoldsQuadtreeFile);
}

void SaveCompressedOutput(Document& document, const std::string& path, int meanSquaredError, bool force) {
    if (!IsStandardStream(path)) {
        SaveJobResult(document, path, meanSquaredError, platform::SystemWriteCalls(), platform::WriteRules{force});
        return;
    }
    CompressedImage& set = document.compressedImage;
    set.meanSquaredError = SavedError(meanSquaredError);
    platform::MemoryFile staged;
    WriteCompressed(set, staged);
    WriteStandardOutput(staged.bytes());
}

}  // namespace cli
