// The reference encoders against the codec's own, side by side in one run:
// each method on 256 x 256 and 512 x 512, the codec's on one thread and on
// all cores, with the memory each call takes beyond the picture.
//
// Counters: speedup = reference time / this time (the reference runs first,
// on one thread); scaling = one-thread time / (threads x this time);
// alloc_MiB = peak heap in use during the call beyond what was in use before
// it (picture and arrays are allocated before); rss_MiB = growth of the peak
// resident set during the call, thread stacks included.
//
// The classical and fast references on 512 x 512 would take minutes: they
// search the last rows only and the full time is estimated from them (see
// the label): fixed part (classification, final measurement, measured with
// no row to search) + measured rows' time x all rows / rows measured. A
// classical row costs the same whatever the picture; a fast one nearly so.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "codec/BlockGrid.h"
#include "codec/CompressedImage.h"
#include "codec/EncoderCommon.h"
#include "codec/FractalCodec.h"
#include "codec/reference/ReferenceEncoders.h"

// A counting allocator: the heap in use and its peak since the last reset.
namespace {
std::atomic<std::int64_t> gLive{0};
std::atomic<std::int64_t> gPeak{0};

void* Counted(void* p) {
    if (!p) throw std::bad_alloc();
    const std::int64_t now = gLive.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p))) +
                             static_cast<std::int64_t>(malloc_usable_size(p));
    std::int64_t peak = gPeak.load(std::memory_order_relaxed);
    while (now > peak && !gPeak.compare_exchange_weak(peak, now, std::memory_order_relaxed)) {}
    return p;
}
void Uncounted(void* p) {
    if (!p) return;
    gLive.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)));
    std::free(p);
}
void* Aligned(std::size_t n, std::align_val_t a) {
    void* p = nullptr;
    const std::size_t alignment = std::max(sizeof(void*), static_cast<std::size_t>(a));
    if (posix_memalign(&p, alignment, n ? n : 1) != 0) p = nullptr;
    return Counted(p);
}
}  // namespace

