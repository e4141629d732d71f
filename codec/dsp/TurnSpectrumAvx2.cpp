// AVX2 version of the chunk screen over spectra: each instruction multiplies
// one pair of spectrum values of eight domain blocks by the range block's
// pair, broadcast from its spectrum, and adds them, so no sums are folded
// across lanes; the eight turns then come from the eight sums by additions.
// Only the functions marked for AVX2 use it, so the program still runs on
// any x86-64.

#include "codec/dsp/TurnSpectrum.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace dsp {
namespace {

// Pair q of a spectrum in every lane.
__attribute__((target("avx2"), always_inline)) inline __m256i Pair(const std::int16_t* spectrum, int q) {
    std::int32_t pair;
    std::memcpy(&pair, spectrum + 2 * q, sizeof pair);
    return _mm256_set1_epi32(pair);
}

__attribute__((target("avx2"), always_inline)) inline __m256i Load(const std::int16_t* at) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
}

// sum + product, kept in this order: left to itself the compiler
// regroups the additions of a sum into a tree, which holds many products at
// once and spills them.
__attribute__((target("avx2"), always_inline)) inline __m256i Add(__m256i sum, __m256i product) {
    sum = _mm256_add_epi32(sum, product);
    asm("" : "+x"(sum));
    return sum;
}

// A chunk value loaded into a register and kept there for the products
// that take it: folded into each of them, it would be loaded once per product.
__attribute__((target("avx2"), always_inline)) inline __m256i Held(const std::int16_t* at) {
    __m256i value = Load(at);
    asm("" : "+x"(value));
    return value;
}

// Sum over pairs q in [Begin, End) of the domain pairs times the range's.
template <int Begin, int End>
__attribute__((target("avx2"), always_inline)) inline __m256i Sum(const std::int16_t* range, const std::int16_t* half) {
    __m256i sum = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (int q = Begin; q < End; ++q) sum = Add(sum, _mm256_madd_epi16(Load(half + 32 * q), Pair(range, q)));
    return sum;
}

// The same sum over both halves of a chunk, each broadcast serving both.
template <int Begin, int End>
__attribute__((target("avx2"), always_inline)) inline void SumBoth(const std::int16_t* range, const std::int16_t* chunk,
                                                                   __m256i (&sum)[2]) {
    sum[0] = sum[1] = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (int q = Begin; q < End; ++q) {
        const __m256i pair = Pair(range, q);
        sum[0] = Add(sum[0], _mm256_madd_epi16(Load(chunk + 32 * q), pair));
        sum[1] = Add(sum[1], _mm256_madd_epi16(Load(chunk + 16 + 32 * q), pair));
    }
}

// Both rows of the domain's 2x2 transforms (pairs 16.. and 24..) against
// both rows of the range's: each load and each broadcast serves two products
// and is used where it is made, so that no value is held in a register for
// later (held, the sixteen broadcasts spill).
__attribute__((target("avx2"), always_inline)) inline void Matrix(const std::int16_t* range, const std::int16_t* half,
                                                                  __m256i& b00, __m256i& b01, __m256i& b10,
                                                                  __m256i& b11) {
    b00 = b01 = b10 = b11 = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (int m = 0; m < 8; ++m) {
        const __m256i rowZero = Held(half + 32 * (16 + m)), rowOne = Held(half + 32 * (24 + m));
        const __m256i withZero = Pair(range, 16 + m), withOne = Pair(range, 24 + m);
        b00 = Add(b00, _mm256_madd_epi16(rowZero, withZero));
        b01 = Add(b01, _mm256_madd_epi16(rowZero, withOne));
        b10 = Add(b10, _mm256_madd_epi16(rowOne, withZero));
        b11 = Add(b11, _mm256_madd_epi16(rowOne, withOne));
    }
}

