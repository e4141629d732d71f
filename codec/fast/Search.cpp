#include "codec/fast/Search.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <memory>
#include <thread>

#include "codec/BlockGrid.h"
#include "codec/BlockOps.h"
#include "codec/FractalCodec.h"
#include "codec/dsp/Dot8.h"
#include "codec/fast/Crew.h"
#include "platform/CpuTime.h"

namespace fast {
namespace {

// Isometry l of the domain block dotted with the range block equals the
// domain block dotted with the range block turned by l's inverse.
constexpr int kInverse[8] = {0, 3, 2, 1, 4, 5, 6, 7};

// One range block as the search needs it.
struct RangeBlock {
    std::int32_t sum;
    std::int32_t sumSq;
    std::int64_t spread;  // 64 * sum r^2 - (sum r)^2
    int cls;
    const std::uint8_t* topLeft;  // in the picture
};

// For every isometry l, the pixel of the range block that lands at each
// place of its copy turned by l's inverse: ApplyIsometry on the numbers 0..63.
struct TurnTable {
    std::uint8_t from[8][64];
    TurnTable() {
        std::uint8_t places[64];
        for (int q = 0; q < 64; ++q) places[q] = static_cast<std::uint8_t>(q);
        for (int l = 0; l < 8; ++l) ApplyIsometry(places, from[l], 8, kInverse[l]);
    }
};
const TurnTable kTurns;

// One domain position of the unit in progress.
struct DomainBlock {
    alignas(64) std::uint8_t pixels[64];
    std::int32_t sum;
    std::int32_t sumSq;
    std::int64_t spread;  // 64 * sum d^2 - (sum d)^2; 0 for a flat block
    Position at;
};

// Each worker's blocks, with their turned copies when those are kept, and
// its count of finished units; a cache line of its own, since the caller
// reads unitsDone while the worker writes it.
struct alignas(64) Worker {
    std::vector<std::size_t> blocks;
    std::vector<std::uint8_t> turns;  // 512 bytes a block, or empty
    std::atomic<int> unitsDone{0};
};

// The turned copies of all range blocks are kept while they take no more
// than this; beyond it they are made again for every unit.
constexpr std::size_t kTurnCacheLimit = std::size_t{32} << 20;

class SearchRun {
public:
    SearchRun(FractalCodec& codec, const SearchInputs& in, const RowPlan& plan)
        : codec_(codec), in_(in), plan_(plan), dot8_(dsp::Dot8Kernel()) {}

    SearchResult Run(std::uint64_t callerCpuStart, std::uint64_t earlierCpu);

private:
    void Prepare(int threadCount);
    void Work(Crew& crew, int w);
    void TurnRangeBlock(std::size_t k, std::uint8_t* variants) const;
    void SearchBlock(std::size_t k, const std::uint8_t* turns, const std::vector<DomainBlock>& unit);
    void Publish(const Crew& crew, std::uint64_t callerCpuStart, std::uint64_t earlierCpu);

