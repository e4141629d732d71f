#include "codec/fast/FastEncoders.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <optional>
#include <vector>

#include "codec/BlockClass.h"
#include "codec/BlockGrid.h"
#include "codec/BlockOps.h"
#include "codec/CompressedImage.h"
#include "codec/EncoderCommon.h"
#include "codec/fast/Crew.h"
#include "codec/fast/Search.h"
#include "platform/CpuTime.h"

namespace fast {
namespace {

struct Job : encoder::Entry {
    explicit Job(const encoder::Entry& entry) : encoder::Entry(entry) {}

    std::uint64_t workerCpu = 0;
    encoder::RangeStatistics stats;
    std::vector<std::uint8_t> rangeClass;
    std::vector<std::uint8_t> domainClass;  // fast: by position; M.C.: by sample

    bool HasDomains() const { return W >= 16 && H >= 16; }
    void PublishCpu() {
        control.userCpuMicroseconds.store(platform::ThreadUserCpuMicroseconds() - cpuAtEntry + workerCpu);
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
        if (classes) in.rangeClass = rangeClass.data();
        const BlockGrid grid(W, H);
        const encoder::BlockRowSpan rows = encoder::SearchedBlockRows(request, grid.rows);
        in.firstBlock = static_cast<std::size_t>(rows.first) * grid.columns;
        in.endBlock = static_cast<std::size_t>(rows.end) * grid.columns;
        return in;
    }
};

// Adds the wall time of its life to a figure of the control's stage times,
// when those are asked for.
class StageClock {
public:
    StageClock(const Job& job, std::uint64_t EncoderStageTimes::*figure)
        : times_(job.control.stageTimes), figure_(figure), start_(std::chrono::steady_clock::now()) {}
    ~StageClock() {
        if (times_) times_->*figure_ += MicrosecondsBetween(start_, std::chrono::steady_clock::now());
    }
    StageClock(const StageClock&) = delete;
    StageClock& operator=(const StageClock&) = delete;

private:
    EncoderStageTimes* times_;
    std::uint64_t EncoderStageTimes::*figure_;
    std::chrono::steady_clock::time_point start_;
};

void PrepareSearch(Job& job, std::uint16_t startRow) {
    const std::size_t K = BlockCount(job.W, job.H);
    if (startRow == 0)
        for (std::size_t k = 0; k < K; ++k) job.maps.bestError[k] = encoder::kInitialBestError;
    job.stats = encoder::ComputeRangeStatistics(job.picture, job.W, job.H);
}

// The classes of range block row `row`, as the reference finds them.
void ClassifyRangeRow(Job& job, const BlockGrid& grid, int row) {
    std::uint8_t block[64];
    for (int column = 0; column < grid.columns; ++column) {
        const std::size_t k = static_cast<std::size_t>(row) * grid.columns + column;
        encoder::CopyRangeBlock(job.picture, job.W, job.H, k, block);
        job.rangeClass[k] = static_cast<std::uint8_t>(ClassifyBlock(block));
    }
}

// Blocks classified by one more thread at least, by default: about half a
// millisecond of work, well above what starting a thread costs.
constexpr int kClassesPerThread = 1024;

// Runs classify(u, shrunk) for u = 0..units-1 over the threads, a unit (of
// unitSize blocks at most) at a time, and classifies the range blocks, a
// row at a time; false when a stop came, before anything of the caller's was
// touched. A count asked for is used as given; the default is fitted to the
// work.
bool ClassifyUnits(Job& job, int units, int unitSize,
                   const std::function<void(int u, std::uint8_t* shrunk)>& classify) {
    const BlockGrid grid(job.W, job.H);
    job.rangeClass.assign(grid.count(), 0);
    const int all = units + grid.rows;
    int threads = std::min(SearchThreads(job.control), all);
    if (job.control.threads <= 0)
        threads = std::min<std::int64_t>(threads, (static_cast<std::int64_t>(units) * std::max(1, unitSize) +
                                                   static_cast<std::int64_t>(grid.count())) /
                                                      kClassesPerThread);
    Crew crew(std::max(1, threads));
    if (job.control.stageTimes) job.control.stageTimes->classifyThreads = crew.size();
    std::atomic<int> next{0};
    const bool finished = crew.Run(
        job.control,
        [&](int w) {
            std::uint8_t shrunk[64];
            while (crew.MayGoOn()) {
                const int u = next.fetch_add(1);
                if (u >= all) break;
                if (u < units)
                    classify(u, shrunk);
                else
                    ClassifyRangeRow(job, grid, u - units);
                crew.NoteCpu(w);
            }
        },
        [&] {
            job.control.userCpuMicroseconds.store(platform::ThreadUserCpuMicroseconds() - job.cpuAtEntry +
                                                  job.workerCpu + crew.CpuMicroseconds());
        });
    job.workerCpu += crew.CpuMicroseconds();
    // The threads may end before the caller's first look at the state: a
    // stop that came meanwhile still ends the call before the search
    // touches anything.
    return finished && !encoder::PollStopRequested(job.control);
}

// The fast encoder's classes: every domain position, row by row over the
// threads, and every range block.
bool Classify(Job& job) {
    if (!job.HasDomains()) return true;
    const StageClock clock(job, &EncoderStageTimes::classifyMicroseconds);
    const int columns = job.W - 15;
    const int rows = job.H - 15;
    job.domainClass.assign(static_cast<std::size_t>(columns) * rows, 0);
    const bool finished = ClassifyUnits(job, rows, columns, [&](int i, std::uint8_t* shrunk) {
        std::uint8_t* out = job.domainClass.data() + static_cast<std::size_t>(i) * columns;
        for (int j = 0; j < columns; ++j) {
            DownsampleSixteen(job.picture, job.W, j, i, shrunk);
            out[j] = static_cast<std::uint8_t>(ClassifyBlock(shrunk));
        }
    });
    return finished;
}

// Domain rows startRow .. H - 16, every column.
RowPlan RowsFrom(const Job& job, std::uint16_t startRow) {
    RowPlan plan;
    const int W = job.W, H = job.H;
    const std::uint8_t* classes = job.domainClass.empty() ? nullptr : job.domainClass.data();
    // A picture narrower than 16 still walks its rows, with no column in
    // them, as the reference does: currentRow and progress end the same.
    plan.rowCount = startRow <= H - 16 ? H - 15 - startRow : 0;
    plan.unitSize = W >= 16 ? W - 15 : 0;
    plan.walker = [W, startRow, classes] {
        return [W, startRow, classes](int r, std::vector<Position>& out) {
            const int i = startRow + r;
            out.resize(static_cast<std::size_t>(W >= 16 ? W - 15 : 0));
            for (int j = 0; j <= W - 16; ++j)
                out[j] = {static_cast<std::uint16_t>(j), static_cast<std::uint16_t>(i),
                          classes ? classes[static_cast<std::size_t>(i) * (W - 15) + j] : std::uint8_t{0}};
        };
    };
    plan.currentRow = [startRow](int r) { return static_cast<std::uint16_t>(startRow + r); };
    plan.progressAfter = [H, startRow](int r) { return encoder::ProgressAfterRow(startRow + r, H); };
    return plan;
}

bool Finish(Job& job, bool finished) {
    if (finished) {
        const StageClock clock(job, &EncoderStageTimes::finalMicroseconds);
        job.control.meanSquaredError.store(encoder::FinalMeasurement(job));
    }
    job.PublishCpu();
    if (!finished) return false;
    job.control.state.store(Finished);
    return true;
}

bool Search(Job& job, const RowPlan& plan, bool classes) {
    const SearchResult result = RunSearch(job.control, job.Inputs(classes), plan, job.cpuAtEntry, job.workerCpu);
    job.workerCpu += result.workerCpuMicroseconds;
    return Finish(job, result.finished);
}

}  // namespace

bool EncodeClassical(EncoderControl& control, const EncodeRequest& request) {
    Job job(encoder::Enter(control, request));
    PrepareSearch(job, request.startRow);
    return Search(job, RowsFrom(job, request.startRow), false);
}

bool EncodeFast(EncoderControl& control, const EncodeRequest& request) {
    Job job(encoder::Enter(control, request));
    if (!Classify(job)) return Finish(job, false);
    PrepareSearch(job, request.startRow);
    return Search(job, RowsFrom(job, request.startRow), true);
}

bool EncodeMC(EncoderControl& control, const EncodeRequest& request) {
    Job job(encoder::Enter(control, request));
    const std::uint8_t* picture = job.picture;
    const int W = job.W, H = job.H;
    const std::uint16_t startRow = request.startRow;
    std::optional<StageClock> classifying(std::in_place, job, &EncoderStageTimes::classifyMicroseconds);
    // Units of W samples, so currentRow = samples done / W, as it resumes.
    // The generator is walked once here to note where each unit's draws
    // begin; then any thread can draw a unit's positions, column then row,
    // in the reference's order.
    const std::int64_t N = encoder::SampleCount(W, H, request.range);
    const std::int64_t first = static_cast<std::int64_t>(W) * startRow;
    const std::int64_t count = first < N ? N - first : 0;
    const int units = W > 0 ? static_cast<int>((count + W - 1) / W) : 0;
    std::vector<std::uint32_t> unitSeeds(static_cast<std::size_t>(units));
    encoder::McGenerator generator(encoder::McSeed(request));
    for (int r = 0; r < units; ++r) {
        unitSeeds[r] = generator.seed();
        for (std::int64_t m = static_cast<std::int64_t>(r) * W;
             m < std::min<std::int64_t>((r + 1) * std::int64_t{W}, count); ++m) {
            generator.Draw();
            generator.Draw();
        }
    }
    const auto drawUnit = [&unitSeeds, W, H, count](int r, std::vector<Position>& out) {
        encoder::McGenerator g(unitSeeds[r]);
        const std::int64_t begin = static_cast<std::int64_t>(r) * W;
        const std::int64_t end = std::min(begin + W, count);
        out.clear();
        for (std::int64_t m = begin; m < end; ++m) {
            const int j = encoder::DrawPosition(g.Draw(), W - 16);
            const int i = encoder::DrawPosition(g.Draw(), H - 16);
            out.push_back({static_cast<std::uint16_t>(j), static_cast<std::uint16_t>(i)});
        }
    };

    // Only the drawn positions are classified, one class per sample: at the
    // default range that is a tenth of the positions the reference does,
    // and the search sees the same classes.
    job.domainClass.assign(static_cast<std::size_t>(count), 0);
    if (job.HasDomains()) {
        const bool classified = ClassifyUnits(job, units, W, [&](int r, std::uint8_t* shrunk) {
            std::vector<Position> positions;
            drawUnit(r, positions);
            std::uint8_t* out = job.domainClass.data() + static_cast<std::size_t>(r) * W;
            for (std::size_t p = 0; p < positions.size(); ++p) {
                DownsampleSixteen(picture, W, positions[p].x, positions[p].y, shrunk);
                out[p] = static_cast<std::uint8_t>(ClassifyBlock(shrunk));
            }
        });
        if (!classified) return Finish(job, false);
    }
    classifying.reset();
    PrepareSearch(job, startRow);

    RowPlan plan;
    plan.rowCount = units;
    plan.unitSize = W;
    const std::uint8_t* classes = job.domainClass.data();
    plan.walker = [&drawUnit, classes, W] {
        return [&drawUnit, classes, W](int r, std::vector<Position>& out) {
            drawUnit(r, out);
            const std::uint8_t* unitClasses = classes + static_cast<std::size_t>(r) * W;
            for (std::size_t p = 0; p < out.size(); ++p) out[p].cls = unitClasses[p];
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