// The quick test of a range block over both halves of a chunk at once (each
// broadcast serving both): bit h set when half h may let a place through.
// Every turn keeping the axes (0, 2, 4, 5) is p ± q ± b00 ± b11 with p = a1 +
// a3 and q = a2 + a4, so its magnitude is at most |p| + |q| + |b00| + |b11|;
// those swapping them (1, 3, 6, 7) likewise with pAnti = a1 - a3, qAnti = a2
// - a4, b01 and b10 (no such bound reaches 2^30). A turn passes only when
// its |C| > low = floor(product), that is |C| > product, and then the bound
// rounded to single precision is still >= product. The products of the
// sums are not kept: the few halves that pass make them again in full.
__attribute__((target("avx2"), always_inline)) inline unsigned QuickTest(const ScreenedRange& range,
                                                                         const std::int16_t* chunk,
                                                                         const ChunkScreen& screen) {
    const std::int16_t* spectrum = range.spectrum;
    __m256i keeping[2], swapping[2];
    {
        __m256i b00[2], b01[2], b10[2], b11[2];
        for (int h = 0; h < 2; ++h) b00[h] = b01[h] = b10[h] = b11[h] = _mm256_setzero_si256();
#pragma GCC unroll 8
        for (int m = 0; m < 8; ++m) {
            const __m256i withZero = Pair(spectrum, 16 + m), withOne = Pair(spectrum, 24 + m);
#pragma GCC unroll 2
            for (int h = 0; h < 2; ++h) {
                const __m256i rowZero = Held(chunk + 16 * h + 32 * (16 + m));
                const __m256i rowOne = Held(chunk + 16 * h + 32 * (24 + m));
                b00[h] = Add(b00[h], _mm256_madd_epi16(rowZero, withZero));
                b01[h] = Add(b01[h], _mm256_madd_epi16(rowZero, withOne));
                b10[h] = Add(b10[h], _mm256_madd_epi16(rowOne, withZero));
                b11[h] = Add(b11[h], _mm256_madd_epi16(rowOne, withOne));
            }
        }
        for (int h = 0; h < 2; ++h) {
            keeping[h] = _mm256_add_epi32(_mm256_abs_epi32(b00[h]), _mm256_abs_epi32(b11[h]));
            swapping[h] = _mm256_add_epi32(_mm256_abs_epi32(b01[h]), _mm256_abs_epi32(b10[h]));
        }
    }
    {
        __m256i a1[2], a3[2];
        SumBoth<0, 5>(spectrum, chunk, a1);
        SumBoth<8, 11>(spectrum, chunk, a3);
        const __m256i rangeSum = _mm256_set1_epi32(range.sum);
        for (int h = 0; h < 2; ++h) {
            // C is the product less rangeSum * sum, which lies in the first
            // character alone (the mean of a block is turned into itself).
            const __m256i sums = _mm256_load_si256(reinterpret_cast<const __m256i*>(screen.sum + 8 * h));
            const __m256i centred = _mm256_sub_epi32(a1[h], _mm256_mullo_epi32(rangeSum, sums));
            keeping[h] = _mm256_add_epi32(keeping[h], _mm256_abs_epi32(_mm256_add_epi32(centred, a3[h])));
            swapping[h] = _mm256_add_epi32(swapping[h], _mm256_abs_epi32(_mm256_sub_epi32(centred, a3[h])));
        }
    }
    {
        __m256i a2[2], a4[2];
        SumBoth<5, 8>(spectrum, chunk, a2);
        SumBoth<11, 16>(spectrum, chunk, a4);
        for (int h = 0; h < 2; ++h) {
            keeping[h] = _mm256_add_epi32(keeping[h], _mm256_abs_epi32(_mm256_add_epi32(a2[h], a4[h])));
            swapping[h] = _mm256_add_epi32(swapping[h], _mm256_abs_epi32(_mm256_sub_epi32(a2[h], a4[h])));
        }
    }
    const __m256 rootLimit = _mm256_set1_ps(range.rootLimit);
    unsigned halves = 0;
    for (int h = 0; h < 2; ++h) {
        const __m256 most = _mm256_cvtepi32_ps(_mm256_max_epi32(keeping[h], swapping[h]));
        const __m256 products = _mm256_mul_ps(rootLimit, _mm256_load_ps(screen.root + 8 * h));
        halves |= (_mm256_movemask_ps(_mm256_cmp_ps(most, products, _CMP_GE_OQ)) != 0 ? 1u : 0u) << h;
    }
    return halves;
}

