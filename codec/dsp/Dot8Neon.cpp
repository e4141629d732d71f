// NEON version of Dot8 for 64-bit ARM, where NEON is always there: 16
// products of 8-bit values per instruction, widened to 16 bits and added in
// pairs into 32-bit sums.

#include "codec/dsp/Dot8.h"

#if defined(__aarch64__)

#include <arm_neon.h>

namespace dsp {

unsigned Dot8Neon(const std::uint8_t* domain, const std::uint8_t* variants, std::int32_t /*domainSum*/,
                  std::int32_t base, std::int64_t threshold, std::int32_t* out) {
    const uint8x16_t d0 = vld1q_u8(domain), d1 = vld1q_u8(domain + 16);
    const uint8x16_t d2 = vld1q_u8(domain + 32), d3 = vld1q_u8(domain + 48);
    uint32x4_t sums[8];
    for (int l = 0; l < 8; ++l) {
        const std::uint8_t* v = variants + 64 * l;
        const uint8x16_t v0 = vld1q_u8(v), v1 = vld1q_u8(v + 16), v2 = vld1q_u8(v + 32), v3 = vld1q_u8(v + 48);
        // A product of two bytes fits 16 bits; pairs of them are added in 32.
        uint32x4_t sum = vpaddlq_u16(vmull_u8(vget_low_u8(d0), vget_low_u8(v0)));
        sum = vpadalq_u16(sum, vmull_high_u8(d0, v0));
        sum = vpadalq_u16(sum, vmull_u8(vget_low_u8(d1), vget_low_u8(v1)));
        sum = vpadalq_u16(sum, vmull_high_u8(d1, v1));
        sum = vpadalq_u16(sum, vmull_u8(vget_low_u8(d2), vget_low_u8(v2)));
        sum = vpadalq_u16(sum, vmull_high_u8(d2, v2));
        sum = vpadalq_u16(sum, vmull_u8(vget_low_u8(d3), vget_low_u8(v3)));
        sums[l] = vpadalq_u16(sum, vmull_high_u8(d3, v3));
    }
    const int32x4_t low = vreinterpretq_s32_u32(vpaddq_u32(vpaddq_u32(sums[0], sums[1]), vpaddq_u32(sums[2], sums[3])));
    const int32x4_t high =
        vreinterpretq_s32_u32(vpaddq_u32(vpaddq_u32(sums[4], sums[5]), vpaddq_u32(sums[6], sums[7])));
    vst1q_s32(out, low);
    vst1q_s32(out + 4, high);

    // C = 64 * total - base fits 32 bits; its square is taken in 64 bits.
    const int32x4_t bases = vdupq_n_s32(base);
    const int64x2_t limit = vdupq_n_s64(threshold);
    unsigned pass = 0;
    const int32x4_t halves[2] = {vsubq_s32(vshlq_n_s32(low, 6), bases), vsubq_s32(vshlq_n_s32(high, 6), bases)};
    for (int h = 0; h < 2; ++h) {
        const int32x4_t C = halves[h];
        const uint64x2_t first = vcgtq_s64(vmull_s32(vget_low_s32(C), vget_low_s32(C)), limit);
        const uint64x2_t second = vcgtq_s64(vmull_high_s32(C, C), limit);
        const unsigned bits = static_cast<unsigned>(vgetq_lane_u64(first, 0) & 1u) |
                              static_cast<unsigned>(vgetq_lane_u64(first, 1) & 2u) |
                              static_cast<unsigned>(vgetq_lane_u64(second, 0) & 4u) |
                              static_cast<unsigned>(vgetq_lane_u64(second, 1) & 8u);
        pass |= bits << (4 * h);
    }
    return pass;
}

}  // namespace dsp

#endif
