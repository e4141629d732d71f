// AVX2 version of Dot8: 16 multiply-add pairs of 16-bit values per
// instruction. Only the functions marked for AVX2 use it, so the program
// still runs on any x86-64.

#include "codec/dsp/Dot8.h"

#if defined(__x86_64__) || defined(__i386__)

#include "codec/dsp/Dot8Screen.h"

namespace dsp {

namespace {

__attribute__((target("avx2"))) inline __m256i Widen(const std::uint8_t* p) {
    return _mm256_cvtepu8_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
}

}  // namespace

__attribute__((target("avx2"))) unsigned Dot8Avx2(const std::uint8_t* domain, const std::uint8_t* variants,
                                                  std::int32_t /*domainSum*/, std::int32_t base, std::int64_t threshold,
                                                  std::int32_t* out) {
    const __m256i d0 = Widen(domain);
    const __m256i d1 = Widen(domain + 16);
    const __m256i d2 = Widen(domain + 32);
    const __m256i d3 = Widen(domain + 48);
    __m256i sums[8];
    for (int l = 0; l < 8; ++l) {
        const std::uint8_t* v = variants + 64 * l;
        const __m256i a = _mm256_add_epi32(_mm256_madd_epi16(d0, Widen(v)), _mm256_madd_epi16(d1, Widen(v + 16)));
        const __m256i b = _mm256_add_epi32(_mm256_madd_epi16(d2, Widen(v + 32)), _mm256_madd_epi16(d3, Widen(v + 48)));
        sums[l] = _mm256_add_epi32(a, b);
    }
    return x86::FoldAndScreen(sums, base, threshold, out);
}

}  // namespace dsp

#endif
