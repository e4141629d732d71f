#pragma once
// The three encoders as plain loops, step by step in the order the method
// defines them: every domain position (or every drawn one), each of its
// eight isometries, every range block. They are slow (a 256 x 256 classical
// search takes tens of seconds) and stay as the oracle the fast encoders are
// tested against: both must give the same arrays, bestError, error figure,
// result and final state for every input.
//
// Arguments and results as FractalCodec::EncodeClassical and friends.

#include <cstdint>

class FractalCodec;

namespace reference {

int EncodeClassical(FractalCodec& codec, const std::uint8_t* picture, std::uint16_t W, std::uint16_t H,
                    std::int8_t* scales, std::uint8_t* offsets, std::uint8_t* isometries, std::uint16_t* domainX,
                    std::uint16_t* domainY, int contrastBits, int brightnessBits, std::uint32_t* bestError,
                    std::uint16_t startRow);

int EncodeFast(FractalCodec& codec, const std::uint8_t* picture, std::uint16_t W, std::uint16_t H, std::int8_t* scales,
               std::uint8_t* offsets, std::uint8_t* isometries, std::uint16_t* domainX, std::uint16_t* domainY,
               int contrastBits, int brightnessBits, std::uint32_t* bestError, std::uint16_t startRow);

int EncodeMC(FractalCodec& codec, const std::uint8_t* picture, std::uint16_t W, std::uint16_t H, std::int8_t* scales,
             std::uint8_t* offsets, std::uint8_t* isometries, std::uint16_t* domainX, std::uint16_t* domainY,
             int contrastBits, int brightnessBits, int range, std::uint32_t* bestError, std::uint16_t startRow);

}  // namespace reference
