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
        const std::int64_t C = 64 * static_cast<std::int64_t>(sum) - base;
        if (C * C > threshold) pass |= 1u << l;
    }
    return pass;
}

namespace {

Dot8Fn Pick() {
#if (defined(__x86_64__) || defined(__i386__)) && (defined(__GNUC__) || defined(__clang__))
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vnni"))
        return Dot8Avx512Vnni;
    if (__builtin_cpu_supports("avx2")) return Dot8Avx2;
#endif
    return Dot8Plain;
}

}  // namespace

Dot8Fn Dot8Kernel() {
    static const Dot8Fn kernel = Pick();
    return kernel;
}

const char* Dot8KernelName() {
    const Dot8Fn kernel = Dot8Kernel();
#if defined(__x86_64__) || defined(__i386__)
    if (kernel == Dot8Avx512Vnni) return "avx512-vnni";
    if (kernel == Dot8Avx2) return "avx2";
#endif
    return kernel == Dot8Plain ? "plain" : "other";
}

}  // namespace dsp
