/*
 * Prints the outcome of an encoding as one text line or one JSON object, and explains why a file
 * of the wrong kind is refused. PrintEncodingSummary picks the stream, derives the bits per pixel,
 * then formats the figures held in the EncodingSummary. Paths in the text line and in the refusals
 * go through ShownOutput or ShownInput, which escape control characters.
 */
#include "cli/Report.h"

#include <cmath>
#include <cstdio>

#include "cli/Commands.h"
#include "cli/Json.h"
#include "cli/ShownNames.h"
#include "cli/StandardStreams.h"
#include "codec/Methods.h"
#include "files/BlockRecords.h"
#include "job/OpenFile.h"
#include "job/Quality.h"

namespace cli {

const char* MethodName(Method method) { return MethodToRun(method).cliName; }

const char* MethodLabel(Method method) { return MethodToRun(method).label; }

// Rounds to whole seconds before splitting them, so carries come out right: 59.6 becomes 60 and
// gives "1:00", and 3723 gives "1:02:03". Negative input counts as 0, and so does NaN, because
// std::max keeps its first argument when the comparison is false.
std::string FormatDuration(double seconds) {
    const long total = std::lround(std::max(0.0, seconds));
    char buffer[32];
    if (total >= 3600)
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld:%02ld", total / 3600, total / 60 % 60, total % 60);
    else
        std::snprintf(buffer, sizeof buffer, "%ld:%02ld", total / 60, total % 60);
    return buffer;
}

void PrintEncodingSummary(const EncodingSummary& s, bool json) {
    // A compressed file on standard output leaves the summary to standard error.
    std::FILE* out = IsStandardStream(s.output) ? stderr : stdout;
    const double psnr = s.psnr;
    const double bpp = quality::BitsPerPixel(s.bytes, s.width, s.height);
    if (json) {
        // The output path goes in as given, so standard output stays "-" here, while the text line
        // spells it out.
        JsonObject o;
        o.Add("method", MethodName(s.method))
            .Add("width", s.width)
            .Add("height", s.height)
            .Add("contrastBits", s.contrastBits)
            .Add("brightnessBits", s.brightnessBits)
            .Add("blocks", static_cast<std::uint64_t>(s.blocks))
            .Add("meanSquaredError", s.meanSquaredError)
            .Add("mse", s.mse, 4)
            .Add("psnr", psnr, 2)
            .Add("ssim", s.ssim, 4)
            .Add("bytes", s.bytes)
            .Add("bpp", bpp, 4)
            .Add("cpuSeconds", s.cpuSeconds, 2)
            .Add("wallSeconds", s.wallSeconds, 2)
            .Add("output", s.output)
            .Add("sourceFormat", s.origin.format)
            .Add("converted", s.origin.converted());
        // The key is left out when there is no note, so a reader of the JSON must treat
        // "conversion" as optional; "converted" is present either way.
        if (!s.origin.Note().empty()) o.Add("conversion", s.origin.Note());
        std::fprintf(out, "%s\n", o.str().c_str());
    } else {
        char psnrText[32];
        if (std::isfinite(psnr))
            std::snprintf(psnrText, sizeof psnrText, "%.2f dB", psnr);
        else
            std::snprintf(psnrText, sizeof psnrText, "inf");
        const std::string note = s.origin.Note().empty() ? "" : "  (" + s.origin.Note() + ")";
        std::fprintf(out,
                     "%s  %dx%d  MSE %.4f  PSNR %s  SSIM %.4f  %zu blocks  %llu bytes  %.4f bpp  cpu %.1f s  wall %.1f "
                     "s  -> %s%s\n",
                     MethodLabel(s.method), s.width, s.height, s.mse, psnrText, s.ssim, s.blocks,
                     static_cast<unsigned long long>(s.bytes), bpp, s.cpuSeconds, s.wallSeconds,
                     ShownOutput(s.output).c_str(), note.c_str());
    }
    // stdout is usually block-buffered when redirected, so without the flush the line could appear
    // late.
    std::fflush(out);
}

// The return value is the same for each kind, None included; only the message differs. wanted must
// read well after "not", article included.
int RefuseKind(const OpenResult& opened, const std::string& path, const char* wanted) {
    switch (opened.kind) {
    case OpenKind::None: break;  // "Service unknown for ..." has been shown
    case OpenKind::Picture:
        std::fprintf(stderr, "tessaran-cli: %s is a picture, not %s\n", ShownInput(path).c_str(), wanted);
        break;
    case OpenKind::Compressed:
        std::fprintf(stderr, "tessaran-cli: %s is a compressed file, not %s\n", ShownInput(path).c_str(), wanted);
        break;
    case OpenKind::Checkpoint:
        std::fprintf(stderr, "tessaran-cli: %s is a checkpoint, not %s\n", ShownInput(path).c_str(), wanted);
        break;
    case OpenKind::Quadtree:
        std::fprintf(stderr, "tessaran-cli: %s is a quadtree file, not %s\n", ShownInput(path).c_str(), wanted);
        break;
    case OpenKind::QuadtreeCheckpoint:
        std::fprintf(stderr, "tessaran-cli: %s is a quadtree checkpoint, not %s\n", ShownInput(path).c_str(), wanted);
        break;
    }
    return kRefused;
}

}  // namespace cli
