#include "codec/fast/FastEncoders.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "codec/BlockClass.h"
#include "codec/BlockGrid.h"
#include "codec/BlockOps.h"
#include "codec/CompressedImage.h"
#include "codec/EncoderCommon.h"
#include "codec/FractalCodec.h"
#include "codec/fast/Crew.h"
#include "codec/fast/Search.h"
#include "platform/CpuTime.h"

namespace fast {
namespace {

struct Job {
    FractalCodec& codec;
    const std::uint8_t* picture;
    int W;
    int H;
    Maps maps;
    double u;
    double t;
    std::uint64_t cpuAtEntry;
    std::uint64_t workerCpu = 0;
    encoder::RangeStatistics stats;
    std::vector<std::uint8_t> rangeClass;
    std::vector<std::uint8_t> domainClass;

    bool HasDomains() const { return W >= 16 && H >= 16; }
    void PublishCpu() {
        codec.userCpuMicroseconds.store(platform::ThreadUserCpuMicroseconds() - cpuAtEntry + workerCpu);
    }
    SearchInputs Inputs(bool classes) const {
        SearchInputs in;
        in.picture = picture;
        in.W = W;
        in.H = H;
        in.maps = maps;
        in.u = u;
        in.t = t;
        in.stats = &stats;
        if (classes) {
            in.rangeClass = rangeClass.data();
            in.domainClass = domainClass.data();
        }
        return in;
    }
};

Job Enter(FractalCodec& codec, const std::uint8_t* picture, int W, int H, const Maps& maps, int contrastBits,
          int brightnessBits, std::uint16_t startRow) {
    codec.state.store(Running);
    codec.progress.store(0);
    codec.currentRow.store(startRow);
    codec.outputScale = 1.0;
    codec.userCpuMicroseconds.store(0);
    return Job{codec, picture, W, H, maps, ScaleStep(contrastBits), OffsetStep(brightnessBits),
               platform::ThreadUserCpuMicroseconds(), 0, {}, {}, {}};
}

void PrepareSearch(Job& job, std::uint16_t startRow) {
    const std::size_t K = BlockCount(job.W, job.H);
    if (startRow == 0)
        for (std::size_t k = 0; k < K; ++k) job.maps.bestError[k] = encoder::kInitialBestError;
    job.stats = encoder::ComputeRangeStatistics(job.picture, job.W, job.H);
}

// The classes the reference finds, the domain positions shared out over
// the threads row by row; false when a stop came, before anything of the
// caller's was touched.
bool Classify(Job& job) {
    if (!job.HasDomains()) return true;
    const int columns = job.W - 15;
    const int rows = job.H - 15;
    job.domainClass.assign(static_cast<std::size_t>(columns) * rows, 0);
    Crew crew(std::min(SearchThreads(job.codec), rows));
    std::atomic<int> nextRow{0};
    const bool finished = crew.Run(
        job.codec,
        [&](int w) {
            std::uint8_t shrunk[64];
            while (crew.MayGoOn()) {
                const int i = nextRow.fetch_add(1);
                if (i >= rows) break;
                std::uint8_t* out = job.domainClass.data() + static_cast<std::size_t>(i) * columns;
                for (int j = 0; j < columns; ++j) {
                    Downsample(job.picture, job.W, 16, j, i, shrunk);
                    out[j] = static_cast<std::uint8_t>(ClassifyBlock(shrunk));
                }
                crew.NoteCpu(w);
            }
        },
        [&] {
            job.codec.userCpuMicroseconds.store(platform::ThreadUserCpuMicroseconds() - job.cpuAtEntry +
                                                crew.CpuMicroseconds());
        });
    job.workerCpu += crew.CpuMicroseconds();
    if (!finished) return false;

    const BlockGrid grid(job.W, job.H);
    job.rangeClass.assign(grid.count(), 0);
    std::uint8_t block[64];
    for (int row = 0; row < grid.rows; ++row) {
        if (encoder::PollStopRequested(job.codec)) return false;
        for (int column = 0; column < grid.columns; ++column) {
            const std::size_t k = static_cast<std::size_t>(row) * grid.columns + column;
            encoder::CopyRangeBlock(job.picture, job.W, job.H, k, block);
            job.rangeClass[k] = static_cast<std::uint8_t>(ClassifyBlock(block));
        }
    }
    return true;
}

// Domain rows startRow .. H - 16, every column.
RowPlan RowsFrom(const Job& job, std::uint16_t startRow) {
    RowPlan plan;
    const int W = job.W, H = job.H;
    // A picture narrower than 16 still walks its rows, with no column in
    // them, as the reference does: currentRow and progress end the same.
    plan.rowCount = startRow <= H - 16 ? H - 15 - startRow : 0;
    plan.walker = [W, startRow] {
        return [W, startRow](int r, std::vector<Position>& out) {
            out.resize(static_cast<std::size_t>(W >= 16 ? W - 15 : 0));
            for (int j = 0; j <= W - 16; ++j)
                out[j] = {static_cast<std::uint16_t>(j), static_cast<std::uint16_t>(startRow + r)};
        };
    };
    plan.currentRow = [startRow](int r) { return static_cast<std::uint16_t>(startRow + r); };
    plan.progressAfter = [H, startRow](int r) { return encoder::ProgressAfterRow(startRow + r, H); };
    return plan;
}

int Finish(Job& job, bool finished) {
    if (finished) {
        const Maps& m = job.maps;
        job.codec.meanSquaredError.store(encoder::FinalMeasurement(job.codec, job.picture, job.W, job.H, m.scales,
                                                                   m.offsets, m.isometries, m.domainX, m.domainY,
                                                                   job.u, job.t));
    }
    job.PublishCpu();
    if (!finished) return 0;
    job.codec.state.store(Finished);
    return 1;
}

int Search(Job& job, const RowPlan& plan, bool classes) {
    const SearchResult result = RunSearch(job.codec, job.Inputs(classes), plan, job.cpuAtEntry, job.workerCpu);
    job.workerCpu += result.workerCpuMicroseconds;
    return Finish(job, result.finished);
}

}  // namespace

int EncodeClassical(FractalCodec& codec, const std::uint8_t* picture, std::uint16_t W, std::uint16_t H,
                    std::int8_t* scales, std::uint8_t* offsets, std::uint8_t* isometries, std::uint16_t* domainX,
                    std::uint16_t* domainY, int contrastBits, int brightnessBits, std::uint32_t* bestError,
                    std::uint16_t startRow) {
    Job job = Enter(codec, picture, W, H, Maps{scales, offsets, isometries, domainX, domainY, bestError},
                    contrastBits, brightnessBits, startRow);
    PrepareSearch(job, startRow);
    return Search(job, RowsFrom(job, startRow), false);
}

int EncodeFast(FractalCodec& codec, const std::uint8_t* picture, std::uint16_t W, std::uint16_t H,
               std::int8_t* scales, std::uint8_t* offsets, std::uint8_t* isometries, std::uint16_t* domainX,
               std::uint16_t* domainY, int contrastBits, int brightnessBits, std::uint32_t* bestError,
               std::uint16_t startRow) {
    Job job = Enter(codec, picture, W, H, Maps{scales, offsets, isometries, domainX, domainY, bestError},
                    contrastBits, brightnessBits, startRow);
    if (!Classify(job)) return Finish(job, false);
    PrepareSearch(job, startRow);
    return Search(job, RowsFrom(job, startRow), true);
}

int EncodeMC(FractalCodec& codec, const std::uint8_t* picture, std::uint16_t W, std::uint16_t H, std::int8_t* scales,
             std::uint8_t* offsets, std::uint8_t* isometries, std::uint16_t* domainX, std::uint16_t* domainY,
             int contrastBits, int brightnessBits, int range, std::uint32_t* bestError, std::uint16_t startRow) {
    Job job = Enter(codec, picture, W, H, Maps{scales, offsets, isometries, domainX, domainY, bestError},
                    contrastBits, brightnessBits, startRow);
    if (!Classify(job)) return Finish(job, false);
    PrepareSearch(job, startRow);

    // Units of W samples, so currentRow = samples done / W, as it resumes.
    // Every thread draws the whole sequence itself, in the reference's order
    // (column, then row, from a generator seeded once per call), and keeps
    // the positions of one unit at a time.
    const std::int64_t N = encoder::SampleCount(W, H, range);
    const std::int64_t first = static_cast<std::int64_t>(W) * startRow;
    const std::int64_t count = first < N ? N - first : 0;
    const std::uint32_t seed = encoder::McSeed(codec);
    RowPlan plan;
    plan.rowCount = W > 0 ? static_cast<int>((count + W - 1) / W) : 0;
    plan.walker = [seed, W, H, count] {
        return [generator = encoder::McGenerator(seed), W, H, count](int r, std::vector<Position>& out) mutable {
            const std::int64_t begin = static_cast<std::int64_t>(r) * W;
            const std::int64_t end = std::min(begin + W, count);
            out.clear();
            for (std::int64_t m = begin; m < end; ++m) {
                const int j = encoder::DrawPosition(generator.Draw(), W - 16);
                const int i = encoder::DrawPosition(generator.Draw(), H - 16);
                out.push_back({static_cast<std::uint16_t>(j), static_cast<std::uint16_t>(i)});
            }
        };
    };
    plan.currentRow = [startRow](int r) { return static_cast<std::uint16_t>(startRow + r); };
    plan.progressAfter = [first, W, N, count](int r) {
        const std::int64_t done = std::min(static_cast<std::int64_t>(r + 1) * W, count);
        return encoder::ProgressAfterSample(first + done, N);
    };
    return Search(job, plan, true);
}

}  // namespace fast
