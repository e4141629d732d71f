/*
 * Adds up the bytes a decoding needs and checks the sides of its output, giving each refusal as
 * text and an empty string when the decoding may go ahead.
 */
#include "files/DecodingMemory.h"

#include "platform/Memory.h"

namespace {
// What the decoder keeps per block: its place, its domain and its map.
constexpr std::uint64_t kBytesPerBlock = 32;
// The BMP's headers and colour table.
constexpr std::uint64_t kBmpHead = 1078;
}  // namespace

std::uint64_t DecodingMemoryBytes(std::uint32_t outWidth, std::uint32_t outHeight, std::size_t blocks) {
    const std::uint64_t pixels = std::uint64_t{outWidth} * outHeight;
    // BMP rows are padded to a multiple of four bytes: a width of 257 gives 260 / 4 * 4 = 260.
    const std::uint64_t stride = (std::uint64_t{outWidth} + 3) / 4 * 4;
    return pixels + stride * outHeight + kBmpHead + kBytesPerBlock * blocks;
}

std::string DecodingMemoryRefusal(std::uint32_t outWidth, std::uint32_t outHeight, std::size_t blocks,
                                  std::uint64_t bound) {
    const std::uint64_t need = DecodingMemoryBytes(outWidth, outHeight, blocks);
    if (need <= bound) return {};
    return "Decoding to a " + std::to_string(outWidth) + " x " + std::to_string(outHeight) + " picture needs " +
           platform::FormatBytes(need) + " of memory, more than the bound of " + platform::FormatBytes(bound);
}

std::string DecodingSizeRefusal(std::uint32_t width, std::uint32_t height, double factor) {
    // The fraction is dropped before the comparison. At factor 2 a side of 32767 gives 65534 and
    // passes, while 32768 gives 65536 and is refused.
    const auto side = [factor](std::uint32_t n) { return static_cast<std::uint64_t>(n * factor); };
    if (side(width) <= 65535 && side(height) <= 65535) return {};
    return "Decoding to a " + std::to_string(side(width)) + " x " + std::to_string(side(height)) +
           " picture is beyond the largest picture, 65535 pixels a side";
}
