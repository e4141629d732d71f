/*
 * Picks at run time which implementation of the search kernels the process uses. The CPU checks
 * decide what AvailableKernels lists, and ChooseKernels looks a requested name up in that list or
 * takes its last entry. ActiveKernels makes this choice once from the environment, and
 * KernelDescription reports it beside a freshly probed list.
 */
#include "codec/dsp/Kernels.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace dsp {

#if defined(__x86_64__) || defined(__i386__)
namespace {

bool HasAvx2() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2");
}

// AVX2 is required too, because Dot8Avx512Vnni ends in the 256-bit FoldAndScreen.
bool HasAvx512() {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
           __builtin_cpu_supports("avx512vnni");
}

}  // namespace
#endif

// Order matters: ChooseKernels falls back to front() and defaults to back(). Plain goes in
// unconditionally, so neither meets an empty list.
std::vector<KernelSet> AvailableKernels() {
    std::vector<KernelSet> sets = {{"plain", "plain", "plain", Dot8Plain, ChunkTurnsPlain, ChunkTurnsTwoPlain}};
#if defined(__x86_64__) || defined(__i386__)
    if (HasAvx2()) sets.push_back({"avx2", "avx2", "avx2", Dot8Avx2, ChunkTurnsAvx2, ChunkTurnsTwoAvx2});
    if (HasAvx512())
        sets.push_back(
            {"avx512", "avx512-vnni", "avx512-vnni", Dot8Avx512Vnni, ChunkTurnsAvx512Vnni, ChunkTurnsTwoAvx512Vnni});
#endif
#if defined(__aarch64__)
    // Every 64-bit ARM CPU has NEON.
    sets.push_back({"neon", "neon", "neon", Dot8Neon, ChunkTurnsNeon, ChunkTurnsTwoNeon});
#endif
    return sets;
}

KernelChoice ChooseKernels(const char* requested) {
    const std::vector<KernelSet> sets = AvailableKernels();
    if (requested == nullptr || *requested == '\0') return {sets.back(), {}};
    // "avx2-vnni" is accepted as another name of the AVX-512 set.
    const char* name = std::strcmp(requested, "avx2-vnni") == 0 ? "avx512" : requested;
    for (const KernelSet& set : sets)
        if (std::strcmp(set.name, name) == 0) return {set, {}};
    // "plain" is absent because the loop above has already matched it. With "avx512" on a CPU
    // limited to AVX2, known is true and the warning blames the CPU, not the spelling.
    const bool known =
        std::strcmp(name, "avx2") == 0 || std::strcmp(name, "avx512") == 0 || std::strcmp(name, "neon") == 0;
    std::string warning = std::string("TESSARAN_KERNEL=") + requested + ": ";
    warning += known ? "this CPU does not run that kernel" : "unknown kernel (plain, avx2, avx512 or neon)";
    warning += "; using plain";
    return {sets.front(), warning};
}

const KernelSet& ActiveKernels() {
    // Initialised once even when threads race to the first call; later changes to the environment
    // have no effect.
    static const KernelSet chosen = [] {
        const KernelChoice choice = ChooseKernels(std::getenv("TESSARAN_KERNEL"));
        if (!choice.warning.empty()) std::fprintf(stderr, "%s\n", choice.warning.c_str());
        return choice.set;
    }();
    return chosen;
}

std::string KernelDescription() {
    std::string line = "kernels:";
    for (const KernelSet& set : AvailableKernels()) line += std::string(" ") + set.name;
    const KernelSet& active = ActiveKernels();
    return line + " (using " + active.name + ": search " + active.screenName + ", dense " + active.dot8Name + ")";
}

}  // namespace dsp
