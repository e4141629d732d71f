// AVX2 version of the chunk stages: each instruction multiplies one pair of
// coefficients of eight domain blocks by the range block's and adds them,
// so no sums have to be folded across lanes. Only the functions marked for
// AVX2 use it, so the program still runs on any x86-64.

#include "codec/dsp/Bands.h"

#if defined(__x86_64__) || defined(__i386__)

#include <immintrin.h>

#include <cstdint>
#include <cstring>

namespace dsp {

// Gives the same acc and pass as ChunkStagePlain, with the sixteen places split over two vectors:
// front holds places 0 to 7, back 8 to 15. The loads and stores are unaligned ones, so the
// pointers need no special alignment.
__attribute__((target("avx2"))) void ChunkStageAvx2(const std::int16_t* range, const std::int16_t* chunk, int first,
                                                    int count, unsigned turns, const std::int32_t* base,
                                                    const std::int32_t* low, const std::int32_t* high,
                                                    std::int32_t* acc, std::uint32_t* pass) {
    // q counts pairs of coefficients, not single ones: first = 16 and count = 16 run q from 8 to
    // 15. A round takes two pairs, which comes out even because count is a multiple of 8.
    const int begin = first / 2, end = (first + count) / 2;
    for (int l = 0; l < 8; ++l) {
        pass[l] = 0;
        if (!(turns >> l & 1)) continue;
        const std::int16_t* r = range + 64 * l;
        std::int32_t* a = acc + kChunk * l;
        // Eight places at a time, two sums each, so the additions into one do
        // not wait for each other.
        __m256i front[2] = {
            first == 0 ? _mm256_setzero_si256() : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a)),
            _mm256_setzero_si256()};
        // As in front, only the first sum starts from the saved acc; if the second did too, the
        // earlier stages would be counted twice.
        __m256i back[2] = {
            first == 0 ? _mm256_setzero_si256() : _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + 8)),
            _mm256_setzero_si256()};
        for (int q = begin; q < end; q += 2) {
#pragma GCC unroll 2
            for (int j = 0; j < 2; ++j) {
                std::int32_t pair;
                // Reads two neighbouring int16 coefficients as one 32-bit word, so that the
                // broadcast puts the same pair into every lane; memcpy does it without breaking
                // the aliasing rules.
                std::memcpy(&pair, r + 2 * (q + j), sizeof pair);
                const __m256i coefficients = _mm256_set1_epi32(pair);
                const __m256i* values = reinterpret_cast<const __m256i*>(chunk + 32 * (q + j));
                // Each 32-bit lane belongs to one place p: madd multiplies the block's two
                // interleaved values by the range's pair and adds the two products, already
                // widened to 32 bits.
                front[j] = _mm256_add_epi32(front[j], _mm256_madd_epi16(_mm256_loadu_si256(values), coefficients));
                back[j] = _mm256_add_epi32(back[j], _mm256_madd_epi16(_mm256_loadu_si256(values + 1), coefficients));
            }
        }
        const __m256i a0 = _mm256_add_epi32(front[0], front[1]);
        const __m256i a1 = _mm256_add_epi32(back[0], back[1]);
        // Saved whether or not a place passes, since the next stage resumes from these sums.
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(a), a0);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(a + 8), a1);
        // The shift by 4 is the factor 16 of |16 * acc - base|.
        const __m256i c0 = _mm256_abs_epi32(
            _mm256_sub_epi32(_mm256_slli_epi32(a0, 4), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base))));
        const __m256i c1 = _mm256_abs_epi32(
            _mm256_sub_epi32(_mm256_slli_epi32(a1, 4), _mm256_loadu_si256(reinterpret_cast<const __m256i*>(base + 8))));
        // AVX2 has no less-than for int32, so magnitude < high is written as high > magnitude.
        // Both comparisons are strict, as in the plain version.
        const __m256i over0 =
            _mm256_and_si256(_mm256_cmpgt_epi32(c0, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(low))),
                             _mm256_cmpgt_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(high)), c0));
        const __m256i over1 =
            _mm256_and_si256(_mm256_cmpgt_epi32(c1, _mm256_loadu_si256(reinterpret_cast<const __m256i*>(low + 8))),
                             _mm256_cmpgt_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(high + 8)), c1));
        // movemask takes the top bit of each lane, eight per half: place 11 is lane 3 of the back
        // half, and its bit 3 moves up to bit 11.
        pass[l] = static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(over0))) |
                  static_cast<std::uint32_t>(_mm256_movemask_ps(_mm256_castsi256_ps(over1))) << 8;
    }
}

namespace {

// Four limits (see Bands.h) as int32.
__attribute__((target("avx2"))) inline __m128i Limits4(__m256d root, __m256d rootX, __m256d restRange,
                                                       const double* rest) {
    // Multiplies and subtracts in the same order as the plain Limit, because another order could
    // round differently. The load needs rest aligned to 32 bytes.
    const __m256d value =
        _mm256_sub_pd(_mm256_sub_pd(_mm256_mul_pd(root, rootX), _mm256_mul_pd(restRange, _mm256_load_pd(rest))),
                      _mm256_set1_pd(0.01));
    // floor(max(value, -1)): the whole part of a limit, -1 for none.
    return _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_max_pd(value, _mm256_set1_pd(-1.0))));
}

