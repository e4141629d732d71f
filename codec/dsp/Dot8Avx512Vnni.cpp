// AVX-512 VNNI version of Dot8: one instruction multiplies and sums all 64
// byte pairs of a block. It multiplies unsigned by signed bytes, so the
// range values go in less 128 and 128 times the domain sum is added back.

#include "codec/dsp/Dot8.h"

#if defined(__x86_64__) || defined(__i386__)

// GCC 12's own AVX-512 intrinsics start from an undefined vector and warn
// about it wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include "codec/dsp/Dot8Screen.h"

namespace dsp {

__attribute__((target("avx2,avx512f,avx512bw,avx512vnni"))) unsigned Dot8Avx512Vnni(
    const std::uint8_t* domain, const std::uint8_t* variants, std::int32_t domainSum, std::int32_t base,
    std::int64_t threshold, std::int32_t* out) {
    const __m512i d = _mm512_loadu_si512(domain);
    const __m512i flip = _mm512_set1_epi8(static_cast<char>(0x80));
    // Spread 128 * domainSum over the eight lanes of each half, so the fold
    // below adds it exactly once to every total.
    const __m256i back = _mm256_setr_epi32(128 * domainSum, 0, 0, 0, 0, 0, 0, 0);
    __m256i sums[8];
    for (int l = 0; l < 8; ++l) {
        const __m512i centred = _mm512_xor_si512(_mm512_loadu_si512(variants + 64 * l), flip);
        const __m512i v = _mm512_dpbusd_epi32(_mm512_setzero_si512(), d, centred);
        const __m256i upper = _mm512_castsi512_si256(_mm512_shuffle_i64x2(v, v, 0xee));
        sums[l] = _mm256_add_epi32(_mm256_add_epi32(_mm512_castsi512_si256(v), upper), back);
    }
    return x86::FoldAndScreen(sums, base, threshold, out);
}

}  // namespace dsp

#endif
