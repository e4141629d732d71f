/*
 * Settles the format of an output picture, then writes the picture in it. OutputFormat is meant to
 * be called before the work, as it throws on a bad name or format; its result is handed to
 * WriteOutputPicture afterwards. Both treat standard output apart from named files.
 */
#include "cli/PictureOut.h"

#include "cli/Options.h"
#include "cli/Report.h"
#include "cli/ShownNames.h"
#include "cli/StandardStreams.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/SafeFile.h"

namespace cli {

PictureFormat OutputFormat(const std::string& path, const Options& options) {
    if (IsStandardStream(path)) RefuseTerminalOutput("a picture");
    if (const auto word = options.Value("format")) {
        if (const auto format = PictureFormatNamed(*word)) return *format;
        throw UsageError("--format takes bmp|png|pgm, not '" + *word + "'");
    }
    if (IsStandardStream(path)) return PictureFormat::Bmp;
    if (const auto format = PictureFormatForName(path)) return *format;
    // A name such as ".png" is caught here to give a clearer message, which suggests out.png.
    if (const std::string name = platform::FileNameOf(path);
        name.size() > 1 && name[0] == '.' && PictureFormatNamed(name.substr(1)))
        throw UsageError(Shown(path) + ": the name is only an extension; name the file (out" + name + ")");
    throw UsageError(Shown(path) + ": a picture is written as .bmp, .png or .pgm (or choose with --format)");
}

void WriteOutputPicture(RasterImage& picture, const std::string& path, PictureFormat format,
                        const PictureLibrary& pictures, bool force) {
    if (!IsStandardStream(path)) {
        platform::WriteFileSafely(
            path, [&](platform::File& f) { WritePictureAs(picture, format, pictures, f); },
            platform::WriteRules{force});
        return;
    }
    // Encoded in memory first, so a failure while encoding sends nothing to standard output.
    platform::MemoryFile staged;
    WritePictureAs(picture, format, pictures, staged);
    WriteStandardOutput(staged.bytes());
}

}  // namespace cli
