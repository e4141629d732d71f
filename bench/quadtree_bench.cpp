// The adaptive-partition encoder at its default tolerance: the fast version
// on one thread and on all, on 256 x 256, 512 x 512 and 1024 x 1024, and the
// reference on 256 x 256 for the speedup; with the file's size, its size
// with fixed-width fields, and the MSE.
//
// Pictures: camera-512x512.bmp of the shared test data (TESSARAN_TESTDATA,
// else ../shared/testdata beside the source tree), cut to 256 or repeated to
// 1024; without it, a picture drawn here.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "codec/quadtree/QuadtreeEncoder.h"
#include "files/Picture.h"
#include "files/QuadtreeFile.h"
#include "files/RasterImage.h"
#include "platform/Cpus.h"
#include "platform/File.h"

namespace {

std::vector<std::uint8_t> Camera(int side) {
    static std::map<int, std::vector<std::uint8_t>> made;
    if (made.count(side)) return made[side];
    const char* folder = std::getenv("TESSARAN_TESTDATA");
    const std::string path = std::string(folder ? folder : TESSARAN_SHARED_TESTDATA) + "/camera-512x512.bmp";
    RasterImage photo;
    try {
        platform::DiskFile file(path, platform::DiskFile::Mode::Read);
        if (!ReadPicture(photo, file)) photo = RasterImage();
    } catch (const platform::FileError&) {}
    std::vector<std::uint8_t> p(static_cast<std::size_t>(side) * side);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            p[static_cast<std::size_t>(y) * side + x] =
                photo.width == 512 ? photo.pixels[static_cast<std::size_t>(y % 512) * 512 + x % 512]
                                   : static_cast<std::uint8_t>(128 + 100 * std::sin(x * 0.05) * std::cos(y * 0.07));
    made[side] = p;
    return p;
}

std::map<int, double> gReferenceSeconds;

// Arguments: side, threads (0: one per CPU), reference (1) or fast (0).
void Quadtree(benchmark::State& state) {
    const int side = static_cast<int>(state.range(0));
    const int threads = static_cast<int>(state.range(1));
    const bool reference = state.range(2) != 0;
    const auto picture = Camera(side);
    quadtree::Request request;
    request.picture = picture.data();
    request.width = static_cast<std::uint16_t>(side);
    request.height = static_cast<std::uint16_t>(side);
    quadtree::Tiles tiles;
    quadtree::Control control;
    double seconds = 0;
    for (auto _ : state) {
        control.threads = threads;
        tiles.clear();
        const auto start = std::chrono::steady_clock::now();
        if (reference)
            quadtree::EncodeReference(control, request, tiles);
        else
            quadtree::EncodeFast(control, request, tiles);
        seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        state.SetIterationTime(seconds);
    }
    if (reference) gReferenceSeconds[side] = seconds;
    const quadtree::QuadtreeImage set = quadtree::FinishedSet(request, tiles);
    const double bytes = static_cast<double>(QuadtreeFileBytes(set).size());
    state.counters["threads"] = threads > 0 ? threads : platform::UsableCpuCount();
    state.counters["cpu_s"] = control.userCpuMicroseconds.load() / 1e6;
    state.counters["bytes"] = bytes;
    // The same set with every field at a fixed width: what the coding saves.
    state.counters["fixed_bytes"] = static_cast<double>(QuadtreeFixedWidthBytes(set));
    state.counters["bpp"] = 8.0 * bytes / (static_cast<double>(side) * side);
    state.counters["blocks"] = static_cast<double>(set.leaves.size());
    state.counters["mse"] = control.meanSquaredError.load();
    if (!reference && gReferenceSeconds.count(side)) state.counters["speedup"] = gReferenceSeconds[side] / seconds;
}

}  // namespace

BENCHMARK(Quadtree)
    ->ArgNames({"side", "threads", "reference"})
    ->Args({256, 1, 1})
    ->Args({256, 1, 0})
    ->Args({256, 0, 0})
    ->Args({512, 1, 0})
    ->Args({512, 0, 0})
    ->Args({1024, 0, 0})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
