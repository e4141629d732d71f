// ReadPicture (BMP and TIFF by the first two bytes) on any bytes.
#include <cstdint>
#include <cstdlib>

#include "FuzzCommon.h"
#include "files/Picture.h"
#include "platform/File.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SilenceMessages();
    platform::MemoryFile file(data, size);
    RasterImage picture;
    if (ReadPicture(picture, file)) {
        // An accepted picture holds every pixel its size promises.
        if (!picture.complete()) std::abort();
        volatile std::uint8_t last = picture.pixels[static_cast<std::size_t>(picture.width) * picture.height - 1];
        (void)last;
    }
    return 0;
}
