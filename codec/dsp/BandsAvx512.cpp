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

#include <cstdint>
#include <cstring>

namespace dsp {

// Gives the same acc and pass as ChunkStagePlain, with all sixteen places in one vector, so that
// lane p is place p throughout. The loads and stores of the caller's arrays are unaligned ones.
__attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vnni"))) void ChunkStageAvx512(
    const std::int16_t* range, const std::int16_t* chunk, int first, int count, unsigned turns,
    const std::int32_t* base, const std::int32_t* low, const std::int32_t* high, std::int32_t* acc,
    std::uint32_t* pass) {
    // The base and the limits depend on the place but not on the turn, so one load serves all
    // eight turns.
    const __m512i bases = _mm512_loadu_si512(base);
    const __m512i lows = _mm512_loadu_si512(low);
    const __m512i highs = _mm512_loadu_si512(high);
    const int begin = first / 2, end = (first + count) / 2;
    for (int l = 0; l < 8; ++l) {
        pass[l] = 0;
        if (!(turns >> l & 1)) continue;
        const std::int16_t* r = range + 64 * l;
        // Four sums, so the additions into one do not wait for each other.
        __m512i sums[4] = {first == 0 ? _mm512_setzero_si512() : _mm512_loadu_si512(acc + kChunk * l),
                           _mm512_setzero_si512(), _mm512_setzero_si512(), _mm512_setzero_si512()};
        // A round takes four pairs, that is eight coefficients, which is why count must be a
        // multiple of 8: first = 16 and count = 8 give the single round q = 8 to 11. Any other
        // count would read past the slice.
        for (int q = begin; q < end; q += 4) {
#pragma GCC unroll 4
            for (int j = 0; j < 4; ++j) {
                std::int32_t pair;
                std::memcpy(&pair, r + 2 * (q + j), sizeof pair);
                // dpwssd multiplies the signed 16-bit pairs and adds both products to the lane's
                // sum without saturating, so it equals the scalar additions. The broadcast gives
                // every place the same two range coefficients.
                sums[j] =
                    _mm512_dpwssd_epi32(sums[j], _mm512_loadu_si512(chunk + 32 * (q + j)), _mm512_set1_epi32(pair));
            }
        }
        // The saved acc entered through sums[0] alone, so the total counts the earlier stages
        // once. Integer addition gives the same total in whatever order the four sums are joined.
        const __m512i total = _mm512_add_epi32(_mm512_add_epi32(sums[0], sums[1]), _mm512_add_epi32(sums[2], sums[3]));
        _mm512_storeu_si512(acc + kChunk * l, total);
        const __m512i C = _mm512_abs_epi32(_mm512_sub_epi32(_mm512_slli_epi32(total, 4), bases));
        // The comparisons yield one mask bit per lane, so the result is already the bit set over
        // places. The low test is signed, so a limit of -1 is exceeded even by 0.
        pass[l] = static_cast<std::uint32_t>(_mm512_cmpgt_epi32_mask(C, lows) & _mm512_cmplt_epi32_mask(C, highs));
    }
}

namespace {

// Eight limits (see Bands.h) as int32.
__attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vnni"))) inline __m256i Limits8(__m512d root, __m512d rootX,
                                                                                            __m512d restRange,
                                                                                            const double* rest) {
    // Keeps the plain version's order of operations so that rounding agrees. The load needs rest
    // aligned to 64 bytes, which holds for ChunkFigures arrays at offsets 0 and 8.
    const __m512d value =
        _mm512_sub_pd(_mm512_sub_pd(_mm512_mul_pd(root, rootX), _mm512_mul_pd(restRange, _mm512_load_pd(rest))),
                      _mm512_set1_pd(0.01));
    // floor(max(value, -1)): the whole part of a limit, -1 for none.
    return _mm512_cvttpd_epi32(
        _mm512_roundscale_pd(_mm512_max_pd(value, _mm512_set1_pd(-1.0)), _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC));
}