// Four high limits (see Bands.h) as int32.
__attribute__((target("avx2"))) inline __m128i Highs4(__m256d spread, __m256d steepest, __m256d restRange,
                                                      const double* rest) {
    const __m256d value =
        _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(steepest, spread), _mm256_mul_pd(restRange, _mm256_load_pd(rest))),
                      _mm256_set1_pd(0.01));
    // Truncation equals floor as long as the value is not negative: 7.3 gives 7 + 1 = 8.
    const __m128i whole = _mm_add_epi32(_mm256_cvttpd_epi32(value), _mm_set1_epi32(1));
    // All ones in the 64-bit lanes of a flat block, taken down to 32 bits.
    const __m128i flat =
        _mm256_cvtpd_epi32(_mm256_and_pd(_mm256_cmp_pd(spread, _mm256_setzero_pd(), _CMP_EQ_OQ), _mm256_set1_pd(1.0)));
    // The mask ANDed with 1.0 converts to 1 for a flat block and to 0 otherwise; the equality test
    // widens that 1 to a full 32-bit mask, which the bytewise blend needs.
    return _mm_blendv_epi8(whole, _mm_set1_epi32(INT32_MAX), _mm_cmpeq_epi32(flat, _mm_set1_epi32(1)));
}

}  // namespace

// Follows ChunkLimitsPlain eight places at a time: the limits are worked out in doubles, four to a
// vector, and the quadrant bound in int32, eight to a vector. cellLimit and bandLimit each take 32
// values, the low limits first and the high ones from kChunk on.
__attribute__((target("avx2"))) unsigned ChunkLimitsAvx2(const RangeFigures& range, const ChunkFigures& chunk,
                                                         std::int32_t* cellLimit, std::int32_t* bandLimit) {
    const __m256d rootX = _mm256_set1_pd(range.rootX);
    const __m256d restCells = _mm256_set1_pd(range.restOfCells);
    const __m256d restBands = _mm256_set1_pd(range.restOfBands);
    const __m256d restQuadrants = _mm256_set1_pd(range.restOfQuadrants);
    const __m256d steepest = _mm256_set1_pd(range.steepest);
    const __m256i rh = _mm256_set1_epi32(range.quadrantH), rv = _mm256_set1_epi32(range.quadrantV),
                  rg = _mm256_set1_epi32(range.quadrantG);
    unsigned pass = 0;
    for (int p = 0; p < kChunk; p += 8) {
        // These limits serve only the screen below and are not returned. The alignment is required
        // by the aligned store and load that use the array.
        alignas(32) std::int32_t quadrantLimit[8];
        for (int j = 0; j < 8; j += 4) {
            const __m256d spread = _mm256_load_pd(chunk.spread + p + j);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cellLimit + kChunk + p + j),
                             Highs4(spread, steepest, restCells, chunk.restOfCells + p + j));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bandLimit + kChunk + p + j),
                             Highs4(spread, steepest, restBands, chunk.restOfBands + p + j));
            const __m256d root = _mm256_load_pd(chunk.rootSpread + p + j);
            _mm_storeu_si128(reinterpret_cast<__m128i*>(cellLimit + p + j),
                             Limits4(root, rootX, restCells, chunk.restOfCells + p + j));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(bandLimit + p + j),
                             Limits4(root, rootX, restBands, chunk.restOfBands + p + j));
            _mm_store_si128(reinterpret_cast<__m128i*>(quadrantLimit + j),
                            Limits4(root, rootX, restQuadrants, chunk.restOfQuadrants + p + j));
        }
        // Only the chunk's figures need abs, since RangeFigures already holds absolute values. The
        // aligned loads rely on the alignas of ChunkFigures and on p being a multiple of 8.
        const __m256i h = _mm256_abs_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(chunk.quadrantH + p)));
        const __m256i v = _mm256_abs_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(chunk.quadrantV + p)));
        const __m256i g = _mm256_abs_epi32(_mm256_load_si256(reinterpret_cast<const __m256i*>(chunk.quadrantG + p)));
        const __m256i straight = _mm256_add_epi32(_mm256_mullo_epi32(rh, h), _mm256_mullo_epi32(rv, v));
        const __m256i crossed = _mm256_add_epi32(_mm256_mullo_epi32(rh, v), _mm256_mullo_epi32(rv, h));
        const __m256i most = _mm256_add_epi32(_mm256_max_epi32(straight, crossed), _mm256_mullo_epi32(rg, g));
        // The bound is a sum of products of absolute values, so a limit of -1 lets the place
        // through even when the bound is 0.
        const __m256i over =
            _mm256_cmpgt_epi32(most, _mm256_load_si256(reinterpret_cast<const __m256i*>(quadrantLimit)));
        // p is 0 or 8 here, so the two groups of eight bits fill bits 0 to 15.
        pass |= static_cast<unsigned>(_mm256_movemask_ps(_mm256_castsi256_ps(over))) << p;
    }
    return pass;
}

}  // namespace dsp

#endif
