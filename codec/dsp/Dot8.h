#pragma once
// The search's inner step: the 64-term dot products of one shrunk domain
// block with the eight turned copies of a range block, and the screen that
// tells which of the eight candidates may beat the stored error. One plain
// version defines the result; faster ones for the CPU at hand give the same
// integers and bits; Kernels.h picks one.

#include <cstdint>

namespace dsp {

// out[l] = sum over p of domain[p] * variants[64 * l + p], l = 0..7, where
// domainSum is the sum of the 64 domain values; every sum fits 32 bits.
// Returns the candidates that pass the screen: bit l is set when
// C * C > threshold, with C = 64 * out[l] - base computed exactly (|C| < 2^31,
// C * C in 64 bits). A negative threshold passes all eight.
using Dot8Fn = unsigned (*)(const std::uint8_t* domain, const std::uint8_t* variants, std::int32_t domainSum,
                            std::int32_t base, std::int64_t threshold, std::int32_t* out);

unsigned Dot8Plain(const std::uint8_t* domain, const std::uint8_t* variants, std::int32_t domainSum, std::int32_t base,
                   std::int64_t threshold, std::int32_t* out);
#if defined(__x86_64__) || defined(__i386__)
unsigned Dot8Avx2(const std::uint8_t* domain, const std::uint8_t* variants, std::int32_t domainSum, std::int32_t base,
                  std::int64_t threshold, std::int32_t* out);
// Needs AVX-512 F, BW and VNNI.
unsigned Dot8Avx512Vnni(const std::uint8_t* domain, const std::uint8_t* variants, std::int32_t domainSum,
                        std::int32_t base, std::int64_t threshold, std::int32_t* out);
#endif
#if defined(__aarch64__)
unsigned Dot8Neon(const std::uint8_t* domain, const std::uint8_t* variants, std::int32_t domainSum, std::int32_t base,
                  std::int64_t threshold, std::int32_t* out);
#endif

}  // namespace dsp
