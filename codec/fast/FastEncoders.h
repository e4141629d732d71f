#pragma once
// The three encoders as the codec runs them: the exact search of the
// reference encoders on all cores, with SIMD dot products and a bound that
// passes over only candidates the reference could not take. Arguments and
// results as FractalCodec::EncodeClassical and friends; for every input they
// give what the reference encoders give.

#include <cstdint>

class FractalCodec;

namespace fast {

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

}  // namespace fast