// Eight high limits (see Bands.h) as int32.
__attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vnni"))) inline __m256i Highs8(__m512d spread,
                                                                                           __m512d steepest,
                                                                                           __m512d restRange,
                                                                                           const double* rest) {
    const __m512d value =
        _mm512_add_pd(_mm512_add_pd(_mm512_mul_pd(steepest, spread), _mm512_mul_pd(restRange, _mm512_load_pd(rest))),
                      _mm512_set1_pd(0.01));
    // The added 1 makes the strict test against the limit admit its whole part: 7.3 becomes 8, and
    // a magnitude of 7 passes.
    const __m256i whole = _mm256_add_epi32(_mm512_cvttpd_epi32(value), _mm256_set1_epi32(1));
    // Picks out spreads of exactly 0; the blend then replaces their computed limit, leaving such
    // places with practically no upper bound.
    const __mmask8 flat = _mm512_cmp_pd_mask(spread, _mm512_setzero_pd(), _CMP_EQ_OQ);
    return _mm256_mask_blend_epi32(flat, whole, _mm256_set1_epi32(INT32_MAX));
}

}  // namespace

// Follows ChunkLimitsPlain with eight doubles to a vector, so two rounds cover the chunk, and then
// screens all sixteen places at once in int32. As in the other versions, the high limits are
// written kChunk values after the low ones.
__attribute__((target("avx2,avx512f,avx512bw,avx512vl,avx512vnni"))) unsigned ChunkLimitsAvx512(
    const RangeFigures& range, const ChunkFigures& chunk, std::int32_t* cellLimit, std::int32_t* bandLimit) {
    const __m512d rootX = _mm512_set1_pd(range.rootX);
    const __m512d restCells = _mm512_set1_pd(range.restOfCells);
    const __m512d restBands = _mm512_set1_pd(range.restOfBands);
    const __m512d restQuadrants = _mm512_set1_pd(range.restOfQuadrants);
    const __m512d steepest = _mm512_set1_pd(range.steepest);
    // Eight doubles convert to eight int32, half a vector, so the quadrant limits are kept as two
    // halves until the loop is done.
    __m256i quadrantLimit[2];
    for (int j = 0; j < 2; ++j) {
        const __m512d spread = _mm512_load_pd(chunk.spread + 8 * j);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cellLimit + kChunk + 8 * j),
                            Highs8(spread, steepest, restCells, chunk.restOfCells + 8 * j));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bandLimit + kChunk + 8 * j),
                            Highs8(spread, steepest, restBands, chunk.restOfBands + 8 * j));
        const __m512d root = _mm512_load_pd(chunk.rootSpread + 8 * j);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(cellLimit + 8 * j),
                            Limits8(root, rootX, restCells, chunk.restOfCells + 8 * j));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(bandLimit + 8 * j),
                            Limits8(root, rootX, restBands, chunk.restOfBands + 8 * j));
        quadrantLimit[j] = Limits8(root, rootX, restQuadrants, chunk.restOfQuadrants + 8 * j);
    }
    // The cast leaves the upper half undefined; the insert fills it with places 8 to 15, so the
    // lanes line up with those of h, v and g.
    const __m512i limit = _mm512_inserti64x4(_mm512_castsi256_si512(quadrantLimit[0]), quadrantLimit[1], 1);
    const __m512i rh = _mm512_set1_epi32(range.quadrantH), rv = _mm512_set1_epi32(range.quadrantV),
                  rg = _mm512_set1_epi32(range.quadrantG);
    // These loads fault on an address that is not a multiple of 64, so the alignas in ChunkFigures
    // must stay.
    const __m512i h = _mm512_abs_epi32(_mm512_load_si512(chunk.quadrantH));
    const __m512i v = _mm512_abs_epi32(_mm512_load_si512(chunk.quadrantV));
    const __m512i g = _mm512_abs_epi32(_mm512_load_si512(chunk.quadrantG));
    const __m512i straight = _mm512_add_epi32(_mm512_mullo_epi32(rh, h), _mm512_mullo_epi32(rv, v));
    const __m512i crossed = _mm512_add_epi32(_mm512_mullo_epi32(rh, v), _mm512_mullo_epi32(rv, h));
    // The larger of the two pairings covers turns that swap h and v; g keeps its own product
    // because it does not mix with them.
    const __m512i most = _mm512_add_epi32(_mm512_max_epi32(straight, crossed), _mm512_mullo_epi32(rg, g));
    // A place whose bound only equals its limit is dropped, as in the plain version.
    return static_cast<unsigned>(_mm512_cmpgt_epi32_mask(most, limit));
}

}  // namespace dsp

#endif
