// ReadCompressed on any bytes, then a few decoding passes at one of the
// three sizes, chosen by the last byte so every size gets its share.
#include <cstdint>
#include <vector>

#include "FuzzCommon.h"
#include "codec/Decoder.h"
#include "files/CompressedFile.h"
#include "platform/File.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SilenceMessages();
    platform::MemoryFile file(data, size);
    CompressedImage set;
    if (!ReadCompressed(set, file)) return 0;
    const auto& a = *set.arrays;
    if (a.size() != set.blockCount()) __builtin_trap();
    const double scales[3] = {1.0, 2.0, 0.5};
    {
        const double F = scales[data[size - 1] % 3];
        const int w = static_cast<int>(F * set.width), h = static_cast<int>(F * set.height);
        std::vector<std::uint8_t> picture(static_cast<std::size_t>(w) * h, 128);
        Decoder(set, F, w, h).Run(2, picture.data());
    }
    return 0;
}
