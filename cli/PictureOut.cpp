#include "cli/PictureOut.h"

#include <unistd.h>
#include <cerrno>
#include <cstring>

#include "cli/Options.h"
#include "cli/Report.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/SafeFile.h"

namespace cli {

PictureFormat OutputFormat(const std::string& path, const Options& options) {
    if (path == "-" && ::isatty(STDOUT_FILENO))
        throw UsageError("will not write a picture to a terminal; redirect standard output or name a file");
    if (const auto word = options.Value("format")) {
        if (const auto format = PictureFormatNamed(*word)) return *format;
        throw UsageError("--format takes bmp|png|pgm, not '" + *word + "'");
    }
    if (path == "-") return PictureFormat::Bmp;
    if (const auto format = PictureFormatForName(path)) return *format;
    if (const std::string name = platform::FileNameOf(path);
        name.size() > 1 && name[0] == '.' && PictureFormatNamed(name.substr(1)))
        throw UsageError(path + ": the name is only an extension; name the file (out" + name + ")");
    throw UsageError(path + ": a picture is written as .bmp, .png or .pgm (or choose with --format)");
}

void WriteOutputPicture(RasterImage& picture, const std::string& path, PictureFormat format,
                        const PictureLibrary& pictures) {
    if (path != "-") {
        platform::WriteFileSafely(path, [&](platform::File& f) { WritePictureAs(picture, format, pictures, f); });
        return;
    }
    platform::MemoryFile staged;
    WritePictureAs(picture, format, pictures, staged);
    const std::vector<std::uint8_t>& bytes = staged.bytes();
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) throw platform::FileError("standard output", n < 0 ? std::strerror(errno) : "nothing written");
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace cli
