// AVX-512 VNNI version of the chunk screen over spectra: one vector holds
// one pair of spectrum values of all sixteen domain blocks of a chunk, and
// each instruction multiplies it by the range block's pair, broadcast from
// its spectrum, and adds the products to a sum. The version for two range
// blocks loads each chunk value once for both. Only the functions marked for
// AVX-512 use it, so the program still runs on any x86-64.

#include "codec/dsp/TurnSpectrum.h"

#if defined(__x86_64__) || defined(__i386__)

// GCC 12's own AVX-512 intrinsics start from an undefined vector and warn
// about it wherever they are inlined.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif

#include <immintrin.h>

#include <cstdint>
#include <cstring>

#define TESSARAN_AVX512 __attribute__((target("avx2,avx512f,avx512bw,avx512vnni")))

namespace dsp {
namespace {

// Pair q of a spectrum in every lane.
TESSARAN_AVX512 __attribute__((always_inline)) inline __m512i Pair(const std::int16_t* spectrum, int q) {
    std::int32_t pair;
    std::memcpy(&pair, spectrum + 2 * q, sizeof pair);
    return _mm512_set1_epi32(pair);
}

TESSARAN_AVX512 __attribute__((always_inline)) inline __m512i Load(const std::int16_t* at) {
    return _mm512_loadu_si512(at);
}

// The character of pair q: pairs 0-4, 5-7, 8-10 and 11-15.
constexpr int CharacterOf(int q) { return q < 5 ? 0 : q < 8 ? 1 : q < 11 ? 2 : 3; }

// The screen of N range blocks over a chunk: their eight sums each from one
// load of every chunk value.
template <int N>
TESSARAN_AVX512 __attribute__((always_inline)) inline void Screen(ScreenedRange* ranges, const std::int16_t* chunk,
                                                                  const ChunkScreen& screen) {
    // a: the characters; b: b00, b01, b10, b11, each row of the domain's
    // 2x2 transforms (pairs 16-23 and 24-31) against each row of the range's.
    __m512i a[N][4], b[N][4];
    for (int n = 0; n < N; ++n)
        for (int c = 0; c < 4; ++c) a[n][c] = b[n][c] = _mm512_setzero_si512();
#pragma GCC unroll 16
    for (int q = 0; q < 16; ++q) {
        const __m512i values = Load(chunk + 32 * q);
        for (int n = 0; n < N; ++n)
            a[n][CharacterOf(q)] = _mm512_dpwssd_epi32(a[n][CharacterOf(q)], values, Pair(ranges[n].spectrum, q));
    }
#pragma GCC unroll 8
    for (int m = 0; m < 8; ++m) {
        const __m512i rowZero = Load(chunk + 32 * (16 + m)), rowOne = Load(chunk + 32 * (24 + m));
        for (int n = 0; n < N; ++n) {
            const __m512i withZero = Pair(ranges[n].spectrum, 16 + m), withOne = Pair(ranges[n].spectrum, 24 + m);
            b[n][0] = _mm512_dpwssd_epi32(b[n][0], rowZero, withZero);
            b[n][1] = _mm512_dpwssd_epi32(b[n][1], rowZero, withOne);
            b[n][2] = _mm512_dpwssd_epi32(b[n][2], rowOne, withZero);
            b[n][3] = _mm512_dpwssd_epi32(b[n][3], rowOne, withOne);
        }
    }
    const __m512 roots = _mm512_load_ps(screen.root);
    const __m512i sums = _mm512_load_si512(screen.sum);
    const __m512i highs = _mm512_load_si512(screen.high);
    // Unrolled, so that the sums stay in registers.
#pragma GCC unroll 4
    for (int n = 0; n < N; ++n) {
        ScreenedRange& range = ranges[n];
        // C is the product less rangeSum * sum, which lies in the first
        // character alone (the mean of a block is turned into itself).
        const __m512i a1 = _mm512_sub_epi32(a[n][0], _mm512_mullo_epi32(_mm512_set1_epi32(range.sum), sums));
        const __m512i a2 = a[n][1], a3 = a[n][2], a4 = a[n][3];
        const __m512i b00 = b[n][0], b01 = b[n][1], b10 = b[n][2], b11 = b[n][3];
        // The turns (TurnedDots) keeping the axes (0, 2, 4, 5) take p = a1 +
        // a3 and q = a2 + a4, those swapping them (1, 3, 6, 7) pAnti = a1 - a3
        // and qAnti = a2 - a4.
        const __m512i p = _mm512_add_epi32(a1, a3), q = _mm512_add_epi32(a2, a4);
        const __m512i pAnti = _mm512_sub_epi32(a1, a3), qAnti = _mm512_sub_epi32(a2, a4);
        const __m512 products = _mm512_mul_ps(_mm512_set1_ps(range.rootLimit), roots);
        // Most blocks' chunks let nothing through, which a quick test shows
        // before the turns are made: every turn keeping the axes is p ± q ±
        // b00 ± b11, so its magnitude is at most |p| + |q| + |b00| + |b11|
        // (those swapping them, likewise with the anti sums and b01, b10; no
        // such bound reaches 2^30). A turn passes only when its |C| > low =
        // floor(product), that is |C| > product, and then the bound rounded
        // to single precision is still >= product. Without such a place and
        // without a flat one no products are wanted.
        const __m512i keeping = _mm512_add_epi32(_mm512_add_epi32(_mm512_abs_epi32(p), _mm512_abs_epi32(q)),
                                                 _mm512_add_epi32(_mm512_abs_epi32(b00), _mm512_abs_epi32(b11)));
        const __m512i swapping = _mm512_add_epi32(_mm512_add_epi32(_mm512_abs_epi32(pAnti), _mm512_abs_epi32(qAnti)),
                                                  _mm512_add_epi32(_mm512_abs_epi32(b01), _mm512_abs_epi32(b10)));
        const __mmask16 maybe =
            _mm512_cmp_ps_mask(_mm512_cvtepi32_ps(_mm512_max_epi32(keeping, swapping)), products, _CMP_GE_OQ);
        if (maybe == 0 && screen.flat == 0) {
            range.pass = 0;
            continue;
        }
        const __m512i lows =
            _mm512_cvttps_epi32(_mm512_roundscale_ps(products, _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
        const __m512i even = _mm512_add_epi32(p, q), odd = _mm512_sub_epi32(p, q);
        const __m512i evenAnti = _mm512_add_epi32(pAnti, qAnti), oddAnti = _mm512_sub_epi32(pAnti, qAnti);
        const __m512i bSum = _mm512_add_epi32(b00, b11), bDifference = _mm512_sub_epi32(b00, b11);
        const __m512i bCross = _mm512_add_epi32(b01, b10), bCrossDifference = _mm512_sub_epi32(b01, b10);
        __m512i C[8];
        C[0] = _mm512_add_epi32(even, bSum);
        C[2] = _mm512_sub_epi32(even, bSum);
        C[4] = _mm512_sub_epi32(odd, bDifference);
        C[5] = _mm512_add_epi32(odd, bDifference);
        C[1] = _mm512_sub_epi32(evenAnti, bCrossDifference);
        C[3] = _mm512_add_epi32(evenAnti, bCrossDifference);
        C[6] = _mm512_add_epi32(oddAnti, bCross);
        C[7] = _mm512_sub_epi32(oddAnti, bCross);
        __mmask16 inside = 0;
#pragma GCC unroll 8
        for (int l = 0; l < 8; ++l) {
            const __m512i magnitude = _mm512_abs_epi32(C[l]);
            inside |= _mm512_mask_cmpgt_epi32_mask(_mm512_cmpgt_epi32_mask(magnitude, lows), highs, magnitude);
        }
        range.pass = static_cast<std::uint32_t>(inside) | screen.flat;
        // The products are wanted only of the places let through.
        if (range.pass != 0) {
#pragma GCC unroll 8
            for (int l = 0; l < 8; ++l) _mm512_storeu_si512(range.C + kChunk * l, C[l]);
        }
    }
}

}  // namespace

TESSARAN_AVX512 std::uint32_t ChunkTurnsAvx512Vnni(const std::int16_t* spectrum, std::int32_t rangeSum, float rootLimit,
                                                   const std::int16_t* chunk, const ChunkScreen& screen,
                                                   std::int32_t* C) {
    ScreenedRange range{spectrum, rangeSum, rootLimit, C, 0};
    Screen<1>(&range, chunk, screen);
    return range.pass;
}

TESSARAN_AVX512 void ChunkTurnsTwoAvx512Vnni(ScreenedRange& a, ScreenedRange& b, const std::int16_t* chunk,
                                             const ChunkScreen& screen) {
    ScreenedRange ranges[2] = {a, b};
    Screen<2>(ranges, chunk, screen);
    a.pass = ranges[0].pass;
    b.pass = ranges[1].pass;
}

}  // namespace dsp

#endif
