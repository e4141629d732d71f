#pragma once
// The SIMD kernels of the search, chosen once per process: the best set this
// CPU runs, or the one named by the environment variable TESSARAN_KERNEL
// (plain, avx2 or avx512 on x86; plain or neon on 64-bit ARM), so that a
// fault or a timing can be pinned to one of them. An unknown or unavailable
// name is reported on standard error and the plain set is used. Every set gives the same integers as the plain one.

#include <string>
#include <vector>

#include "codec/dsp/Chunk.h"
#include "codec/dsp/Dot8.h"
#include "codec/dsp/TurnSpectrum.h"

namespace dsp {

struct KernelSet {
    const char* name;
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

// One line for --version and reports: "kernels: plain avx2 avx512 (using
// avx512)".
std::string KernelDescription();

}  // namespace dsp
