/*
 * Brings a reference picture to the size of a decoder's output so that the two can be compared
 * pixel by pixel, and looks for such a picture next to a compressed file. Fitting sets either the
 * picture or the refusal text. The search itself only builds candidate paths and leaves the test
 * of each to the exists callback.
 */
#include "workbench/ReferencePicture.h"

#include <algorithm>

namespace workbench {
namespace {

std::string SizeText(int width, int height) { return std::to_string(width) + " x " + std::to_string(height); }

}  // namespace

FittedReference FitReference(const RasterImage& reference, const std::string& name, int setWidth, int setHeight,
                             double factor) {
    FittedReference fitted;
    // The product is cut toward zero, so an odd side halves downward: 255 * 0.5 gives 127.
    const int outWidth = static_cast<int>(setWidth * factor), outHeight = static_cast<int>(setHeight * factor);
    const int w = reference.width, h = reference.height;
    if (!reference.complete()) {
        fitted.refusal = name + " holds no picture.";
        return fitted;
    }
    RasterImage out;
    // Tested before the set's size, so at factor 1, where both sizes agree, the pixels are copied
    // unaltered.
    if (w == outWidth && h == outHeight) {
        out.Allocate(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
        std::copy_n(reference.pixels.begin(), out.pixels.size(), out.pixels.begin());
    } else if (w == setWidth && h == setHeight && outWidth > 0 && outHeight > 0) {
        out.Allocate(static_cast<std::uint16_t>(outWidth), static_cast<std::uint16_t>(outHeight));
        const auto at = [&](int x, int y) -> int { return reference.pixels[static_cast<std::size_t>(y) * w + x]; };
        for (int y = 0; y < outHeight; ++y)
            for (int x = 0; x < outWidth; ++x) {
                int v;
                // The index arithmetic is fixed at doubling and halving, so factor must be 2 or
                // 0.5 here.
                if (factor > 1.0) {
                    v = at(x / 2, y / 2);
                } else {
                    // Integer division drops the fraction: 10, 11, 11 and 11 give 43 / 4 = 10. An
                    // odd last column or row is left out, which keeps 2 * x + 1 inside the
                    // picture.
                    v = (at(2 * x, 2 * y) + at(2 * x + 1, 2 * y) + at(2 * x, 2 * y + 1) + at(2 * x + 1, 2 * y + 1)) / 4;
                }
                out.pixels[static_cast<std::size_t>(y) * outWidth + x] = static_cast<std::uint8_t>(v);
            }
    } else {
        fitted.refusal = "The reference picture " + name + " is " + SizeText(w, h) +
                         " pixels, but the compressed picture is " + SizeText(setWidth, setHeight) + " pixels.";
        return fitted;
    }
    fitted.picture = std::move(out);
    return fitted;
}

std::optional<std::string> ReferenceBeside(const std::string& compressedPath,
                                           const std::function<bool(const std::string&)>& exists) {
    const std::size_t slash = compressedPath.rfind('/');
    const std::size_t dot = compressedPath.rfind('.');
    // A dot in a folder name is no extension: a.b/lena stays whole, while a.b/lena.tsi gives
    // a.b/lena.
    const std::string stem = dot != std::string::npos && (slash == std::string::npos || dot > slash + 1)
                                 ? compressedPath.substr(0, dot)
                                 : compressedPath;
    for (const char* extension : {".bmp", ".BMP", ".tif", ".TIF", ".tiff", ".TIFF", ".png", ".PNG", ".pgm", ".PGM"}) {
        const std::string candidate = stem + extension;
        // The list's order decides between several matches. The compressed file's own path is
        // skipped so that it cannot become its own reference.
        if (candidate != compressedPath && exists(candidate)) return candidate;
    }
    return std::nullopt;
}

}  // namespace workbench
