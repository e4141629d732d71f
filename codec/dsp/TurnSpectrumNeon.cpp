// NEON version of the chunk step over spectra, for 64-bit ARM: a load
// parts one pair of spectrum values of eight domain blocks into its first
// and its second values, and each is multiplied by the range block's and
// added in 32 bits, so no sums are folded across lanes; the eight turns then
// come from the eight sums by additions, as in the plain version.

#include "codec/dsp/TurnSpectrum.h"

#if defined(__aarch64__)

#include <arm_neon.h>

#include <cstdint>

namespace dsp {
namespace {

// Eight 32-bit lanes, one per place of a half chunk.
struct Lanes {
    int32x4_t low, high;
};

inline Lanes Zero() { return {vdupq_n_s32(0), vdupq_n_s32(0)}; }
inline Lanes Add(Lanes a, Lanes b) { return {vaddq_s32(a.low, b.low), vaddq_s32(a.high, b.high)}; }
inline Lanes Sub(Lanes a, Lanes b) { return {vsubq_s32(a.low, b.low), vsubq_s32(a.high, b.high)}; }

// acc += the eight places' pair (values) times the range's pair q.
inline Lanes MultiplyAdd(Lanes acc, int16x8x2_t values, const std::int16_t* range, int q) {
    const std::int16_t r0 = range[2 * q], r1 = range[2 * q + 1];
    acc.low = vmlal_n_s16(acc.low, vget_low_s16(values.val[0]), r0);
    acc.low = vmlal_n_s16(acc.low, vget_low_s16(values.val[1]), r1);
    acc.high = vmlal_high_n_s16(acc.high, values.val[0], r0);
    acc.high = vmlal_high_n_s16(acc.high, values.val[1], r1);
    return acc;
}

// Sum over pairs q in [Begin, End) of the domain pairs times the range's.
template <int Begin, int End>
inline Lanes Sum(const std::int16_t* range, const std::int16_t* half) {
    Lanes sum = Zero();
    for (int q = Begin; q < End; ++q) sum = MultiplyAdd(sum, vld2q_s16(half + 32 * q), range, q);
    return sum;
}

// One row of the domain's 2x2 transforms (pairs From .. From + 7) against
// both rows of the range's (pairs 16.. and 24..): each load serves twice.
template <int From>
inline void Rows(const std::int16_t* range, const std::int16_t* half, Lanes& withRowZero, Lanes& withRowOne) {
    withRowZero = Zero();
    withRowOne = Zero();
    for (int m = 0; m < 8; ++m) {
        const int16x8x2_t values = vld2q_s16(half + 32 * (From + m));
        withRowZero = MultiplyAdd(withRowZero, values, range, 16 + m);
        withRowOne = MultiplyAdd(withRowOne, values, range, 24 + m);
    }
}

// Bit p of the result for each lane p whose mask is set.
inline std::uint32_t Bits(uint32x4_t mask) {
    static const std::uint32_t kBit[4] = {1, 2, 4, 8};
    return vaddvq_u32(vandq_u32(mask, vld1q_u32(kBit)));
}

}  // namespace

std::uint32_t ChunkTurnsNeon(const std::int16_t* range, std::int32_t rangeSum, float rootLimit,
                             const std::int16_t* chunk, const ChunkScreen& screen, std::int32_t* out) {
    const float32x4_t limit = vdupq_n_f32(rootLimit);
    std::uint32_t pass = screen.flat;
    for (int h = 0; h < 2; ++h) {
        // Place p of the half's eight is values 2p and 2p + 1 of each row of
        // 32 (Chunk.h): vld2q parts them.
        const std::int16_t* half = chunk + 16 * h;
        // C is the product less rangeSum * sum, which lies in the first
        // character alone (the mean of a block is turned into itself).
        const int32x4_t sumsLow = vld1q_s32(screen.sum + 8 * h), sumsHigh = vld1q_s32(screen.sum + 8 * h + 4);
        const Lanes bases = {vmulq_n_s32(sumsLow, rangeSum), vmulq_n_s32(sumsHigh, rangeSum)};
        const Lanes a1 = Sub(Sum<0, 5>(range, half), bases);
        const Lanes a2 = Sum<5, 8>(range, half);
        const Lanes a3 = Sum<8, 11>(range, half);
        const Lanes a4 = Sum<11, 16>(range, half);
        Lanes b00, b01, b10, b11;
        Rows<16>(range, half, b00, b01);
        Rows<24>(range, half, b10, b11);
        // The turns (TurnedDots): those keeping the axes (0, 2, 4, 5) and
        // those swapping them (1, 3, 6, 7).
        const Lanes p = Add(a1, a3), q = Add(a2, a4);
        const Lanes pAnti = Sub(a1, a3), qAnti = Sub(a2, a4);
        const Lanes even = Add(p, q), odd = Sub(p, q);
        const Lanes evenAnti = Add(pAnti, qAnti), oddAnti = Sub(pAnti, qAnti);
        const Lanes bSum = Add(b00, b11), bDifference = Sub(b00, b11);
        const Lanes bCross = Add(b01, b10), bCrossDifference = Sub(b01, b10);
        Lanes C[8];
        C[0] = Add(even, bSum);
        C[2] = Sub(even, bSum);
        C[4] = Sub(odd, bDifference);
        C[5] = Add(odd, bDifference);
        C[1] = Sub(evenAnti, bCrossDifference);
        C[3] = Add(evenAnti, bCrossDifference);
        C[6] = Add(oddAnti, bCross);
        C[7] = Sub(oddAnti, bCross);
        // low = floor(rootLimit * root) in single precision, as an int32.
        const Lanes lows = {
            vcvtq_s32_f32(vrndmq_f32(vmulq_f32(limit, vld1q_f32(screen.root + 8 * h)))),
            vcvtq_s32_f32(vrndmq_f32(vmulq_f32(limit, vld1q_f32(screen.root + 8 * h + 4)))),
        };
        const Lanes highs = {vld1q_s32(screen.high + 8 * h), vld1q_s32(screen.high + 8 * h + 4)};
        uint32x4_t insideLow = vdupq_n_u32(0), insideHigh = vdupq_n_u32(0);
        for (int l = 0; l < 8; ++l) {
            vst1q_s32(out + kChunk * l + 8 * h, C[l].low);
            vst1q_s32(out + kChunk * l + 8 * h + 4, C[l].high);
            const int32x4_t magnitudeLow = vabsq_s32(C[l].low), magnitudeHigh = vabsq_s32(C[l].high);
            insideLow =
                vorrq_u32(insideLow, vandq_u32(vcgtq_s32(magnitudeLow, lows.low), vcltq_s32(magnitudeLow, highs.low)));
            insideHigh = vorrq_u32(
                insideHigh, vandq_u32(vcgtq_s32(magnitudeHigh, lows.high), vcltq_s32(magnitudeHigh, highs.high)));
        }
        pass |= (Bits(insideLow) | Bits(insideHigh) << 4) << (8 * h);
    }
    return pass;
}

void ChunkTurnsTwoNeon(ScreenedRange& a, ScreenedRange& b, const std::int16_t* chunk, const ChunkScreen& screen) {
    a.pass = ChunkTurnsNeon(a.spectrum, a.sum, a.rootLimit, chunk, screen, a.C);
    b.pass = ChunkTurnsNeon(b.spectrum, b.sum, b.rootLimit, chunk, screen, b.C);
}

}  // namespace dsp

#endif
