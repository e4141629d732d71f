/*
 * Holds pictures decoded by the library to bounds of size and memory. ImportRefusal puts the
 * memory budget on top of SizeRefusal, and ImportPicture applies SizeRefusal once more to the
 * picture actually delivered, whatever the library checked itself. The reasons are worded to
 * follow the file's name in a message.
 */
#include "job/PictureLibrary.h"

#include "platform/File.h"
#include "platform/Memory.h"

std::optional<std::string> SizeRefusal(std::uint64_t width, std::uint64_t height, const ImportLimits& limits) {
    const std::string size = std::to_string(width) + " x " + std::to_string(height) + " pixels";
    const auto minimum = static_cast<std::uint64_t>(limits.minimumSide);
    if (width < minimum || height < minimum)
        return "the picture is " + size + "; it must be at least " + std::to_string(minimum) + " x " +
               std::to_string(minimum) + ".";
    // The sides are tested first, which keeps the product far below the 64-bit limit. With the
    // default bound of 67,108,864 pixels, 10000 x 6000 passes, 10000 x 7000 is refused by its
    // count, and 70000 x 100 by its side alone.
    if (width > kMaxPictureSide || height > kMaxPictureSide || width * height > limits.maxPixels)
        return "the picture declares " + size + "; at most " + std::to_string(limits.maxPixels) + " pixels and " +
               std::to_string(kMaxPictureSide) + " a side can be opened.";
    return std::nullopt;
}

std::optional<std::string> ImportRefusal(std::uint64_t width, std::uint64_t height, std::uint64_t needBytes,
                                         const ImportLimits& limits) {
    if (auto refusal = SizeRefusal(width, height, limits)) return refusal;
    const std::uint64_t available = platform::MemoryAvailable();
    // A need equal to the memory available still passes.
    if (needBytes <= available) return std::nullopt;
    return "the picture declares " + std::to_string(width) + " x " + std::to_string(height) +
           " pixels; reading it needs " + platform::FormatBytes(needBytes) + " of memory, more than the bound of " +
           platform::FormatBytes(available) + ".";
}

// The library's picture, held to what every reader of the system promises:
// a complete buffer of a size the encoders take.
ImportResult ImportPicture(const PictureLibrary& pictures, platform::File& file, RasterImage& picture,
                           const ImportLimits& limits) {
    ImportResult imported = pictures.Read(file, picture, limits);
    if (imported.outcome != ImportResult::Outcome::Read) return imported;
    if (auto refusal = SizeRefusal(picture.width, picture.height, limits)) {
        imported.outcome = ImportResult::Outcome::Refused;
        imported.reason = *refusal;
    } else if (!picture.complete()) {
        imported.outcome = ImportResult::Outcome::Refused;
        imported.reason = "the picture could not be read whole.";
    }
    // Reached by a picture that was kept and by one refused just above; any other outcome of the
    // library has already returned unchanged.
    imported.origin.foreign = true;
    return imported;
}
