#pragma once
// The decoding pass as a plain loop, block by block and pixel by pixel in the
// order the method defines it. It stays as the oracle the decoder (Decoder.h) is
// tested against: both must leave the same picture for every input.
//
// Its input is the decoder's (Decoder.h): the set, the output scale F and
// the picture's size.

#include <cstdint>

struct CompressedImage;

namespace reference {

// Runs passes passes of every map of set over picture (pictureWidth x
// pictureHeight), in place.
void Decode(const CompressedImage& set, double F, int passes, std::uint8_t* picture, int pictureWidth,
            int pictureHeight);

}  // namespace reference