    FractalCodec& codec_;
    const SearchInputs& in_;
    const RowPlan& plan_;
    dsp::Dot8Fn dot8_;
    std::vector<RangeBlock> ranges_;
    std::vector<std::unique_ptr<Worker>> workers_;
};

void SearchRun::Prepare(int threadCount) {
    const BlockGrid grid(in_.W, in_.H);
    const std::size_t K = grid.count();
    ranges_.resize(K);
    for (std::size_t k = 0; k < K; ++k) {
        const std::int32_t sum = in_.stats->sum[k];
        const int x = grid.ColumnStart(static_cast<int>(k % grid.columns));
        const int y = grid.RowStart(static_cast<int>(k / grid.columns));
        ranges_[k] = {sum,
                      in_.stats->sumSq[k],
                      64 * static_cast<std::int64_t>(in_.stats->sumSq[k]) - static_cast<std::int64_t>(sum) * sum,
                      in_.rangeClass ? in_.rangeClass[k] : 0,
                      in_.picture + static_cast<std::size_t>(y) * in_.W + x};
    }
    // Deal the blocks of each class in turn, so every thread gets about the
    // same share of every class and so of the work.
    workers_.clear();
    for (int w = 0; w < threadCount; ++w) workers_.push_back(std::make_unique<Worker>());
    std::size_t next = 0;
    for (int cls = 0; cls < 3; ++cls)
        for (std::size_t k = 0; k < K; ++k)
            if (ranges_[k].cls == cls) workers_[next++ % workers_.size()]->blocks.push_back(k);
}

// The eight turned copies of range block k: 512 bytes, eight times the
// block, so on a large picture they are made again for every unit that
// holds a domain block of its class rather than kept.
void SearchRun::TurnRangeBlock(std::size_t k, std::uint8_t* variants) const {
    std::uint8_t block[64];
    const std::uint8_t* top = ranges_[k].topLeft;
    for (int r = 0; r < 8; ++r) std::copy(top + static_cast<std::size_t>(r) * in_.W, top + r * in_.W + 8, block + 8 * r);
    for (int l = 0; l < 8; ++l)
        for (int q = 0; q < 64; ++q) variants[64 * l + q] = block[kTurns.from[l][q]];
}

void SearchRun::SearchBlock(std::size_t k, const std::uint8_t* turns, const std::vector<DomainBlock>& unit) {
    const RangeBlock& range = ranges_[k];
    alignas(64) std::uint8_t made[512];
    const std::uint8_t* variants = turns ? turns : made;
    bool turned = turns != nullptr;
    const Maps& maps = in_.maps;
    std::uint32_t best = maps.bestError[k];
    // A candidate whose least-squares error over all real scales and offsets,
    // (spread_r * spread_d - C^2) / (64 * spread_d), is at least best + 1
    // cannot be taken: its quantised error is no smaller, and the rounding
    // of that double is far below 1. In integers: C^2 <= spread_d * slack.
    // Without slack (or for a flat domain block) nothing is passed over.
    std::int64_t slack = range.spread - 64 * (static_cast<std::int64_t>(best) + 1);
    std::int32_t dots[8];
    for (const DomainBlock& d : unit) {
        if (!turned) {
            TurnRangeBlock(k, made);
            turned = true;
        }
        const std::int32_t base = range.sum * d.sum;  // both at most 64 * 255
        std::int64_t threshold = d.spread > 0 && slack >= 0 ? d.spread * slack : -1;
        unsigned pass = dot8_(d.pixels, variants, d.sum, base, threshold, dots);
        while (pass != 0) {
            const int l = std::countr_zero(pass);
            pass &= pass - 1;
            // A candidate taken since the screen has raised the threshold.
            const std::int64_t C = 64 * static_cast<std::int64_t>(dots[l]) - base;
            if (C * C <= threshold) continue;
            const encoder::Candidate c =
                encoder::FitCandidate(dots[l], range.sum, range.sumSq, d.sum, d.sumSq, in_.u, in_.t);
            if (!encoder::Accepts(c, best)) continue;
            best = encoder::StoredError(c.error);
            slack = range.spread - 64 * (static_cast<std::int64_t>(best) + 1);
            threshold = d.spread > 0 && slack >= 0 ? d.spread * slack : -1;
            maps.bestError[k] = best;
            maps.domainX[k] = d.at.x;
            maps.domainY[k] = d.at.y;
            maps.scales[k] = static_cast<std::int8_t>(c.s);
            maps.offsets[k] = static_cast<std::uint8_t>(c.o);
            maps.isometries[k] = static_cast<std::uint8_t>(l);
        }
    }
}

void SearchRun::Work(Crew& crew, int w) {
    Worker& me = *workers_[w];
    std::vector<Position> positions;
    // The unit's domain blocks by class, each list in search order: a range
    // block walks only its own class's list (without classes, all are 0).
    std::vector<DomainBlock> unit[3];
    if (ranges_.size() * 512 <= kTurnCacheLimit) {
        me.turns.resize(me.blocks.size() * 512);
        for (std::size_t b = 0; b < me.blocks.size(); ++b) TurnRangeBlock(me.blocks[b], me.turns.data() + 512 * b);
    }
    const RowPlan::Walker walk = plan_.walker();
    for (int r = 0; r < plan_.rowCount; ++r) {
        if (!crew.MayGoOn()) break;
        walk(r, positions);
        for (auto& list : unit) list.clear();
        for (const Position at : positions) {
            DomainBlock& d = unit[at.cls].emplace_back();
            d.at = at;
            Downsample(in_.picture, in_.W, 16, at.x, at.y, d.pixels);
            std::int32_t sum = 0, sumSq = 0;
            for (int q = 0; q < 64; ++q) {
                sum += d.pixels[q];
                sumSq += d.pixels[q] * d.pixels[q];
            }
            d.sum = sum;
            d.sumSq = sumSq;
            d.spread = 64 * static_cast<std::int64_t>(sumSq) - static_cast<std::int64_t>(sum) * sum;
        }
        bool stopped = false;
        for (std::size_t b = 0; b < me.blocks.size(); ++b) {
            if (!crew.MayGoOn()) {
                stopped = true;
                break;
            }
            const std::size_t k = me.blocks[b];
            SearchBlock(k, me.turns.empty() ? nullptr : me.turns.data() + 512 * b, unit[ranges_[k].cls]);
        }
        if (stopped) break;
        me.unitsDone.store(r + 1);
        crew.NoteCpu(w);
    }
}

void SearchRun::Publish(const Crew& crew, std::uint64_t callerCpuStart, std::uint64_t earlierCpu) {
    int done = plan_.rowCount;
    for (const auto& w : workers_) done = std::min(done, w->unitsDone.load());
    // Every unit before done is finished by all threads: done is the one in
    // progress, as far as a resumed run is concerned.
    codec_.currentRow.store(plan_.currentRow(std::min(done, plan_.rowCount - 1)));
    if (done > 0) codec_.progress.store(plan_.progressAfter(done - 1));
    codec_.userCpuMicroseconds.store(platform::ThreadUserCpuMicroseconds() - callerCpuStart + earlierCpu +
                                     crew.CpuMicroseconds());
}

SearchResult SearchRun::Run(std::uint64_t callerCpuStart, std::uint64_t earlierCpu) {
    SearchResult result;
    if (plan_.rowCount <= 0) {
        result.finished = true;
        return result;
    }
    if (in_.W < 16 || in_.H < 16) {
        // Rows without a domain position: nothing to search, only to count.
        codec_.currentRow.store(plan_.currentRow(plan_.rowCount - 1));
        codec_.progress.store(plan_.progressAfter(plan_.rowCount - 1));
        result.finished = true;
        return result;
    }
    const std::size_t K = BlockGrid(in_.W, in_.H).count();
    const int threadCount =
        static_cast<int>(std::max<std::size_t>(1, std::min<std::size_t>(SearchThreads(codec_), K)));
    Prepare(threadCount);

    Crew crew(threadCount);
    result.finished = crew.Run(
        codec_, [this, &crew](int w) { Work(crew, w); },
        [this, &crew, callerCpuStart, earlierCpu] { Publish(crew, callerCpuStart, earlierCpu); });
    result.workerCpuMicroseconds = crew.CpuMicroseconds();
    return result;
}

}  // namespace

int SearchThreads(const FractalCodec& codec) {
    if (codec.threads > 0) return codec.threads;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores > 0 ? static_cast<int>(cores) : 1;
}

SearchResult RunSearch(FractalCodec& codec, const SearchInputs& in, const RowPlan& plan, std::uint64_t callerCpuStart,
                       std::uint64_t earlierCpu) {
    SearchRun run(codec, in, plan);
    return run.Run(callerCpuStart, earlierCpu);
}

}  // namespace fast
