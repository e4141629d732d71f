#pragma once
// What the commands print: summaries as one line or one JSON object.

#include <cstdint>
#include <string>

#include "codec/CompressedImage.h"
#include "codec/Method.h"
#include "files/GreyConversion.h"

struct OpenResult;

namespace cli {

struct EncodingSummary {
    Method method = Method::Classical;
    int width = 0, height = 0;
    std::size_t blocks = 0;
    int meanSquaredError = 0;            // the whole-number figure the file keeps
    double mse = 0, psnr = 0, ssim = 0;  // measured on the encoder's own decoding
    std::uint64_t bytes = 0;
    double cpuSeconds = 0, wallSeconds = 0;
    int contrastBits = 5, brightnessBits = 7;
    std::string output;
    PictureOrigin origin;  // of the source picture
};

const char* MethodName(Method method);       // "classical", "fast", "mc"
const char* MethodLabel(Method method);      // the settings' label, "Classical compression", ...
std::string FormatDuration(double seconds);  // "1:05", "1:02:03"

void PrintEncodingSummary(const EncodingSummary& summary, bool json);

// Explains that path is not of the wanted kind and returns the exit code. A
// file of no kind has had its message shown by the opening already.
int RefuseKind(const OpenResult& opened, const std::string& path, const char* wanted);

}  // namespace cli
