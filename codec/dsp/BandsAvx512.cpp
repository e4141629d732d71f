// AVX-512 version of the chunk stages: one VNNI instruction multiplies one
// pair of coefficients of all sixteen domain blocks of a chunk by the range
// block's and adds them to the sixteen sums.

#include "codec/dsp/Bands.h"

#if defined(__x86_64__) || defined(__i386__)

// GCC 12's own AVX-512 intrinsics start from an undefined vector and warn
// about it wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cstring>

namespace dsp {

__attribute__((target("avx2,avx512f,avx512bw,avx512vnni"))) void ChunkStageAvx512(
    const std::int16_t* range, const std::int16_t* chunk, int first, int count, unsigned turns,
    const std::int32_t* base, const std::int32_t* limit, std::int32_t* acc, std::uint32_t* pass) {
    const __m512i bases = _mm512_loadu_si512(base);
    const __m512i limits = _mm512_loadu_si512(limit);
    const int begin = first / 2, end = (first + count) / 2;
    for (int l = 0; l < 8; ++l) {
        pass[l] = 0;
        if (!(turns >> l & 1)) continue;
        const std::int16_t* r = range + 64 * l;
        // Four sums, so the additions into one do not wait for each other.
        __m512i sums[4] = {first == 0 ? _mm512_setzero_si512() : _mm512_loadu_si512(acc + kChunk * l),
                           _mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
        for (int q = begin; q < end; q += 4) {
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) {
                std::int32_t pair;
                std::memcpy(&pair, r + 2 * (q + j), sizeof pair);
                sums[j] =
                    _mm512_dpwssd_epi32(sums[j], _mm512_loadu_si512(chunk + 32 * (q + j)), _mm512_set1_epi32(pair));
            }
        }
        const __m512i total = _mm512_add_epi32(_mm512_add_epi32(sums[0], sums[1]), _mm512_add_epi32(sums[2], sums[3]));
        _mm512_storeu_si512(acc + kChunk * l, total);
        const __m512i C = _mm512_abs_epi32(_mm512_sub_epi32(_mm512_slli_epi32(total, 4), bases));
        pass[l] = static_cast<std::uint32_t>(_mm512_cmpgt_epi32_mask(C, limits));
    }
}

}  // namespace dsp

#endif
