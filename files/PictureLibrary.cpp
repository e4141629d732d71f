/*
 * Words the refusal of a picture whose declared size is out of bounds, or returns nothing when the
 * size is acceptable.
 */
#include "files/PictureLibrary.h"

std::optional<std::string> SizeRefusal(std::uint64_t width, std::uint64_t height, const ImportLimits& limits) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    if (width < kMinimumPictureSide || height < kMinimumPictureSide)
        return "the picture is " + size + "; it must be at least " + std::to_string(kMinimumPictureSide) + " x " +
               std::to_string(kMinimumPictureSide) + ".";
    // Both sides are tested before the product, so width * height is only formed from sides within
    // the limit.
    if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > limits.maxPixels)
        return "the picture declares " + size + "; at most " + std::to_string(limits.maxPixels) + " pixels and " +
               std::to_string(kMaxPictureSide) + " a side can be opened.";
    return std::nullopt;
}
