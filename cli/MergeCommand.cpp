// merge: the parts of one picture's encoding into its compressed file.

#include <cstdio>
#include <string>

#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/OutputNames.h"
#include "cli/Report.h"
#include "cli/ShownNames.h"
#include "cli/StandardStreams.h"
#include "files/Document.h"
#include "files/EncodingPart.h"
#include "files/QuadtreeFile.h"
#include "files/QuadtreePart.h"
#include "platform/File.h"
#include "platform/SafeFile.h"

namespace cli {
namespace {

// Reads every part into memory, merges them and writes one compressed or quadtree file. The first
// part decides which of two branches runs. Both check the output name first, then merge, and write
// only when the merge returns an empty refusal, so a refused merge leaves an existing output as it
// was.
const char* const kMergeHelp =
    "usage: tessaran-cli merge PART.tsp... OUT.tsi|OUT.tsq [--force]\n"
    "\n"
    "Puts the parts written by 'tessaran-cli encode --part K/N' together into\n"
    "the compressed file one whole encoding writes (its encoding seconds are\n"
    "the sum of the parts'). Every part of 1..N must be given once, all of the\n"
    "same picture with the same settings; otherwise, or when a part is\n"
    "damaged, the merge names the part at fault and writes nothing. The merged\n"
    "file's error figure is measured on the picture the parts carry. OUT.tsi\n"
    "'-' writes standard output. 'tessaran-cli encode --part 1/1 --help'\n"
    "describes the parts. The parts of a quadtree encoding (--method quadtree)\n"
    "merge into its quadtree file (.tsq) in the same way.\n"
    "\n"
    "  --force    write OUT.tsi over a picture, a file that is not a\n"
    "             compressed file or a read-only one\n"
    "\n"
    "Exit codes: 0 done; 1 a part refused or OUT.tsi unwritable; 2 usage.\n";

// Returns the whole input or throws; a short read is never passed on as a smaller part. An empty
// file skips the read and gives an empty vector, leaving the merge to judge it.
std::vector<std::uint8_t> ReadWhole(const std::string& path) {
    if (IsStandardStream(path)) return ReadStandardInput().bytes();
    platform::DiskFile file(path, platform::DiskFile::Mode::Read);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Length()));
    if (!bytes.empty() && file.Read(bytes.data(), bytes.size()) != bytes.size())
        throw platform::FileError(path, "Read error");
    return bytes;
}

}  // namespace

int MergeCommand(const Args& args, const PictureLibrary& pictures) {
    const Options options(args, {}, {"help", kForce});
    if (options.Has("help")) {
        std::fputs(kMergeHelp, stdout);
        return kSuccess;
    }
    const std::vector<std::string>& names = options.positional();
    // One part and the output are the least that makes sense. This also guarantees that
    // parts.front() below has something to return.
    if (names.size() < 2) throw UsageError("needs PART.tsp... and OUT.tsi");
    // The last name is always the output, and all before it are parts. The reference stays valid
    // because options lives to the end of the function.
    const std::string& outPath = names.back();
    std::vector<NamedPart> parts;
    // Stops one short of the output: with "a b out", indexes 0 and 1 are read. Each part keeps its
    // printable name, so that a refusal can say which one is at fault.
    for (std::size_t i = 0; i + 1 < names.size(); ++i) parts.push_back({Shown(names[i]), ReadWhole(names[i])});
    // The first part names the kind of the file the merge writes.
    if (PartFileKind(parts.front().bytes) == PartKind::Quadtree) {
        // Done before the merge, so a bad output name is reported without the work of merging
        // first.
        CheckCompressedOutput(outPath, Forced(options), pictures, CompressedKind::Quadtree);
        quadtree::QuadtreeImage set;
        // An empty string means success and a filled set; any other text is the reason, printed as
        // it stands.
        const std::string refusal = MergeQuadtreeParts(parts, set);
        if (!refusal.empty()) {
            std::fprintf(stderr, "tessaran-cli merge: refused: %s; nothing written\n", refusal.c_str());
            return kRefused;
        }
        const std::vector<std::uint8_t> bytes = QuadtreeFileBytes(set);
        if (IsStandardStream(outPath))
            WriteStandardOutput(bytes);
        else
            platform::WriteFileSafely(
                outPath, [&](platform::File& file) { file.Write(bytes.data(), bytes.size()); },
                platform::WriteRules{Forced(options)});
        return kSuccess;
    }
    // Left at the default kind, unlike the quadtree branch above, so an existing output is judged
    // as a plain compressed file.
    CheckCompressedOutput(outPath, Forced(options), pictures);
    Document doc;
    const std::string refusal = MergeParts(parts, doc.compressedImage);
    if (!refusal.empty()) {
        std::fprintf(stderr, "tessaran-cli merge: refused: %s; nothing written\n", refusal.c_str());
        return kRefused;
    }
    // The error figure is the one the merge has just put into the set, so this must follow
    // MergeParts.
    SaveCompressedOutput(doc, outPath, doc.compressedImage.meanSquaredError, Forced(options));
    return kSuccess;
}

}  // namespace cli
