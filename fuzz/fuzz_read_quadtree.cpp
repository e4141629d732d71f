// ReadQuadtree on any bytes, then a few decoding passes and the restoration
// filter at one of the three sizes, chosen by the last byte so every size
// gets its share.
#include <cstdint>
#include <vector>

#include "FuzzCommon.h"
#include "codec/quadtree/QuadtreeImage.h"
#include "files/QuadtreeFile.h"
#include "platform/File.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SilenceMessages();
    platform::MemoryFile file(data, size);
    quadtree::QuadtreeImage set;
    if (ReadQuadtree(set, file).outcome != QuadtreeReadResult::Outcome::Read) return 0;
    for (const quadtree::Leaf& leaf : set.leaves)
        if (leaf.domainX + 2 * leaf.side > set.width || leaf.domainY + 2 * leaf.side > set.height) __builtin_trap();
    // A file re-written from what was read reads back the same.
    quadtree::QuadtreeImage again;
    platform::MemoryFile rewritten(QuadtreeFileBytes(set));
    if (ReadQuadtree(again, rewritten).outcome != QuadtreeReadResult::Outcome::Read || !(again == set))
        __builtin_trap();
    const double scales[3] = {1.0, 2.0, 0.5};
    const double F = scales[data[size - 1] % 3];
    const int w = static_cast<int>(F * set.width), h = static_cast<int>(F * set.height);
    std::vector<std::uint8_t> picture(static_cast<std::size_t>(w) * h, 128);
    quadtree::DecodeIterations(set, 2, picture.data(), w, h, F);
    quadtree::ShowDecodedInPlace(set, picture.data(), w, h, F);
    return 0;
}