void* operator new(std::size_t n) { return Counted(std::malloc(n ? n : 1)); }
void* operator new[](std::size_t n) { return Counted(std::malloc(n ? n : 1)); }
void* operator new(std::size_t n, std::align_val_t a) { return Aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return Aligned(n, a); }
void operator delete(void* p) noexcept { Uncounted(p); }
void operator delete[](void* p) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t) noexcept { Uncounted(p); }
void operator delete(void* p, std::align_val_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::align_val_t) noexcept { Uncounted(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { Uncounted(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { Uncounted(p); }

namespace {

// Resident set figures of this process, in bytes, from /proc.
std::int64_t StatusBytes(const std::string& key) {
    std::ifstream status("/proc/self/status");
    std::string word;
    while (status >> word)
        if (word == key) {
            std::int64_t kib = 0;
            status >> kib;
            return kib * 1024;
        }
    return 0;
}
void ResetPeakResidentSet() { std::ofstream("/proc/self/clear_refs") << "5"; }

// Natural-looking pictures made here: gradients, a disc and some noise.
std::vector<std::uint8_t> Picture(int W, int H) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(W) * H);
    std::uint32_t noise = 1;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            noise = noise * 1664525u + 1013904223u;
            double v = 60.0 + 100.0 * x / W + 40.0 * std::sin(y * 0.07) * std::cos(x * 0.05);
            const double dx = x - W * 0.6, dy = y - H * 0.4;
            if (dx * dx + dy * dy < (W * 0.2) * (W * 0.2)) v += 50.0;
            v += static_cast<double>((noise >> 24) % 9) - 4.0;
            p[static_cast<std::size_t>(y) * W + x] =
                static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
        }
    return p;
}

enum Method { kClassical, kFast, kMC };
constexpr int kRange = 10;

struct Call {
    double seconds = 0.0;
    int meanSquaredError = 0;
    std::uint64_t cpuMicroseconds = 0;
    std::int64_t allocBytes = 0;
    std::int64_t rssBytes = 0;
};

// One encoding call from startRow, bestError as a fresh run leaves it.
Call EncodeOnce(bool reference, Method method, const std::vector<std::uint8_t>& picture, int side, int threads,
                std::uint16_t startRow) {
    const std::size_t blocks = BlockCount(side, side);
    TransformArrays a(blocks);
    std::vector<std::uint32_t> best(blocks, encoder::kInitialBestError);
    FractalCodec codec;
    codec.seed = 1;
    codec.threads = threads;
    const auto w = static_cast<std::uint16_t>(side);

    ResetPeakResidentSet();
    const std::int64_t rssBefore = StatusBytes("VmRSS:");
    const std::int64_t liveBefore = gLive.load();
    gPeak.store(liveBefore);
    const auto start = std::chrono::steady_clock::now();
    int result = 0;
    if (reference) {
        if (method == kClassical)
            result = reference::EncodeClassical(codec, picture.data(), w, w, a.scales.data(), a.offsets.data(),
                                                a.isometries.data(), a.domainX.data(), a.domainY.data(), 5, 7,
                                                best.data(), startRow);
        else if (method == kFast)
            result = reference::EncodeFast(codec, picture.data(), w, w, a.scales.data(), a.offsets.data(),
                                           a.isometries.data(), a.domainX.data(), a.domainY.data(), 5, 7, best.data(),
                                           startRow);
        else
            result =
                reference::EncodeMC(codec, picture.data(), w, w, a.scales.data(), a.offsets.data(), a.isometries.data(),
                                    a.domainX.data(), a.domainY.data(), 5, 7, kRange, best.data(), startRow);
    } else {
        if (method == kClassical)
            result = codec.EncodeClassical(picture.data(), w, w, a.scales.data(), a.offsets.data(), a.isometries.data(),
                                           a.domainX.data(), a.domainY.data(), 5, 7, best.data(), startRow);
        else if (method == kFast)
            result = codec.EncodeFast(picture.data(), w, w, a.scales.data(), a.offsets.data(), a.isometries.data(),
                                      a.domainX.data(), a.domainY.data(), 5, 7, best.data(), startRow);
        else
            result = codec.EncodeMC(picture.data(), w, w, a.scales.data(), a.offsets.data(), a.isometries.data(),
                                    a.domainX.data(), a.domainY.data(), 5, 7, kRange, best.data(), startRow);
    }
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(a.scales.data());

    Call call;
    call.seconds = std::chrono::duration<double>(end - start).count();
    call.meanSquaredError = codec.meanSquaredError.load();
    call.cpuMicroseconds = codec.userCpuMicroseconds.load();
    call.allocBytes = gPeak.load() - liveBefore;
    call.rssBytes = StatusBytes("VmHWM:") - rssBefore;
    return call;
}

constexpr double kMiB = 1024.0 * 1024.0;

// Times of this run, for the ratios: the reference's and the codec's on one
// thread, by method and side.
std::map<std::pair<int, int>, double> gReferenceSeconds;
std::map<std::pair<int, int>, double> gOneThreadSeconds;

// Arguments: side, and the rows to measure (0: the whole search).
void Reference(benchmark::State& state, Method method) {
    const int side = static_cast<int>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    const auto picture = Picture(side, side);
    const int allRows = side - 15;
    Call last;
    double seconds = 0.0;
    for (auto _ : state) {
        if (rows == 0) {
            last = EncodeOnce(true, method, picture, side, 1, 0);
            seconds = last.seconds;
        } else {
            const Call fixed = EncodeOnce(true, method, picture, side, 1, static_cast<std::uint16_t>(allRows));
            last = EncodeOnce(true, method, picture, side, 1, static_cast<std::uint16_t>(allRows - rows));
            seconds = fixed.seconds + (last.seconds - fixed.seconds) * allRows / rows;
        }
        state.SetIterationTime(seconds);
    }
    if (rows != 0)
        state.SetLabel("ESTIMATED from " + std::to_string(rows) + " of " + std::to_string(allRows) + " rows");
    gReferenceSeconds[{method, side}] = seconds;
    state.counters["alloc_MiB"] = last.allocBytes / kMiB;
    if (rows == 0) state.counters["mse"] = last.meanSquaredError;
}

// Arguments: side, threads (0: one per core).
void Codec(benchmark::State& state, Method method) {
    const int side = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const int used = threads > 0 ? threads : static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    const auto picture = Picture(side, side);
    Call last;
    for (auto _ : state) {
        last = EncodeOnce(false, method, picture, side, threads, 0);
        state.SetIterationTime(last.seconds);
    }
    const auto key = std::make_pair(static_cast<int>(method), side);
    if (used == 1) gOneThreadSeconds[key] = last.seconds;
    if (gReferenceSeconds.count(key)) state.counters["speedup"] = gReferenceSeconds[key] / last.seconds;
    if (gOneThreadSeconds.count(key)) state.counters["scaling"] = gOneThreadSeconds[key] / (used * last.seconds);
    state.counters["threads"] = used;
    state.counters["cpu_s"] = last.cpuMicroseconds / 1e6;
    state.counters["alloc_MiB"] = last.allocBytes / kMiB;
    state.counters["rss_MiB"] = last.rssBytes / kMiB;
    state.counters["mse"] = last.meanSquaredError;
}

double Smallest(const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); }
double Largest(const std::vector<double>& v) { return *std::max_element(v.begin(), v.end()); }

}  // namespace

