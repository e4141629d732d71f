// The reference encoders against the control's own, side by side in one run:
// the reference on 256 x 256 and 512 x 512; the control's pruned search and
// its dense search (every candidate's dot products, no bounds)
// for each method on 256, 512, 1024 and 2048 pixels square, on one thread
// and on all, on a natural picture and on noise; with the memory each call
// takes beyond the picture and the share of candidates reaching each stage
// of the bounds.
//
// Counters (printed as plain numbers, see PlainConsole.h): speedup = reference time / this time
// (the reference runs first, on one thread); vs_dense = the dense search's
// time on the same picture and threads / this time; threads = those the
// search ran on (the default fits them to the work); scaling = one-thread
// time / (threads x this time); cpu_s = user CPU time of all the call's
// threads; alloc_MiB = peak heap in use during the call beyond what was in use
// before it (picture and arrays are allocated before); rss_MiB = growth of
// the peak resident set during the call, thread stacks included; norms,
// limits, fitted (in the label, as percentages) = candidates (pairs x 8
// turns) left after the tests on spreads and norms, of the domain blocks the
// screen on the products lets through (all eight turns of each), and left
// after the exact bounds (those fitted). The label then gives the wall time
// of each stage of a whole run (classes, the search's set-up, the search,
// the final measurement) with the threads of the classes and the search, and
// the share of the search threads' time spent waiting for work.
//
// Pictures: the natural ones are camera-256x256.bmp and camera-512x512.bmp
// of the shared test data (TESSARAN_TESTDATA, else ../shared/testdata beside
// the source tree), enlarged bilinearly to 1024 and 2048; without them, a
// picture drawn here. Noise is uniform.
//
// Runs that would take minutes search the last rows only and the full time
// is estimated from them (see the label): fixed part (classification, final
// measurement, measured with no row to search) + measured rows' time x all
// rows / rows measured. A dense row costs the same whatever the row; a
// pruned one does not, so pruned runs are always whole.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <new>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "bench/PlainConsole.h"
#include "codec/BlockGrid.h"
#include "codec/CompressedImage.h"
#include "codec/EncoderCommon.h"
#include "codec/EncoderControl.h"
#include "codec/Methods.h"
#include "platform/Cpus.h"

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
std::vector<std::uint8_t> Drawn(int W, int H) {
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

std::vector<std::uint8_t> Noise(int side) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(side) * side);
    std::uint32_t seed = 7;
    for (auto& v : p) {
        seed = seed * 1664525u + 1013904223u;
        v = static_cast<std::uint8_t>(seed >> 24);
    }
    return p;
}

// An 8-bit BMP of the shared test data, or nothing.
std::vector<std::uint8_t> SharedBmp(const std::string& name, int& W, int& H) {
    const char* env = std::getenv("TESSARAN_TESTDATA");
    const std::string folder = env ? env : TESSARAN_SHARED_TESTDATA;
    std::ifstream in(folder + "/" + name, std::ios::binary);
    const std::vector<char> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 54 || b[0] != 'B' || b[1] != 'M') return {};
    const auto word = [&b](int at) {
        return static_cast<int>(static_cast<std::uint8_t>(b[at]) | static_cast<std::uint8_t>(b[at + 1]) << 8 |
                                static_cast<std::uint8_t>(b[at + 2]) << 16 |
                                static_cast<std::uint8_t>(b[at + 3]) << 24);
    };
    const int offset = word(10);
    W = word(18);
    H = word(22);
    const int bits = static_cast<std::uint8_t>(b[28]);
    const int stride = (W + 3) & ~3;
    if (bits != 8 || W <= 0 || H <= 0 ||
        offset + static_cast<std::int64_t>(stride) * H > static_cast<std::int64_t>(b.size()))
        return {};
    std::vector<std::uint8_t> p(static_cast<std::size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            p[static_cast<std::size_t>(y) * W + x] = static_cast<std::uint8_t>(b[offset + (H - 1 - y) * stride + x]);
    return p;
}

