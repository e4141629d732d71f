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

// Sum over pairs q in [Begin, End) of the domain pairs times the range's.
template <int Begin, int End>
__attribute__((target("avx2"), always_inline)) inline __m256i Sum(const std::int16_t* range, const std::int16_t* half) {
    __m256i sum = _mm256_setzero_si256();
#pragma GCC unroll 8
    for (int q = Begin; q < End; ++q) sum = Add(sum, _mm256_madd_epi16(Load(half + 32 * q), Pair(range, q)));
    return sum;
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
        const __m256i rowZero = Load(half + 32 * (16 + m)), rowOne = Load(half + 32 * (24 + m));
        const __m256i withZero = Pair(range, 16 + m), withOne = Pair(range, 24 + m);
        b00 = Add(b00, _mm256_madd_epi16(rowZero, withZero));
        b01 = Add(b01, _mm256_madd_epi16(rowZero, withOne));
        b10 = Add(b10, _mm256_madd_epi16(rowOne, withZero));
        b11 = Add(b11, _mm256_madd_epi16(rowOne, withOne));
    }
}

// The screen of a range block over one half of a chunk (places 8 h ..
// 8 h + 7).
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
    // C is the product less rangeSum * sum, which lies in the first
    // character alone (the mean of a block is turned into itself).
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
    const std::uint32_t flat = screen.flat >> (8 * h) & 0xffu;
    const __m256i lows = _mm256_cvttps_epi32(_mm256_floor_ps(_mm256_mul_ps(_mm256_set1_ps(range.rootLimit), roots)));
    // Most halves let nothing through, which a quick test shows: the turns
    // come in pairs x + y, x - y, the larger of whose magnitudes is |x| +
    // |y|; where that is at most low for every pair, or no integer lies
    // between low and high, no turn of the place passes, and without a flat
    // place the half leaves its bits clear and needs no products stored.
    const __m256i most = _mm256_max_epi32(
        _mm256_max_epi32(_mm256_add_epi32(_mm256_abs_epi32(even), _mm256_abs_epi32(bSum)),
                         _mm256_add_epi32(_mm256_abs_epi32(odd), _mm256_abs_epi32(bDifference))),
        _mm256_max_epi32(_mm256_add_epi32(_mm256_abs_epi32(evenAnti), _mm256_abs_epi32(bCrossDifference)),
                         _mm256_add_epi32(_mm256_abs_epi32(oddAnti), _mm256_abs_epi32(bCross))));
    const __m256i maybe = _mm256_and_si256(_mm256_cmpgt_epi32(most, lows),
                                           _mm256_cmpgt_epi32(highs, _mm256_add_epi32(lows, _mm256_set1_epi32(1))));
    if (_mm256_movemask_ps(_mm256_castsi256_ps(maybe)) == 0 && flat == 0) return;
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
    const std::uint32_t pass = static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(inside))) | flat;
    range.pass |= pass << (8 * h);
}

}  // namespace

__attribute__((target("avx2"))) std::uint32_t ChunkTurnsAvx2(const std::int16_t* spectrum, std::int32_t rangeSum,
                                                             float rootLimit, const std::int16_t* chunk,
                                                             const ChunkScreen& screen, std::int32_t* C) {
    ScreenedRange range{spectrum, rangeSum, rootLimit, C, 0};
    for (int h = 0; h < 2; ++h) {
        // The range's pairs are broadcast where they are used, not kept for
        // the second half: there are more of them than registers.
        asm("" : "+r"(range.spectrum));
        ScreenHalf(range, chunk, screen, h);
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
