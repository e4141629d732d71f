// How far this machine itself scales with threads, with no memory traffic
// and nothing shared: each thread runs the same fixed loop in registers, and
// the run takes as long as its slowest thread. "efficiency" is the one-thread
// time over the N-thread time (1 is linear scaling), each the best of five
// runs, since other work on the machine only ever slows a run down.
//
// A latency-bound chain leaves the execution units mostly idle; the
// throughput-bound loops (scalar, AVX2 vpmaddwd, AVX-512 VNNI vpdpwssd —
// the last two the multiplies of the search's screens) keep them busy. Where
// logical cores share physical ones, only the first kind scales, which
// bounds what any search can reach on all cores.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// GCC 12's own AVX-512 reduction reads a register it leaves unset.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wuninitialized"
#endif

namespace {

volatile std::uint64_t sink;

void LatencyBoundScalar() {
    std::uint64_t a = 1, b = 2;
    for (std::uint64_t i = 0; i < 200000000u; ++i) {
        a = a * 6364136223846793005u + b;
        b ^= a >> 7;
    }
    sink = a + b;
}

void ThroughputBoundScalar() {
    std::uint64_t a[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    for (long i = 0; i < 100000000; ++i) {
        for (int k = 0; k < 8; ++k) a[k] = a[k] * 3 + k;
        asm volatile("" ::"r"(a[0]));
    }
    sink = a[0] + a[7];
}

#if defined(__x86_64__)
// Twelve independent chains of multiplies, each accumulator multiplied again
// every round, so nothing can be hoisted out of the loop and the multiply
// units (two per core, five cycles each, on common cores) stay full: the
// loop body is twelve vpmaddwd on registers and the loop's own counter.
// The accumulators are named one by one so they stay in registers.
#define TESSARAN_TWELVE(X) X(0) X(1) X(2) X(3) X(4) X(5) X(6) X(7) X(8) X(9) X(10) X(11)
__attribute__((target("avx2"))) void ThroughputBoundAvx2() {
#define TESSARAN_DECLARE(k) __m256i a##k = _mm256_set1_epi32(k + 1);
    TESSARAN_TWELVE(TESSARAN_DECLARE)
#undef TESSARAN_DECLARE
    const __m256i y = _mm256_set1_epi16(3);
    for (long i = 0; i < 100000000; ++i) {
#define TESSARAN_STEP(k) a##k = _mm256_madd_epi16(a##k, y);
        TESSARAN_TWELVE(TESSARAN_STEP)
#undef TESSARAN_STEP
        asm volatile(""
                     : "+x"(a0), "+x"(a1), "+x"(a2), "+x"(a3), "+x"(a4), "+x"(a5), "+x"(a6), "+x"(a7), "+x"(a8),
                       "+x"(a9), "+x"(a10), "+x"(a11));
    }
    __m256i s = a0;
#define TESSARAN_SUM(k) s = _mm256_add_epi32(s, a##k);
    TESSARAN_TWELVE(TESSARAN_SUM)
#undef TESSARAN_SUM
    sink = static_cast<std::uint32_t>(_mm256_extract_epi32(s, 0));
}

// The same with the 512-bit multiply-accumulate of 16-bit pairs (vpdpwssd),
// the instruction of the 512-bit screen: twelve independent accumulators.
__attribute__((target("avx512f,avx512bw,avx512vnni"))) void ThroughputBoundVnni() {
#define TESSARAN_DECLARE(k) __m512i a##k = _mm512_set1_epi32(k);
    TESSARAN_TWELVE(TESSARAN_DECLARE)
#undef TESSARAN_DECLARE
    __m512i x = _mm512_set1_epi16(3);
    const __m512i y = _mm512_set1_epi16(5);
    for (long i = 0; i < 50000000; ++i) {
#define TESSARAN_STEP(k) a##k = _mm512_dpwssd_epi32(a##k, x, y);
        TESSARAN_TWELVE(TESSARAN_STEP)
#undef TESSARAN_STEP
        asm volatile(""
                     : "+v"(a0), "+v"(a1), "+v"(a2), "+v"(a3), "+v"(a4), "+v"(a5), "+v"(a6), "+v"(a7), "+v"(a8),
                       "+v"(a9), "+v"(a10), "+v"(a11), "+v"(x));
    }
    __m512i s = a0;
#define TESSARAN_SUM(k) s = _mm512_add_epi32(s, a##k);
    TESSARAN_TWELVE(TESSARAN_SUM)
#undef TESSARAN_SUM
    sink = static_cast<std::uint32_t>(_mm512_reduce_add_epi32(s));
}
#undef TESSARAN_TWELVE
#endif

std::map<std::string, double>& OneThreadSeconds() {
    static std::map<std::string, double> seconds;
    return seconds;
}

void RunOnThreads(benchmark::State& state, const std::string& name, void (*loop)()) {
    const int threads = static_cast<int>(state.range(0));
    double seconds = 0;
    for (auto _ : state) {
        for (int run = 0; run < 5; ++run) {
            const auto start = std::chrono::steady_clock::now();
            std::vector<std::thread> crew;
            for (int t = 0; t < threads; ++t) crew.emplace_back(loop);
            for (auto& thread : crew) thread.join();
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
            if (run == 0 || s < seconds) seconds = s;
        }
        state.SetIterationTime(seconds);
    }
    if (threads == 1) OneThreadSeconds()[name] = seconds;
    const auto one = OneThreadSeconds().find(name);
    if (one != OneThreadSeconds().end()) state.counters["efficiency"] = one->second / seconds;
}

void ThreadCounts(benchmark::internal::Benchmark* b) {
    const int all = static_cast<int>(std::thread::hardware_concurrency());
    for (int n : {1, 2, 4, 8})
        if (n < all) b->Arg(n);
    b->Arg(all > 0 ? all : 1);
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

void BM_LatencyBoundScalar(benchmark::State& s) { RunOnThreads(s, "latency", LatencyBoundScalar); }
void BM_ThroughputBoundScalar(benchmark::State& s) { RunOnThreads(s, "scalar", ThroughputBoundScalar); }
BENCHMARK(BM_LatencyBoundScalar)->Apply(ThreadCounts);
BENCHMARK(BM_ThroughputBoundScalar)->Apply(ThreadCounts);

#if defined(__x86_64__)
void BM_ThroughputBoundAvx2(benchmark::State& s) {
    if (!__builtin_cpu_supports("avx2")) return s.SkipWithError("no AVX2 here");
    RunOnThreads(s, "avx2", ThroughputBoundAvx2);
}
void BM_ThroughputBoundAvx512Vnni(benchmark::State& s) {
    if (!__builtin_cpu_supports("avx512vnni") || !__builtin_cpu_supports("avx512bw"))
        return s.SkipWithError("no AVX-512 VNNI here");
    RunOnThreads(s, "vnni", ThroughputBoundVnni);
}
BENCHMARK(BM_ThroughputBoundAvx2)->Apply(ThreadCounts);
BENCHMARK(BM_ThroughputBoundAvx512Vnni)->Apply(ThreadCounts);
#endif

}  // namespace
