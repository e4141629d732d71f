/*
 * Builds the results that the format readers return and does the pixel work they share. A refusal
 * passes from CannotRead, which words the reason, to Refused, which wraps it. On success a reader
 * widens 8-bit rows with WidenRow, feeds them to a GreyConverter and hands that converter to Read,
 * so the converter must have seen the rows first. Orient works on the finished picture of one byte
 * a pixel.
 */
#include <algorithm>
#include <vector>

#include "foreign/FormatReaders.h"

namespace foreign {

ImportResult Refused(std::string reason) {
    ImportResult result;
    result.outcome = ImportResult::Outcome::Refused;
    result.reason = std::move(reason);
    return result;
}

ImportResult CannotRead(const char* format, const std::string& why) {
    std::string reason = "the " + std::string(format) + " picture cannot be read";
    if (!why.empty()) {
        // Library messages may end in a stop or line break of their own; trimming turns "bad
        // data.\n" into "bad data", so the sentence closes with a single stop.
        std::string text = why;
        while (!text.empty() && (text.back() == '\n' || text.back() == '.' || text.back() == ' ')) text.pop_back();
        reason += ": " + text;
    }
    return Refused(reason + ".");
}

ImportResult Read(const char* format, int bitsPerSample, const GreyConverter& converter) {
    ImportResult result;
    result.outcome = ImportResult::Outcome::Read;
    result.origin.format = format;
    result.origin.foreign = true;
    result.origin.bitsPerSample = bitsPerSample;
    result.origin.colour = converter.sawColour();
    result.origin.alpha = converter.sawAlpha();
    return result;
}

void WidenRow(const std::uint8_t* samples, int channels, std::size_t n, std::uint16_t* rgba) {
    for (std::size_t i = 0; i < n; ++i, samples += channels, rgba += 4) {
        // Multiplying by 257 spreads 0 to 255 over the full 16-bit range without a gap at the top:
        // 128 becomes 32896 and 255 becomes 65535.
        const std::uint16_t first = static_cast<std::uint16_t>(samples[0] * 257);
        switch (channels) {
        case 1: rgba[0] = rgba[1] = rgba[2] = first, rgba[3] = 65535; break;
        case 2: rgba[0] = rgba[1] = rgba[2] = first, rgba[3] = static_cast<std::uint16_t>(samples[1] * 257); break;
        default:
            rgba[0] = first;
            rgba[1] = static_cast<std::uint16_t>(samples[1] * 257);
            rgba[2] = static_cast<std::uint16_t>(samples[2] * 257);
            rgba[3] = channels >= 4 ? static_cast<std::uint16_t>(samples[3] * 257) : 65535;
        }
    }
}

void Orient(RasterImage& picture, int orientation) {
    if (orientation < 2 || orientation > 8) return;
    const int w = picture.width, h = picture.height;
    // Orientations 5 to 8 store the picture on its side.
    const bool swap = orientation >= 5;
    const int outW = swap ? h : w, outH = swap ? w : h;
    // A second buffer is needed because turning in place would overwrite pixels still to be read,
    // and the row length changes when the sides swap.
    std::vector<std::uint8_t> out(picture.pixels.size());
    for (int y = 0; y < outH; ++y)
        for (int x = 0; x < outW; ++x) {
            // Where the pixel shown at (x, y) is stored.
            int sx = x, sy = y;
            // With a stored picture 3 wide and 2 high, orientation 6 gives one 2 wide and 3 high:
            // the pixel shown at (0, 0) comes from (0, 1), the one at (1, 0) from (0, 0).
            switch (orientation) {
            case 2: sx = w - 1 - x; break;
            case 3: sx = w - 1 - x, sy = h - 1 - y; break;
            case 4: sy = h - 1 - y; break;
            case 5: sx = y, sy = x; break;
            case 6: sx = y, sy = h - 1 - x; break;
            case 7: sx = w - 1 - y, sy = h - 1 - x; break;
            case 8: sx = w - 1 - y, sy = x; break;
            default: break;
            }
            out[static_cast<std::size_t>(y) * outW + x] = picture.pixels[static_cast<std::size_t>(sy) * w + sx];
        }
    picture.pixels = std::move(out);
    picture.width = static_cast<std::uint16_t>(outW);
    picture.height = static_cast<std::uint16_t>(outH);
}

}  // namespace foreign
