#pragma once
// The last steps of the x86 Dot8 kernels, shared by the files that may use
// AVX2: fold eight vectors of partial sums into the eight totals, store them
// and screen them. Only included where the compiler may emit AVX2.

#include <immintrin.h>

#include <cstdint>

namespace dsp::x86 {

__attribute__((target("avx2"), always_inline)) inline unsigned FoldAndScreen(const __m256i* sums, std::int32_t base,
                                                                             std::int64_t threshold,
                                                                             std::int32_t* out) {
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
    const unsigned even =
        static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(evenSquares, limit))));
    const unsigned odd =
        static_cast<unsigned>(_mm256_movemask_pd(_mm256_castsi256_pd(_mm256_cmpgt_epi64(oddSquares, limit))));
    // Bits 0..3 of a mask to bits 0, 2, 4, 6.
    static constexpr std::uint8_t kSpread[16] = {0x00, 0x01, 0x04, 0x05, 0x10, 0x11, 0x14, 0x15,
                                                 0x40, 0x41, 0x44, 0x45, 0x50, 0x51, 0x54, 0x55};
    return kSpread[even] | (static_cast<unsigned>(kSpread[odd]) << 1);
}

}  // namespace dsp::x86
