// info: what a file holds, told from its content as the application decides.

#include <cstdarg>
#include <cstdio>

#include "cli/BlockListing.h"
#include "cli/Commands.h"
#include "cli/InputFiles.h"
#include "cli/Json.h"
#include "cli/Options.h"
#include "cli/QuadtreeCommands.h"
#include "cli/Report.h"
#include "cli/ShownNames.h"
#include "cli/StandardStreams.h"
#include "files/DamagedFile.h"
#include "job/OpenFile.h"
#include "job/PictureLibrary.h"
#include "job/QuadtreeEncodingJob.h"
#include "job/Quality.h"
#include "platform/Message.h"

namespace cli {
namespace {

// Reads one input, lets its content decide what kind it is, and prints either a description or,
// with --blocks, its block listing. InfoCommand parses the options, reads through
// ReadInputContent, stops on a refusal or damage, and then picks a describing function or
// ListBlocks by content.kind. The picture, compressed and checkpoint descriptions build the JSON
// object and the text line side by side and leave the choice to Print; the quadtree ones are
// handed on to their own functions. Refusals go to standard error and return kRefused, which keeps
// standard output for results.
const char* const kInfoHelp =
    "usage: tessaran-cli info FILE [--json] [--blocks]\n"
    "\n"
    "Tells whether FILE is a BMP or TIFF picture, a compressed file, a\n"
    "checkpoint or a picture of another program (PNG, JPEG, ...), and prints\n"
    "its header values. FILE '-' reads standard input; a picture may be of any\n"
    "size (encoding takes 256 x 256 and more).\n"
    "\n"
    "  --blocks   instead, one line per range block of a compressed file, a\n"
    "             quadtree file (with each block's size) or a checkpoint:\n"
    "             position, domain, isometry, scale and offset\n"
    "             (index = value), and for a checkpoint the best error so far\n"
    "  --json     one JSON object; in the names of files that are not UTF-8,\n"
    "             each byte that is not part of valid UTF-8 is written as\n"
    "             \\udcXX (XX the byte in hex), so the name can be recovered\n";

// Both forms arrive finished and asJson picks one. The text is passed as an argument to "%s", not
// as the format, because it holds a file name and a '%' in it would otherwise be read as a
// conversion.
void Print(const JsonObject& json, const std::string& text, bool asJson) {
    std::printf("%s\n", asJson ? json.str().c_str() : text.c_str());
}

// printf into a string of whatever length the values need.
[[gnu::format(printf, 1, 2)]] std::string Format(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    // The measuring call uses up args, so the writing call needs its own copy, made before args is
    // first read. Each of the two lists needs its own va_end.
    std::va_list again;
    va_copy(again, args);
    // A null buffer of size 0 makes vsnprintf write nothing and return the length needed without
    // the terminator: "%d x %d" with 256 and 256 gives 9. A negative return means a formatting
    // error and ends in an empty string.
    const int length = std::vsnprintf(nullptr, 0, format, args);
    va_end(args);
    std::string text(length > 0 ? static_cast<std::size_t>(length) : 0, '\0');
    // The size passed counts the terminator, which lands on the null the string already keeps
    // after its last character. With text.size() alone the last character would be lost.
    if (length > 0) std::vsnprintf(text.data(), text.size() + 1, format, again);
    va_end(again);
    return text;
}

void DescribePicture(const std::string& path, const FileContent& content, bool asJson) {
    const RasterImage& picture = content.document->rasterImage;
    const PictureOrigin& origin = content.document->origin;
    // Points into the origin's own string, so it holds only while the document lives and its
    // origin is unchanged; this function only reads both.
    const char* format = origin.format.c_str();
    JsonObject o;
    // Fields print in the order they are added, so moving an Add changes the output. The pointer
    // goes to the const char* overload of Add; without that one it could convert to bool and print
    // true.
    o.Add("file", path).Add("kind", "picture").Add("format", format);
    o.Add("width", static_cast<int>(picture.width)).Add("height", static_cast<int>(picture.height));
    // The cast names one Add overload exactly. On some platforms std::size_t is a type of its own
    // beside std::uint64_t, and the call would be ambiguous there.
    o.Add("blocks", static_cast<std::uint64_t>(BlockCount(picture.width, picture.height)));
    std::string text;
    // The two conversion keys exist only when the origin has something to note, so a reader of the
    // JSON has to allow for their absence.
    if (!origin.Note().empty()) {
        // What becomes of the picture on the way in.
        o.Add("converted", origin.converted()).Add("conversion", origin.Note());
        text = Format("%s: %s picture, %d x %d, %zu range blocks, %s", ShownInput(path).c_str(), format, picture.width,
                      picture.height, BlockCount(picture.width, picture.height), origin.Note().c_str());
    } else {
        text = Format("%s: %s picture, %d x %d, %zu range blocks", ShownInput(path).c_str(), format, picture.width,
                      picture.height, BlockCount(picture.width, picture.height));
    }
    Print(o, text, asJson);
}

void DescribeCompressed(const std::string& path, const FileContent& content, bool asJson) {
    // The header values come from the stored set; only the byte count, and the bits per pixel
    // worked out from it, depend on the input as it was read.
    const CompressedImage& set = content.document->compressedImage;
    JsonObject o;
    o.Add("file", path).Add("kind", "compressed");
    o.Add("width", static_cast<int>(set.width)).Add("height", static_cast<int>(set.height));
    o.Add("contrastBits", set.contrastBits).Add("brightnessBits", set.brightnessBits);
    o.Add("blocks", static_cast<std::uint64_t>(set.blockCount()));
    o.Add("encodingSeconds", static_cast<std::uint64_t>(set.encodingSeconds));
    o.Add("meanSquaredError", static_cast<int>(set.meanSquaredError));
    // No PSNR: the stored figure is a whole number, and without the source
    // picture there is no decoding to measure.
    o.Add("bytes", content.bytes);
    // Written with four decimals in place of Add's default three. A result that is not finite
    // would be written as null.
    o.Add("bpp", quality::BitsPerPixel(content.bytes, set.width, set.height), 4);
    const std::string text = Format(
        "%s: compressed file, %d x %d, %d contrast and %d brightness bits, %zu blocks, "
        "Time %u s, MSE %d",
        ShownInput(path).c_str(), set.width, set.height, set.contrastBits, set.brightnessBits, set.blockCount(),
        set.encodingSeconds, set.meanSquaredError);
    Print(o, text, asJson);
}

void DescribeCheckpoint(const std::string& path, const FileContent& content, bool asJson) {
    Document& doc = *content.document;
    // A reference into doc, not a copy: the values printed below are those doc holds after
    // ReadCheckpointPicture has run on it.
    const ResumeState& state = doc.resumeState;
    // The picture the application would resume it with; its readers' words
    // would only confuse a description.
    // One read from standard input has no folder to look in.
    const bool piped = IsStandardStream(path);
    // Stays empty for standard input, so the JSON then has an empty "picture" and a false
    // "pictureFits", while the text line says in words that there is none.
    const std::string picturePath = piped ? std::string() : CheckpointPicturePath(path);
    bool pictureFits = false;
    if (!piped) {
        // The empty sink swallows messages only inside these braces. It is gone before anything is
        // printed, so later messages are not lost with it.
        platform::ScopedMessageSink quiet([](const std::string&, platform::MessageIcon) {});
        pictureFits = ReadCheckpointPicture(doc, content.pictureRecord);
    }
    JsonObject o;
    o.Add("file", path).Add("kind", "checkpoint");
    o.Add("width", static_cast<int>(state.width)).Add("height", static_cast<int>(state.height));
    o.Add("contrastBits", state.contrastBits).Add("brightnessBits", state.brightnessBits);
    o.Add("blocks", static_cast<std::uint64_t>(BlockCount(state.width, state.height)));
    o.Add("method", MethodName(state.method)).Add("resumeRow", static_cast<int>(state.resumeRow));
    o.Add("elapsedSeconds", static_cast<std::uint64_t>(state.elapsedSeconds));
    o.Add("picture", picturePath).Add("pictureFits", pictureFits);
    // Present only once the job has recorded a final error; a missing key therefore marks an
    // unfinished checkpoint. The text line follows the same rule with its "; finished" ending.
    if (state.finishedError) o.Add("finishedError", static_cast<int>(*state.finishedError));
    const std::string finished =
        state.finishedError ? Format("; finished, error figure %d", static_cast<int>(*state.finishedError)) : "";
    const std::string text = Format(
        "%s: checkpoint, %d x %d, %s, %d contrast and %d brightness bits, resume row %d, "
        "%u s spent; picture %s %s%s",
        ShownInput(path).c_str(), state.width, state.height, MethodLabel(state.method), state.contrastBits,
        state.brightnessBits, state.resumeRow, state.elapsedSeconds,
        piped ? "(none beside standard input)" : Shown(picturePath).c_str(),
        pictureFits ? "fits" : "missing or of another size", finished.c_str());
    Print(o, text, asJson);
}

// --blocks: the blocks of a transform set, with the best errors of a job.
int ListBlocks(const std::string& path, const FileContent& content, bool asJson) {
    // Only reached after InfoCommand has ruled out refusals and damage, so each case may use the
    // part of the document that belongs to its kind. There is no default, which lets a compiler
    // warn when OpenKind gains a value.
    switch (content.kind) {
    case OpenKind::Picture:
        std::fprintf(stderr, "tessaran-cli: %s is a picture: --blocks lists a compressed file or a checkpoint\n",
                     ShownInput(path).c_str());
        return kRefused;
    // The null pointer tells PrintBlocks that there are no best errors; only a checkpoint's job
    // has them.
    case OpenKind::Compressed: PrintBlocks(content.document->compressedImage, nullptr, asJson); return kSuccess;
    case OpenKind::Quadtree: ListQuadtreeBlocks(content.document->quadtreeImage, asJson); return kSuccess;
    case OpenKind::QuadtreeCheckpoint:
        // The blocks of the tiles done so far.
        ListQuadtreeBlocks(QuadtreeJobResult(*content.document->quadtreeJob, 0), asJson);
        return kSuccess;
    case OpenKind::Checkpoint: {
        const ResumeState& state = content.document->resumeState;
        // A checkpoint keeps its transforms in a ResumeState, while PrintBlocks takes a
        // CompressedImage, so the shared fields are copied into a temporary set. Its encoding time
        // and error are left alone.
        CompressedImage set;
        set.width = state.width;
        set.height = state.height;
        set.arrays = state.arrays;
        set.contrastBits = state.contrastBits;
        set.brightnessBits = state.brightnessBits;
        // Takes no arguments and can draw only on the set itself, so it has to come after the bit
        // counts are filled in and before the set is printed.
        set.ComputeSteps();
        PrintBlocks(set, &state.bestError, asJson);
        return kSuccess;
    }
    case OpenKind::None: break;
    }
    std::fprintf(stderr, "tessaran-cli: Service unknown for %s\n", ShownInput(path).c_str());
    return kRefused;
}

}  // namespace

int InfoCommand(const Args& args, const PictureLibrary& pictures) {
    // No flag here takes a value, so "--json=1" is a usage error just as an unknown flag is.
    const Options options(args, {}, {"json", "blocks", "help"});
    // Answered before the arguments are counted, so that "info --help" works without a FILE.
    if (options.Has("help")) {
        std::fputs(kInfoHelp, stdout);
        return kSuccess;
    }
    // A lone "-" counts as a positional argument, so standard input satisfies this check too.
    if (options.positional().size() != 1) throw UsageError("needs FILE");
    const std::string path = options.positional()[0];
    const bool asJson = options.Has("json");
    const bool blocks = options.Has("blocks");
    const FileContent content = ReadInputContent(path, &pictures, LookingLimits());
    // Refusal and damage are settled before content.kind is looked at, and before --blocks, so
    // neither the descriptions nor the listing ever starts on such an input.
    if (!content.refusal.empty()) {
        std::fprintf(stderr, "tessaran-cli: %s: %s\n", ShownInput(path).c_str(), content.refusal.c_str());
        return kRefused;
    }
    if (!content.damage.empty()) {
        std::fprintf(stderr, "tessaran-cli: %s\n", DamagedFileMessage(ShownInput(path), content.damage).c_str());
        return kRefused;
    }
    if (blocks) return ListBlocks(path, content, asJson);
    switch (content.kind) {
    case OpenKind::Picture: DescribePicture(path, content, asJson); return kSuccess;
    case OpenKind::Compressed: DescribeCompressed(path, content, asJson); return kSuccess;
    case OpenKind::Checkpoint: DescribeCheckpoint(path, content, asJson); return kSuccess;
    case OpenKind::Quadtree:
        DescribeQuadtree(path, content.document->quadtreeImage, content.bytes, asJson);
        return kSuccess;
    case OpenKind::QuadtreeCheckpoint:
        DescribeQuadtreeCheckpoint(path, *content.document->quadtreeJob, asJson);
        return kSuccess;
    case OpenKind::None: break;
    }
    // Reached only for OpenKind::None without a refusal or damage: the content was read but
    // matched no known kind.
    std::fprintf(stderr, "tessaran-cli: Service unknown for %s\n", ShownInput(path).c_str());
    return kRefused;
}

}  // namespace cli
