/*
 * Guards and writes a command's compressed output. CheckCompressedOutput refuses names that look
 * like a mistake before any work is done, and SaveCompressedOutput writes the result to a file or
 * standard output. SaveUnderKeepingName works through the names from KeepingNames until one can be
 * written, which keeps a result under a new name without replacing anything.
 */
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
#include "platform/File.h"
#include "platform/Folders.h"

namespace cli {

namespace {

// The extension after the name's last '.', lower case; empty without one.
std::string Extension(const std::string& path) {
    // The folder is cut off first, so that a dot in it is not taken for the name's: "a.b/c" has no
    // extension.
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    // A leading dot marks a hidden file, not an extension, so ".bmp" gives an empty result.
    if (dot == std::string::npos || dot == 0) return {};
    std::string extension = name.substr(dot + 1);
    // The lambda takes unsigned char because tolower is undefined for the negative values a plain
    // char can have.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return extension;
}

bool IsPictureExtension(const std::string& extension, const PictureLibrary& pictures) {
    static const char* const kOwn[] = {"bmp",  "dib", "tif", "tiff", "png", "jpg", "jpeg", "jpe",
                                       "jfif", "pgm", "ppm", "pbm",  "pnm", "gif", "webp"};
    for (const char* own : kOwn)
        if (extension == own) return true;
    // The fixed list holds whatever the library can read; its extensions only add to it. They are
    // compared as given, against a lower-case extension.
    const std::vector<std::string> known = pictures.ReadableExtensions();
    return std::find(known.begin(), known.end(), extension) != known.end();
}

// True when the regular file at path holds a compressed file of the kind:
// a quadtree file of any version counts, so a newer one can be replaced.
bool HoldsCompressedFile(const std::string& path, CompressedKind kind) {
    platform::DiskFile file(path, platform::DiskFile::Mode::Read);
    if (kind == CompressedKind::Quadtree) return HasQuadtreeSignature(file);
    // The probe is thrown away; only whether the file reads as a compressed one matters.
    CompressedImage probe;
    return ReadCompressed(probe, file);
}

}  // namespace

void CheckCompressedOutput(const std::string& path, bool force, const PictureLibrary& pictures, CompressedKind kind) {
    if (IsStandardStream(path)) {
        RefuseTerminalOutput("a compressed file");
        return;
    }
    // Skips both checks below, the name and the existing content. The terminal check above still
    // applies, since a stream returns before this.
    if (force) return;
    const bool tree = kind == CompressedKind::Quadtree;
    const std::string extension = Extension(path);
    if (!extension.empty() && IsPictureExtension(extension, pictures))
        throw FileNameRefusal("the output '" + Shown(path) + "' is named as a picture (." + extension + "); " +
                              (tree ? "a quadtree file is named .tsq" : "a compressed file is named .tsi") +
                              " (--force writes it there all the same)");
    // stat follows links, so a link is judged by the file it leads to. A path that does not exist
    // passes, and so does anything that is not a regular file; those are left to the write itself.
    struct stat status {};
    if (::stat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) && !HoldsCompressedFile(path, kind))
        throw FileNameRefusal("the output '" + Shown(path) + "' exists and is not " +
                              (tree ? "a quadtree file" : "a compressed file") + " (--force replaces it)");
}

// Lists candidates folder by folder: the output's own, the current one, then the checkpoint folder
// if there is one. For "out/a.tsi" and "tsi" that is "out/a-kept.tsi", "out/a-kept-2.tsi" and so
// on to 20, then "a-kept.tsi" and its followers.
std::vector<std::string> KeepingNames(const std::string& outPath, const std::string& suffix) {
    const bool stream = IsStandardStream(outPath);
    const std::string name = stream ? std::string() : platform::FileNameOf(outPath);
    const std::size_t dot = name.rfind('.');
    // Drops the extension but keeps a name such as ".tsi" whole. With no name at all, as for
    // standard output, the base becomes "encoded-kept".
    const std::string stem = (dot == std::string::npos || dot == 0 ? name : name.substr(0, dot));
    const std::string base = (stem.empty() ? "encoded" : stem) + "-kept";
    std::vector<std::string> folders = {""};
    // What is left of the path without its file name, slash included: "out/a.tsi" gives "out/". A
    // bare name gives the empty folder, which then stands in the list twice.
    if (!stream) folders.insert(folders.begin(), outPath.substr(0, outPath.size() - name.size()));
    if (const std::optional<std::string> own = platform::CheckpointFolder()) folders.push_back(*own + "/");
    std::vector<std::string> names;
    for (const std::string& folder : folders)
        for (int n = 1; n <= 20; ++n)
            names.push_back(folder + base + (n == 1 ? "" : "-" + std::to_string(n)) + "." + suffix);
    return names;
}

std::optional<std::string> SaveUnderKeepingName(const std::string& outPath, const std::string& suffix,
                                                const std::function<void(const std::string&)>& saveAsNew) {
    // No candidate's folder can equal this, as each is empty or ends in a slash, so the first name
    // always counts as a new folder.
    std::string folderTried = "\x01";
    bool folderFailed = false;
    for (const std::string& name : KeepingNames(outPath, suffix)) {
        const std::string folder = name.substr(0, name.size() - platform::FileNameOf(name).size());
        // A failure is remembered for the current folder only. This relies on KeepingNames
        // grouping its names by folder.
        if (folder != folderTried) {
            folderTried = folder;
            folderFailed = false;
        }
        struct stat st {};
        // lstat does not follow links, so even a link leading nowhere counts as a taken name and
        // is passed over.
        if (folderFailed || ::lstat(name.c_str(), &st) == 0) continue;
        try {
            saveAsNew(name);
            return name;
        } catch (const platform::FileError&) {
            // One failed write rules out the folder's remaining names, so the next attempt is made
            // in another folder. Exceptions other than FileError go through to the caller.
            folderFailed = true;
        }
    }
    return std::nullopt;
}

void SaveCompressedOutput(Document& document, const std::string& path, int meanSquaredError, bool force) {
    if (!IsStandardStream(path)) {
        SaveJobResult(document, path, meanSquaredError, platform::SystemWriteCalls(), platform::WriteRules{force});
        return;
    }
    CompressedImage& set = document.compressedImage;
    // SaveJobResult is given the error as an argument, but WriteCompressed takes only the set, so
    // the figure has to be stored there first.
    set.meanSquaredError = SavedError(meanSquaredError);
    // The file is built whole in memory before a byte goes out, so an exception while building it
    // leaves standard output untouched.
    platform::MemoryFile staged;
    WriteCompressed(set, staged);
    WriteStandardOutput(staged.bytes());
}

}  // namespace cli
