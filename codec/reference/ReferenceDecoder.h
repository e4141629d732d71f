#pragma once
// The decoding pass as a plain loop, block by block and pixel by pixel in the
// order the method defines it. It stays as the oracle the codec's decoder is
// tested against: both must leave the same picture for every input.
//
// Arguments as FractalCodec::DecodeIterations, with the output scale F.

#include <cstdint>

namespace reference {

void DecodeIterations(double F, int passes, std::uint8_t* picture, int pictureWidth, int pictureHeight, int width,
                      int height, const std::int8_t* scales, const std::uint8_t* offsets,
                      const std::uint8_t* isometries, const std::uint16_t* domainX, const std::uint16_t* domainY,
                      double scaleStep, double offsetStep);

}  // namespace reference