// The screen of a range block over one half of a chunk (places 8 h ..
// 8 h + 7): every turn's C stored, and its places' bits set.
__attribute__((target("avx2"), always_inline)) inline void ScreenHalf(ScreenedRange& range, const std::int16_t* chunk,
                                                                      const ChunkScreen& screen, int h) {
    const std::int16_t* half = chunk + 16 * h;
    const std::int16_t* spectrum = range.spectrum;
    // The matrix rows first, folded at once into the four values the turns
    // take of them, then the characters (pairs 0-4, 5-7, 8-10, 11-15), so
    // that few sums are live at a time.
    __m256i b00, b01, b10, b11;
    Matrix(spectrum, half, b00, b01, b10, b11);
    const __m256i bSum = _mm256_add_epi32(b00, b11), bDifference = _mm256_sub_epi32(b00, b11);
    const __m256i bCross = _mm256_add_epi32(b01, b10), bCrossDifference = _mm256_sub_epi32(b01, b10);
    const __m256i sums = _mm256_load_si256(reinterpret_cast<const __m256i*>(screen.sum + 8 * h));
    const __m256i a1 =
        _mm256_sub_epi32(Sum<0, 5>(spectrum, half), _mm256_mullo_epi32(_mm256_set1_epi32(range.sum), sums));
    const __m256i a3 = Sum<8, 11>(spectrum, half);
    // The turns (TurnedDots): those keeping the axes (0, 2, 4, 5) and
    // those swapping them (1, 3, 6, 7).
    const __m256i p = _mm256_add_epi32(a1, a3), pAnti = _mm256_sub_epi32(a1, a3);
    const __m256i a2 = Sum<5, 8>(spectrum, half);
    const __m256i a4 = Sum<11, 16>(spectrum, half);
    const __m256i q = _mm256_add_epi32(a2, a4), qAnti = _mm256_sub_epi32(a2, a4);
    const __m256i even = _mm256_add_epi32(p, q), odd = _mm256_sub_epi32(p, q);
    const __m256i evenAnti = _mm256_add_epi32(pAnti, qAnti), oddAnti = _mm256_sub_epi32(pAnti, qAnti);
    const __m256 roots = _mm256_load_ps(screen.root + 8 * h);
    const __m256i highs = _mm256_load_si256(reinterpret_cast<const __m256i*>(screen.high + 8 * h));
    const __m256i lows = _mm256_cvttps_epi32(_mm256_floor_ps(_mm256_mul_ps(_mm256_set1_ps(range.rootLimit), roots)));
    __m256i C[8];
    C[0] = _mm256_add_epi32(even, bSum);
    C[2] = _mm256_sub_epi32(even, bSum);
    C[4] = _mm256_sub_epi32(odd, bDifference);
    C[5] = _mm256_add_epi32(odd, bDifference);
    C[1] = _mm256_sub_epi32(evenAnti, bCrossDifference);
    C[3] = _mm256_add_epi32(evenAnti, bCrossDifference);
    C[6] = _mm256_add_epi32(oddAnti, bCross);
    C[7] = _mm256_sub_epi32(oddAnti, bCross);
    __m256i inside = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (int l = 0; l < 8; ++l) {
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(range.C + kChunk * l + 8 * h), C[l]);
        const __m256i magnitude = _mm256_abs_epi32(C[l]);
        inside = _mm256_or_si256(
            inside, _mm256_and_si256(_mm256_cmpgt_epi32(magnitude, lows), _mm256_cmpgt_epi32(highs, magnitude)));
    }
    const std::uint32_t flat = screen.flat >> (8 * h) & 0xffu;
    const std::uint32_t pass = static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(inside))) | flat;
    range.pass |= pass << (8 * h);
}

}  // namespace

__attribute__((target("avx2"))) std::uint32_t ChunkTurnsAvx2(const std::int16_t* spectrum, std::int32_t rangeSum,
                                                             float rootLimit, const std::int16_t* chunk,
                                                             const ChunkScreen& screen, std::int32_t* C) {
    ScreenedRange range{spectrum, rangeSum, rootLimit, C, 0};
    // Without a bound of the first kind (rootLimit < 0) every half passes
    // the quick test; a half with a flat place is screened whatever it says.
    unsigned halves = rootLimit < 0.0f ? 3u : QuickTest(range, chunk, screen);
    halves |= ((screen.flat & 0xffu) != 0 ? 1u : 0u) | ((screen.flat >> 8) != 0 ? 2u : 0u);
    for (int h = 0; h < 2; ++h) {
        // The range's pairs are broadcast where they are used, not kept for
        // the second half: there are more of them than registers.
        asm("" : "+r"(range.spectrum));
        if ((halves >> h & 1u) != 0) ScreenHalf(range, chunk, screen, h);
    }
    return range.pass;
}

// With sixteen registers, two range blocks' sums do not fit beside each
// other: the two are screened in turn, the chunk then in the core's cache.
__attribute__((target("avx2"))) void ChunkTurnsTwoAvx2(ScreenedRange& a, ScreenedRange& b, const std::int16_t* chunk,
                                                       const ChunkScreen& screen) {
    a.pass = ChunkTurnsAvx2(a.spectrum, a.sum, a.rootLimit, chunk, screen, a.C);
    b.pass = ChunkTurnsAvx2(b.spectrum, b.sum, b.rootLimit, chunk, screen, b.C);
}

}  // namespace dsp

#endif
