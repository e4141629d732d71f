#pragma once
// The SIMD kernels of the searches, chosen once per process: the best set
// this CPU runs, or the one named by the environment variable
// TESSARAN_KERNEL, so that a fault or a timing can be pinned to one of them.
// An unknown or unavailable name is reported on standard error and the plain
// set is used. Every set gives the same integers as the plain one.
//
// A set holds one kernel per search: the pruned search's chunk screen
// (ChunkTurns, and its version for two range blocks), which every encoding
// runs, and the dense search's eight dot products (Dot8), which only the
// benchmarks and the tests run. The sets:
//   plain    all plain;
//   avx2     all AVX2;
//   avx512   all AVX-512 VNNI (512-bit vectors). "avx2-vnni", its earlier
//            name, names it too;
//   neon     all NEON (64-bit ARM, where every CPU has it).

#include <string>
#include <vector>

#include "codec/dsp/Chunk.h"
#include "codec/dsp/Dot8.h"
#include "codec/dsp/TurnSpectrum.h"

namespace dsp {

struct KernelSet {
    const char* name;
    const char* screenName;  // the instruction set of chunkTurns and chunkTurnsTwo
    const char* dot8Name;    // and of dot8
    Dot8Fn dot8;
    ChunkTurnsFn chunkTurns;
    ChunkTurnsTwoFn chunkTurnsTwo;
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

// One line for --version and reports: "kernels: plain avx2 avx512 (using
// avx512: search avx512-vnni, dense avx512-vnni)".
std::string KernelDescription();

}  // namespace dsp
