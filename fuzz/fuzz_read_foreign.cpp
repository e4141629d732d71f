// The picture library on any bytes, as the program opens a picture of
// another program: the signature picks a reader over libpng, libjpeg-turbo,
// libtiff, libwebp or giflib (or one of the program's own for PNM and wide
// BMP), the size and memory checks come before decoding, and the result is
// held to a complete picture. The limits are the program's own; the memory
// budget is set to what the fuzzer's memory limit leaves room for.
#include <cstdint>
#include <exception>

#include "foreign/ForeignPictures.h"
#include "fuzz/FuzzCommon.h"
#include "job/PictureLibrary.h"
#include "platform/File.h"
#include "platform/Memory.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = [] {
        SilenceMessages();
        platform::SetMemoryBudget(std::uint64_t{1} << 30);
        return true;
    }();
    (void)ready;
    platform::MemoryFile file(data, size);
    RasterImage picture;
    const ImportLimits limits;
    try {
        const ImportResult result = ImportPicture(ForeignPictures(), file, picture, limits);
        if (result.outcome == ImportResult::Outcome::Read &&
            (!picture.complete() || static_cast<std::uint64_t>(picture.width) * picture.height > limits.maxPixels))
            __builtin_trap();
    } catch (const std::exception&) {}
    return 0;
}
