// The picture library on any bytes: Qt's readers behind it, the size checks
// before decoding, the allocation limit and the conversion to grey. A bound
// of a million pixels keeps every input within the fuzzer's memory limit.
#include <cstdint>
#include <exception>

#include "foreign/QtPictureLibrary.h"
#include "job/PictureLibrary.h"
#include "platform/File.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        SilenceLibraryLog();
        return true;
    }();
    (void)quiet;
    platform::MemoryFile file(data, size);
    RasterImage picture;
    ImportLimits limits;
    limits.maxPixels = 1u << 20;
    try {
        const ImportResult result = QtPictures().Read(file, picture, limits);
        if (result.outcome == ImportResult::Outcome::Read &&
            (!picture.complete() || static_cast<std::uint64_t>(picture.width) * picture.height > limits.maxPixels))
            __builtin_trap();
    } catch (const std::exception&) {}
    return 0;
}
