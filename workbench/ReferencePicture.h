#pragma once
// The picture a decoding is measured against. It is the picture that was
// encoded, so it has the transform set's size; a decoding at double or half
// size is measured against it brought to the output's size (each pixel
// doubled, or each 2 x 2 group averaged as the decoder shrinks). A picture
// of the output's own size is taken as it stands.

#include <functional>
#include <optional>
#include <string>

#include "files/RasterImage.h"

namespace workbench {

struct FittedReference {
    std::optional<RasterImage> picture;  // at the output's size; none when refused
    std::string refusal;                 // why, with both sizes
};

FittedReference FitReference(const RasterImage& reference, const std::string& name, int setWidth, int setHeight,
                             double factor);

// A picture with the same base name beside a compressed file (lena.tsi ->
// lena.bmp, lena.tif, ...), the first that exists; none when there is none.
std::optional<std::string> ReferenceBeside(const std::string& compressedPath,
                                           const std::function<bool(const std::string&)>& exists);

}  // namespace workbench
