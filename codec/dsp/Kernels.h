#pragma once
// The SIMD kernels of the searches, chosen once per process: the best set
// this CPU runs, or the one named by the environment variable
// TESSARAN_KERNEL, so that a fault or a timing can be pinned to one of them.
// An unknown or unavailable name is reported on standard error and the plain
// set is used. Every set gives the same integers as the plain one.
//
// A set holds one kernel per search: the pruned search's chunk screen
// (ChunkTurns), which every encoding runs, and the dense search's eight dot
// products (Dot8), which only the benchmarks and the tests run. The sets:
//   plain       both plain;
//   avx2        both AVX2;
//   avx2-vnni   the screen on AVX2 (it has no wider version) and the dense
//               products on AVX-512 VNNI. "avx512" names it too.

#include <string>
#include <vector>

#include "codec/dsp/Chunk.h"
#include "codec/dsp/Dot8.h"
#include "codec/dsp/TurnSpectrum.h"

namespace dsp {

struct KernelSet {
    const char* name;
    const char* screenName;  // the instruction set of chunkTurns
    const char* dot8Name;    // and of dot8
    Dot8Fn dot8;
    ChunkTurnsFn chunkTurns;
};

// The sets this CPU runs, plain first, best last.
std::vector<KernelSet> AvailableKernels();

struct KernelChoice {
    KernelSet set;
    std::string warning;  // empty, or why the request was not followed
};
// The set for a TESSARAN_KERNEL value (nullptr or empty: not set).
KernelChoice ChooseKernels(const char* requested);

// The process's set: ChooseKernels of the environment, at the first call;
// its warning goes to standard error once.
const KernelSet& ActiveKernels();

// One line for --version and reports: "kernels: plain avx2 avx2-vnni (using
// avx2-vnni: search avx2, dense avx512-vnni)".
std::string KernelDescription();

}  // namespace dsp