// A side x side natural picture: the shared photo of that size, or the
// 512 one enlarged bilinearly, or a drawn one.
std::vector<std::uint8_t> Natural(int side) {
    static std::map<int, std::vector<std::uint8_t>> made;
    if (made.count(side)) return made[side];
    int W = 0, H = 0;
    std::vector<std::uint8_t> photo = SharedBmp(side <= 256 ? "camera-256x256.bmp" : "camera-512x512.bmp", W, H);
    std::vector<std::uint8_t> p;
    if (photo.empty()) {
        p = Drawn(side, side);
    } else if (W == side && H == side) {
        p = photo;
    } else {
        p.resize(static_cast<std::size_t>(side) * side);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                const double fx = std::max(0.0, (x + 0.5) * W / side - 0.5),
                             fy = std::max(0.0, (y + 0.5) * H / side - 0.5);
                const int x0 = std::min(W - 1, static_cast<int>(fx)), y0 = std::min(H - 1, static_cast<int>(fy));
                const int x1 = std::min(W - 1, x0 + 1), y1 = std::min(H - 1, y0 + 1);
                const double ax = fx - x0, ay = fy - y0;
                const auto at = [&](int xx, int yy) { return photo[static_cast<std::size_t>(yy) * W + xx]; };
                const double v = (1 - ay) * ((1 - ax) * at(x0, y0) + ax * at(x1, y0)) +
                                 ay * ((1 - ax) * at(x0, y1) + ax * at(x1, y1));
                p[static_cast<std::size_t>(y) * side + x] = static_cast<std::uint8_t>(std::lround(v));
            }
    }
    made[side] = p;
    return p;
}

constexpr Method kClassical = Method::Classical, kFast = Method::Fast, kMC = Method::MC;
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
                std::uint16_t startRow, bool dense = false, SearchStageCounts* counts = nullptr,
                EncoderStageTimes* times = nullptr) {
    const std::size_t blocks = BlockCount(side, side);
    TransformArrays a(blocks);
    std::vector<std::uint32_t> best(blocks, encoder::kInitialBestError);
    EncoderControl control;
    control.threads = threads;
    control.denseSearch = dense;
    control.stageCounts = counts;
    control.stageTimes = times;
    EncodeRequest request;
    request.picture = picture.data();
    request.width = request.height = static_cast<std::uint16_t>(side);
    request.arrays = &a;
    request.bestError = best.data();
    request.range = kRange;
    request.seed = 1;
    request.startRow = startRow;
    const MethodInfo& info = *FindMethod(method);

    ResetPeakResidentSet();
    const std::int64_t rssBefore = StatusBytes("VmRSS:");
    const std::int64_t liveBefore = gLive.load();
    gPeak.store(liveBefore);
    const auto start = std::chrono::steady_clock::now();
    const bool result = (reference ? info.reference : info.fast)(control, request);
    const auto end = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(result);
    benchmark::DoNotOptimize(a.scales.data());

    Call call;
    call.seconds = std::chrono::duration<double>(end - start).count();
    call.meanSquaredError = control.meanSquaredError.load();
    call.cpuMicroseconds = control.userCpuMicroseconds.load();
    call.allocBytes = gPeak.load() - liveBefore;
    call.rssBytes = StatusBytes("VmHWM:") - rssBefore;
    return call;
}

constexpr double kMiB = 1024.0 * 1024.0;

// Times of this run, for the ratios: the reference's and the control's on one
// thread, by method and side.
std::map<std::pair<int, int>, double> gReferenceSeconds;
std::map<std::pair<int, int>, double> gOneThreadSeconds;

// Arguments: side, and the rows to measure (0: the whole search).
void Reference(benchmark::State& state, Method method) {
    const int side = static_cast<int>(state.range(0));
    const int rows = static_cast<int>(state.range(1));
    const auto picture = Natural(side);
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
    gReferenceSeconds[{static_cast<int>(method), side}] = seconds;
    state.counters["alloc_MiB"] = last.allocBytes / kMiB;
    if (rows == 0) state.counters["mse"] = last.meanSquaredError;
}

// A share as a plain percentage with three significant digits ("0.0238 %"):
// the console prints counters with SI suffixes, which read badly for shares.
std::string Percent(double share) {
    char text[32];
    std::snprintf(text, sizeof text, "%.3g %%", 100.0 * share);
    return text;
}

// Where a call's time went, in plain milliseconds: its stages, the threads
// of the classes and of the search, and the search threads' share of their
// time spent waiting for work.
std::string StageLabel(const EncoderStageTimes& t) {
    char text[200];
    const double share = t.threadMicroseconds > 0
                             ? static_cast<double>(t.waitMicroseconds) / static_cast<double>(t.threadMicroseconds)
                             : 0.0;
    std::snprintf(text, sizeof text,
                  "ms: classes %.2f (%d threads), set-up %.2f, search %.2f (%d threads), final %.2f; waits %s",
                  t.classifyMicroseconds / 1e3, t.classifyThreads, t.prepareMicroseconds / 1e3,
                  t.searchMicroseconds / 1e3, t.searchThreads, t.finalMicroseconds / 1e3, Percent(share).c_str());
    return text;
}

// Rows of work of a method on a side x side picture (M.C.: units of side
// samples).
int AllRows(Method method, int side) {
    if (method != kMC) return side - 15;
    return static_cast<int>(encoder::SampleCount(side, side, kRange) / side) + 1;
}

// Times of this run: the dense search's, by method, side, threads, picture.
std::map<std::tuple<int, int, int, int>, double> gDenseSeconds;

