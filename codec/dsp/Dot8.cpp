/*
 * Computes the eight dot products and their screen in plain scalar code.
 */
#include "codec/dsp/Dot8.h"

namespace dsp {

unsigned Dot8Plain(const std::uint8_t* domain, const std::uint8_t* variants, std::int32_t /*domainSum*/,
                   std::int32_t base, std::int64_t threshold, std::int32_t* out) {
    unsigned pass = 0;
    for (int l = 0; l < 8; ++l) {
        const std::uint8_t* v = variants + 64 * l;
        std::int32_t sum = 0;
        for (int p = 0; p < 64; ++p) sum += domain[p] * v[p];
        out[l] = sum;
        // Held in 64 bits for the square: C = 100000 already gives 10000000000, beyond 32 bits.
        const std::int64_t C = 64 * static_cast<std::int64_t>(sum) - base;
        if (C * C > threshold) pass |= 1u << l;
    }
    return pass;
}

}  // namespace dsp
