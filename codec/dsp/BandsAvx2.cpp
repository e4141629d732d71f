// AVX2 version of the chunk stages: each instruction multiplies one pair of
// coefficients of eight domain blocks by the range block's and adds them,
// so no sums have to be folded across lanes. Only the functions marked for
// AVX2 use it, so the program still runs on any x86-64.

#include "codec/dsp/Bands.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstring>

namespace dsp {

__attribute__((target("avx2"))) void ChunkStageAvx2(const std::int16_t* range, const std::int16_t* chunk, int first,
                                                    int count, unsigned turns, const std::int32_t* base,
                                                    const std::int32_t* limit, std::int32_t* acc, std::uint32_t* pass) {
    const int begin = first / 2, end = (first + count) / 2;
    for (int l = 0; l < 8; ++l) {
        pass[l] = 0;
        if (!(turns >> l & 1)) continue;
        const std::int16_t* r = range + 64 * l;
        std::int32_t* a = acc + kChunk * l;
        // Eight places at a time, two sums each, so the additions into one do
        // not wait for each other.
        __m256i low[2] = {first == 0 ? _mm256_setzero_si256() : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
                          _mm256_setzero_si256()};
        __m256i high[2] = {
            first == 0 ? _mm256_setzero_si256() : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 8)),
            _mm256_setzero_si256()};
        for (int q = begin; q < end; q += 2) {
#pragma GCC unroll 2
            for (int j = 0; j < 2; ++j) {
                std::int32_t pair;
                std::memcpy(&pair, r + 2 * (q + j), sizeof pair);
                const __m256i coefficients = _mm256_set1_epi32(pair);
                const __m256i* values = reinterpret_cast<const __m256i*>(chunk + 32 * (q + j));
                low[j] = _mm256_add_epi32(low[j], _mm256_madd_epi16(_mm256_loadu_si256(values), coefficients));
                high[j] = _mm256_add_epi32(high[j], _mm256_madd_epi16(_mm256_loadu_si256(values + 1), coefficients));
            }
        }
        const __m256i a0 = _mm256_add_epi32(low[0], low[1]);
        const __m256i a1 = _mm256_add_epi32(high[0], high[1]);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(a), a0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + 8), a1);
        const __m256i c0 = _mm256_abs_epi32(
            _mm256_sub_epi32(_mm256_slli_epi32(a0, 4), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base))));
        const __m256i c1 = _mm256_abs_epi32(
            _mm256_sub_epi32(_mm256_slli_epi32(a1, 4), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 8))));
        const __m256i over0 = _mm256_cmpgt_epi32(c0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(limit)));
        const __m256i over1 = _mm256_cmpgt_epi32(c1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(limit + 8)));
        pass[l] = static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(over0))) |
                  static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(over1))) << 8;
    }
}

}  // namespace dsp

#endif
