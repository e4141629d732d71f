// AVX2 version of Dot8: 16 multiply-add pairs per instruction; the compiler
// may use AVX2 in this file only, so the program still runs on any x86-64.

#include "codec/dsp/Dot8.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

namespace dsp {

__attribute__((target("avx2"))) unsigned Dot8Avx2(const std::int16_t* domain, const std::int16_t* variants,
                                                  std::int32_t base, std::int64_t threshold, std::int32_t* out) {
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
    const __m256i totals = _mm256_add_epi32(low, high);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), totals);

    // C = 64 * total - base fits 32 bits; its square is taken in 64 bits,
    // the even lanes and the odd lanes apart.
    const __m256i C = _mm256_sub_epi32(_mm256_slli_epi32(totals, 6), _mm256_set1_epi32(base));
    const __m256i limit = _mm256_set1_epi64x(threshold);
    const __m256i evenSquares = _mm256_mul_epi32(C, C);
    const __m256i oddC = _mm256_srli_epi64(C, 32);
    const __m256i oddSquares = _mm256_mul_epi32(oddC, oddC);
    const unsigned even = static_cast<unsigned>(
        _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(evenSquares, limit))));
    const unsigned odd = static_cast<unsigned>(
        _mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(oddSquares, limit))));
    unsigned pass = 0;
    for (int i = 0; i < 4; ++i) pass |= ((even >> i) & 1u) << (2 * i) | ((odd >> i) & 1u) << (2 * i + 1);
    return pass;
}

}  // namespace dsp

#endif
