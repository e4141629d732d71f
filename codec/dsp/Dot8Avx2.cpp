// AVX2 version of Dot8: 16 multiply-add pairs per instruction; the compiler
// may use AVX2 in this file only, so the program still runs on any x86-64.

#include "codec/dsp/Dot8.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace dsp {

__attribute__((target("avx2"))) void Dot8Avx2(const std::int16_t* domain, const std::int16_t* variants,
                                              std::int32_t* out) {
    const __m256i d0 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(domain));
    const __m256i d1 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(domain + 16));
    const __m256i d2 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(domain + 32));
    const __m256i d3 = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(domain + 48));
    __m256i sums[8];
    for (int l = 0; l < 8; ++l) {
        const __m256i* v = reinterpret_cast<const __m256i*>(variants + 64 * l);
        const __m256i a = _mm256_add_epi32(_mm256_madd_epi16(d0, _mm256_loadu_si256(v)),
                                           _mm256_madd_epi16(d1, _mm256_loadu_si256(v + 1)));
        const __m256i b = _mm256_add_epi32(_mm256_madd_epi16(d2, _mm256_loadu_si256(v + 2)),
                                           _mm256_madd_epi16(d3, _mm256_loadu_si256(v + 3)));
        sums[l] = _mm256_add_epi32(a, b);
    }
    // Fold eight vectors of eight partial sums into one vector of the eight totals.
    const __m256i h01 = _mm256_hadd_epi32(sums[0], sums[1]);
    const __m256i h23 = _mm256_hadd_epi32(sums[2], sums[3]);
    const __m256i h45 = _mm256_hadd_epi32(sums[4], sums[5]);
    const __m256i h67 = _mm256_hadd_epi32(sums[6], sums[7]);
    const __m256i h0123 = _mm256_hadd_epi32(h01, h23);
    const __m256i h4567 = _mm256_hadd_epi32(h45, h67);
    const __m256i low = _mm256_permute2x128_si256(h0123, h4567, 0x20);
    const __m256i high = _mm256_permute2x128_si256(h0123, h4567, 0x31);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), _mm256_add_epi32(low, high));
}

}  // namespace dsp

#endif