// Arguments: side, threads (0: one per CPU this process may use), dense (1)
// or pruned (0), noise (1) or natural (0), rows to measure (0: all).
void Codec(benchmark::State& state, Method method) {
    const int side = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const bool dense = state.range(2) != 0;
    const bool noise = state.range(3) != 0;
    const int rows = static_cast<int>(state.range(4));
    const int used = threads > 0 ? threads : platform::UsableCpuCount();
    const auto picture = noise ? Noise(side) : Natural(side);
    const int allRows = AllRows(method, side);
    Call last;
    SearchStageCounts counts;
    EncoderStageTimes times;
    double seconds = 0.0;
    for (auto _ : state) {
        counts = {};
        times = {};
        if (rows == 0) {
            last = EncodeOnce(false, method, picture, side, threads, 0, dense, &counts, &times);
            seconds = last.seconds;
        } else {
            const Call fixed =
                EncodeOnce(false, method, picture, side, threads, static_cast<std::uint16_t>(allRows), dense);
            last = EncodeOnce(false, method, picture, side, threads, static_cast<std::uint16_t>(allRows - rows), dense);
            seconds = fixed.seconds + (last.seconds - fixed.seconds) * allRows / rows;
        }
        state.SetIterationTime(seconds);
    }
    std::string label;
    if (rows != 0) label = "ESTIMATED from " + std::to_string(rows) + " of " + std::to_string(allRows) + " rows";
    const auto key = std::make_pair(static_cast<int>(method), side);
    const auto denseKey = std::make_tuple(static_cast<int>(method), side, used, noise ? 1 : 0);
    if (dense) gDenseSeconds[denseKey] = seconds;
    if (used == 1 && !dense && !noise) gOneThreadSeconds[key] = seconds;
    if (!noise && gReferenceSeconds.count(key)) state.counters["speedup"] = gReferenceSeconds[key] / seconds;
    if (!dense && gDenseSeconds.count(denseKey)) state.counters["vs_dense"] = gDenseSeconds[denseKey] / seconds;
    // The threads the search ran on (the default fits them to the work).
    const int ran = times.searchThreads > 0 ? times.searchThreads : used;
    if (!dense && !noise && gOneThreadSeconds.count(key))
        state.counters["scaling"] = gOneThreadSeconds[key] / (ran * seconds);
    state.counters["threads"] = ran;
    state.counters["cpu_s"] = last.cpuMicroseconds / 1e6;
    state.counters["alloc_MiB"] = last.allocBytes / kMiB;
    state.counters["rss_MiB"] = last.rssBytes / kMiB;
    if (rows == 0) state.counters["mse"] = last.meanSquaredError;
    if (!dense && counts.pairs > 0) {
        const double candidates = 8.0 * static_cast<double>(counts.pairs);
        if (!label.empty()) label += "; ";
        label += "norms " + Percent(counts.afterNorms / candidates) + ", limits " +
                 Percent(counts.afterLimits / candidates) + ", fitted " + Percent(counts.fitted / candidates);
    }
    if (rows == 0) {
        if (!label.empty()) label += "; ";
        label += StageLabel(times);
    }
    if (!label.empty()) state.SetLabel(label);
}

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

// The control's encoders, dense and pruned side by side, each run once:
// {side, threads, dense, noise, rows}.
#define TESSARAN_CODEC_RUNS(name, method, dense2048rows) \
    BENCHMARK_CAPTURE(Codec, name, method)               \
        ->Args({256, 1, 1, 0, 0})                        \
        ->Args({256, 1, 0, 0, 0})                        \
        ->Args({256, 0, 1, 0, 0})                        \
        ->Args({256, 0, 0, 0, 0})                        \
        ->Args({512, 1, 1, 0, 0})                        \
        ->Args({512, 1, 0, 0, 0})                        \
        ->Args({512, 0, 1, 0, 0})                        \
        ->Args({512, 0, 0, 0, 0})                        \
        ->Args({512, 0, 1, 1, 0})                        \
        ->Args({512, 0, 0, 1, 0})                        \
        ->Args({1024, 0, 1, 0, 64})                      \
        ->Args({1024, 0, 0, 0, 0})                       \
        ->Args({2048, 0, 1, 0, dense2048rows})           \
        ->Args({2048, 0, 0, 0, 0})                       \
        ->Iterations(1)                                  \
        ->UseManualTime()                                \
        ->Unit(benchmark::kMillisecond)
TESSARAN_CODEC_RUNS(Classical, kClassical, 16);
TESSARAN_CODEC_RUNS(Fast, kFast, 32);
TESSARAN_CODEC_RUNS(MC, kMC, 3);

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

int main(int argc, char** argv) { return bench::RunWithPlainCounters(argc, argv); }