// The reference loops: one thread, one run each.
BENCHMARK_CAPTURE(Reference, Classical, kClassical)
    ->Args({256, 0})
    ->Args({512, 48})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reference, Fast, kFast)
    ->Args({256, 0})
    ->Args({512, 96})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(Reference, MC, kMC)
    ->Args({256, 0})
    ->Args({512, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The codec's encoders, each run on its own; repeated, with the best and the
// worst of the repetitions beside the mean.
#define TESSARAN_CODEC_RUNS(name, method)    \
    BENCHMARK_CAPTURE(Codec, name, method)   \
        ->Args({256, 1})                     \
        ->Args({256, 0})                     \
        ->Args({512, 1})                     \
        ->Args({512, 0})                     \
        ->Iterations(1)                      \
        ->Repetitions(3)                     \
        ->UseManualTime()                    \
        ->Unit(benchmark::kMillisecond)      \
        ->ComputeStatistics("min", Smallest) \
        ->ComputeStatistics("max", Largest)
TESSARAN_CODEC_RUNS(Classical, kClassical);
TESSARAN_CODEC_RUNS(Fast, kFast);
TESSARAN_CODEC_RUNS(MC, kMC);

// How the classical search scales with the threads.
BENCHMARK_CAPTURE(Codec, ClassicalThreads, kClassical)
    ->Args({256, 2})
    ->Args({256, 4})
    ->Args({256, 8})
    ->Args({256, 12})
    ->Iterations(1)
    ->Repetitions(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", Smallest)
    ->ComputeStatistics("max", Largest);

// The search's inner step alone: eight dot products and the screen, per
// kernel this CPU runs.
#include <random>

#include "codec/dsp/Dot8.h"

namespace {

void Dot8(benchmark::State& state, dsp::Dot8Fn kernel) {
#if defined(__x86_64__) || defined(__i386__)
    const bool avx512 =
        __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") && __builtin_cpu_supports("avx512vnni");
    if ((kernel == dsp::Dot8Avx2 && !__builtin_cpu_supports("avx2")) || (kernel == dsp::Dot8Avx512Vnni && !avx512)) {
        state.SkipWithError("not supported by this CPU");
        return;
    }
#endif
    std::mt19937 random(3);
    std::vector<std::uint8_t> domains(64 * 256), variants(512);
    for (auto& d : domains) d = static_cast<std::uint8_t>(random());
    for (auto& v : variants) v = static_cast<std::uint8_t>(random());
    std::int32_t out[8];
    unsigned passed = 0;
    for (auto _ : state) {
        for (int j = 0; j < 256; ++j) passed += kernel(domains.data() + 64 * j, variants.data(), 8000, 1000, 1, out);
        benchmark::DoNotOptimize(passed);
    }
    state.SetItemsProcessed(state.iterations() * 256 * 8);  // candidates
}

}  // namespace

BENCHMARK_CAPTURE(Dot8, Plain, dsp::Dot8Plain);
#if defined(__x86_64__) || defined(__i386__)
BENCHMARK_CAPTURE(Dot8, Avx2, dsp::Dot8Avx2);
BENCHMARK_CAPTURE(Dot8, Avx512Vnni, dsp::Dot8Avx512Vnni);
#endif
