// info: what a file holds, told from its content as the application decides.

#include <cstdio>

#include "cli/BlockListing.h"
#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/Options.h"
#include "cli/Report.h"
#include "files/Checkpoint.h"
#include "files/CompressedFile.h"
#include "files/OpenFile.h"
#include "files/Picture.h"
#include "files/PictureLibrary.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Message.h"

namespace cli {
namespace {

const char* const kInfoHelp =
    "usage: tessaran-cli info FILE [--json] [--blocks]\n"
    "\n"
    "Tells whether FILE is a BMP or TIFF picture, a compressed file, a\n"
    "checkpoint or a picture of another program (PNG, JPEG, ...), and prints\n"
    "its header values.\n"
    "\n"
    "  --blocks   instead, one line per range block of a compressed file or a\n"
    "             checkpoint: position, domain, isometry, scale and offset\n"
    "             (index = value), and for a checkpoint the best error so far\n";

void Print(const JsonObject& json, const std::string& text, bool asJson) {
    std::printf("%s\n", asJson ? json.str().c_str() : text.c_str());
}

}  // namespace

int InfoCommand(const Args& args) {
    const Options options(args, {}, {"json", "blocks", "help"});
    if (options.Has("help")) {
        std::fputs(kInfoHelp, stdout);
        return kSuccess;
    }
    if (options.positional().size() != 1) throw UsageError("needs FILE");
    const std::string path = options.positional()[0];
    const bool asJson = options.Has("json");
    const bool blocks = options.Has("blocks");
    platform::DiskFile file(path, platform::DiskFile::Mode::Read);
    char text[512];

    std::uint8_t magic[2] = {0, 0};
    file.Read(magic, 2);
    file.Seek(0);
    {
        RasterImage picture;
        if (ReadPicture(picture, file)) {
            if (blocks) {
                std::fprintf(stderr,
                             "tessaran-cli: %s is a picture: --blocks lists a compressed file or a checkpoint\n",
                             path.c_str());
                return kRefused;
            }
            const char* format = magic[0] == 'B' ? "BMP" : "TIFF";
            JsonObject o;
            o.Add("file", path).Add("kind", "picture").Add("format", format);
            o.Add("width", static_cast<int>(picture.width)).Add("height", static_cast<int>(picture.height));
            o.Add("blocks", static_cast<std::uint64_t>(BlockCount(picture.width, picture.height)));
            std::snprintf(text, sizeof text, "%s: %s picture, %d x %d, %zu range blocks", path.c_str(), format,
                          picture.width, picture.height, BlockCount(picture.width, picture.height));
            Print(o, text, asJson);
            return kSuccess;
        }
    }
    file.Seek(0);
    {
        CompressedImage set;
        if (ReadCompressed(set, file)) {
            if (blocks) {
                PrintBlocks(set, nullptr, asJson);
                return kSuccess;
            }
            JsonObject o;
            o.Add("file", path).Add("kind", "compressed");
            o.Add("width", static_cast<int>(set.width)).Add("height", static_cast<int>(set.height));
            o.Add("contrastBits", set.contrastBits).Add("brightnessBits", set.brightnessBits);
            o.Add("blocks", static_cast<std::uint64_t>(set.blockCount()));
            o.Add("encodingSeconds", static_cast<std::uint64_t>(set.encodingSeconds));
            o.Add("meanSquaredError", static_cast<int>(set.meanSquaredError));
            o.Add("psnr", Psnr(set.meanSquaredError), 2);
            o.Add("bytes", static_cast<std::uint64_t>(file.Length()));
            std::snprintf(text, sizeof text,
                          "%s: compressed file, %d x %d, %d contrast and %d brightness bits, %zu blocks, "
                          "Time %u s, MSE %d",
                          path.c_str(), set.width, set.height, set.contrastBits, set.brightnessBits, set.blockCount(),
                          set.encodingSeconds, set.meanSquaredError);
            Print(o, text, asJson);
            return kSuccess;
        }
    }
    file.Seek(0);
    {
        ResumeState state;
        if (ReadCheckpoint(state, file)) {
            if (blocks) {
                CompressedImage set;
                set.width = state.width;
                set.height = state.height;
                set.arrays = state.arrays;
                set.contrastBits = state.contrastBits;
                set.brightnessBits = state.brightnessBits;
                set.ComputeSteps();
                PrintBlocks(set, &state.bestError, asJson);
                return kSuccess;
            }
            // The picture the application would resume it with.
            const std::string picturePath = CheckpointPicturePath(path);
            bool pictureFits = false;
            try {
                platform::ScopedMessageSink quiet([](const std::string&, platform::MessageIcon) {});
                platform::DiskFile pictureFile(picturePath, platform::DiskFile::Mode::Read);
                RasterImage picture;
                pictureFits =
                    ReadPicture(picture, pictureFile) && picture.width == state.width && picture.height == state.height;
            } catch (const platform::FileError&) {}
            JsonObject o;
            o.Add("file", path).Add("kind", "checkpoint");
            o.Add("width", static_cast<int>(state.width)).Add("height", static_cast<int>(state.height));
            o.Add("contrastBits", state.contrastBits).Add("brightnessBits", state.brightnessBits);
            o.Add("blocks", static_cast<std::uint64_t>(BlockCount(state.width, state.height)));
            o.Add("method", MethodName(state.method)).Add("resumeRow", static_cast<int>(state.resumeRow));
            o.Add("elapsedSeconds", static_cast<std::uint64_t>(state.elapsedSeconds));
            o.Add("picture", picturePath).Add("pictureFits", pictureFits);
            std::snprintf(text, sizeof text,
                          "%s: checkpoint, %d x %d, %s, %d contrast and %d brightness bits, resume row %d, "
                          "%u s spent; picture %s %s",
                          path.c_str(), state.width, state.height, MethodLabel(state.method), state.contrastBits,
                          state.brightnessBits, state.resumeRow, state.elapsedSeconds, picturePath.c_str(),
                          pictureFits ? "fits" : "missing or of another size");
            Print(o, text, asJson);
            return kSuccess;
        }
    }
    file.Seek(0);
    {
        RasterImage picture;
        const ImportResult imported = ImportPicture(Pictures(), file, picture);
        if (imported.outcome == ImportResult::Outcome::Refused) {
            platform::ShowMessage(platform::FileNameOf(path) + ": " + imported.reason, platform::MessageIcon::Stop);
            return kRefused;
        }
        if (imported.outcome == ImportResult::Outcome::Read) {
            if (blocks) {
                std::fprintf(stderr,
                             "tessaran-cli: %s is a picture: --blocks lists a compressed file or a checkpoint\n",
                             path.c_str());
                return kRefused;
            }
            const PictureOrigin& origin = imported.origin;
            JsonObject o;
            o.Add("file", path).Add("kind", "picture").Add("format", origin.format);
            o.Add("width", static_cast<int>(picture.width)).Add("height", static_cast<int>(picture.height));
            o.Add("blocks", static_cast<std::uint64_t>(BlockCount(picture.width, picture.height)));
            o.Add("converted", origin.converted()).Add("conversion", origin.Note());
            std::snprintf(text, sizeof text, "%s: %s picture, %d x %d, %zu range blocks, %s", path.c_str(),
                          origin.format.c_str(), picture.width, picture.height,
                          BlockCount(picture.width, picture.height), origin.Note().c_str());
            Print(o, text, asJson);
            return kSuccess;
        }
    }
    platform::ShowMessage("Service unknown for " + platform::FileNameOf(path), platform::MessageIcon::Stop);
    return kRefused;
}

}  // namespace cli
