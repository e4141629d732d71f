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

// The turned copies of all range blocks are kept while they take no more
// than this; beyond it they are made again for every unit.
constexpr std::size_t kTurnCacheLimit = std::size_t{32} << 20;

// Units are searched a group at a time: the threads shrink the group's
// domain blocks once, for all of them, then search the range blocks in
// shares of a few. Each thread has the same shares in every group, so their
// turned copies and maps stay in its cache; one that has finished its own
// takes the last shares of another, so a thread slowed by another program
// holds the others up by one share at most. A group holds about this many
// positions, or one unit if a unit holds more: currentRow and progress move
// on at the end of a group, so they follow every domain row from a width of
// 1039 on, every second or fourth row on the usual smaller pictures, where
// the meetings would otherwise cost more than they are worth.
constexpr int kGroupPositions = 1024;
// Range blocks taken at a time: few, so that the threads reach the end of a
// group close together. A block's maps are written a few times per group at
// most, so blocks of two threads sharing a cache line cost next to nothing.
constexpr std::size_t kBlockShare = 4;

class SearchRun {
public:
    SearchRun(FractalCodec& codec, const SearchInputs& in, const RowPlan& plan)
        : codec_(codec), in_(in), plan_(plan), dot8_(dsp::Dot8Kernel()) {}

    SearchResult Run(std::uint64_t callerCpuStart, std::uint64_t earlierCpu);

private:
    void Prepare(int threadCount);
    void Work(Crew& crew, int w);
    void TurnRangeBlock(std::size_t k, std::uint8_t* variants) const;
    void ShrinkUnit(int r, const std::vector<Position>& positions);
    void ListByClass(int first, int last);
    void SearchBlock(std::size_t k, const std::uint8_t* turns, const std::vector<std::uint32_t>& list);
    void Publish(const Crew& crew, std::uint64_t callerCpuStart, std::uint64_t earlierCpu);

    FractalCodec& codec_;
    const SearchInputs& in_;
    const RowPlan& plan_;
    dsp::Dot8Fn dot8_;
    std::vector<RangeBlock> ranges_;
    std::vector<std::uint8_t> turns_;  // 512 bytes a block, or empty
    int groupUnits_ = 1;
    int groupCount_ = 0;
    // The group in progress: its domain blocks, unit by unit in slots of
    // plan_.unitSize, and the places of each class's blocks in search order.
    std::vector<DomainBlock> domains_;
    std::vector<int> unitFill_;
    std::vector<std::uint32_t> byClass_[3];
    // Shared counts the threads take work from; reset between meetings.
    alignas(64) std::atomic<std::size_t> nextTurn_{0};
    alignas(64) std::atomic<int> nextUnit_{0};
    alignas(64) std::atomic<int> unitsDone_{0};
    // Each thread's shares left in this group: first in the high half, end
    // in the low; its owner takes from the front, others from the back.
    struct alignas(64) Shares {
        std::atomic<std::uint64_t> range{0};
    };
    std::unique_ptr<Shares[]> shares_;
    int threads_ = 1;
    void DealShares();
    bool TakeShare(int w, std::size_t& share);
};

void SearchRun::DealShares() {
    const std::uint64_t count = (ranges_.size() + kBlockShare - 1) / kBlockShare;
    for (int w = 0; w < threads_; ++w) {
        const std::uint64_t first = count * w / threads_, end = count * (w + 1) / threads_;
        shares_[w].range.store(first << 32 | end);
    }
}

// The next share for thread w: its own front, else another's back.
bool SearchRun::TakeShare(int w, std::size_t& share) {
    for (int look = 0; look < threads_; ++look) {
        const int from = (w + look) % threads_;
        std::atomic<std::uint64_t>& range = shares_[from].range;
        std::uint64_t seen = range.load();
        for (;;) {
            const std::uint64_t first = seen >> 32, end = seen & 0xffffffffu;
            if (first >= end) break;
            const std::uint64_t taken = look == 0 ? (first + 1) << 32 | end : first << 32 | (end - 1);
            if (range.compare_exchange_weak(seen, taken)) {
                share = look == 0 ? first : end - 1;
                return true;
            }
        }
    }
    return false;
}

void SearchRun::Prepare(int threadCount) {
    threads_ = threadCount;
    shares_ = std::make_unique<Shares[]>(static_cast<std::size_t>(threadCount));
    const BlockGrid grid(in_.W, in_.H);
    const std::size_t K = grid.count();
    ranges_.resize(K);
    for (std::size_t k = 0; k < K; ++k) {
        const std::int32_t sum = in_.stats->sum[k];
        const int x = grid.ColumnStart(static_cast<int>(k % grid.columns));
        const int y = grid.RowStart(static_cast<int>(k / grid.columns));
        ranges_[k] = {sum, in_.stats->sumSq[k],
                      64 * static_cast<std::int64_t>(in_.stats->sumSq[k]) - static_cast<std::int64_t>(sum) * sum,
                      in_.rangeClass ? in_.rangeClass[k] : 0, in_.picture + static_cast<std::size_t>(y) * in_.W + x};
    }
    if (K * 512 <= kTurnCacheLimit) turns_.resize(K * 512);
    const int unitSize = std::max(1, plan_.unitSize);
    groupUnits_ = std::max(1, kGroupPositions / unitSize);
    groupCount_ = (plan_.rowCount + groupUnits_ - 1) / groupUnits_;
    domains_.resize(static_cast<std::size_t>(groupUnits_) * unitSize);
    unitFill_.assign(static_cast<std::size_t>(groupUnits_), 0);
}

// The eight turned copies of range block k: 512 bytes, eight times the
// block, so on a large picture they are made again for every unit that
// holds a domain block of its class rather than kept.
void SearchRun::TurnRangeBlock(std::size_t k, std::uint8_t* variants) const {
    std::uint8_t block[64];
    const std::uint8_t* top = ranges_[k].topLeft;
    for (int r = 0; r < 8; ++r)
        std::copy(top + static_cast<std::size_t>(r) * in_.W, top + r * in_.W + 8, block + 8 * r);
    for (int l = 0; l < 8; ++l)
        for (int q = 0; q < 64; ++q) variants[64 * l + q] = block[kTurns.from[l][q]];
}

void SearchRun::SearchBlock(std::size_t k, const std::uint8_t* turns, const std::vector<std::uint32_t>& list) {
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
    for (const std::uint32_t place : list) {
        const DomainBlock& d = domains_[place];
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

// Shrinks and sums the domain blocks of unit r into its slot of the group.
void SearchRun::ShrinkUnit(int r, const std::vector<Position>& positions) {
    const int slot = r % groupUnits_;
    DomainBlock* out = domains_.data() + static_cast<std::size_t>(slot) * plan_.unitSize;
    for (std::size_t p = 0; p < positions.size(); ++p) {
        DomainBlock& d = out[p];
        d.at = positions[p];
        Downsample(in_.picture, in_.W, 16, d.at.x, d.at.y, d.pixels);
        std::int32_t sum = 0, sumSq = 0;
        for (int q = 0; q < 64; ++q) {
            sum += d.pixels[q];
            sumSq += d.pixels[q] * d.pixels[q];
        }
        d.sum = sum;
        d.sumSq = sumSq;
        d.spread = 64 * static_cast<std::int64_t>(sumSq) - static_cast<std::int64_t>(sum) * sum;
    }
    unitFill_[slot] = static_cast<int>(positions.size());
}

// The group's blocks of each class, in search order: a range block walks
// only its own class's list (without classes, all are 0).
void SearchRun::ListByClass(int first, int last) {
    for (auto& list : byClass_) list.clear();
    for (int r = first; r < last; ++r) {
        const int slot = r % groupUnits_;
        const std::uint32_t base = static_cast<std::uint32_t>(slot) * static_cast<std::uint32_t>(plan_.unitSize);
        for (int p = 0; p < unitFill_[slot]; ++p) byClass_[domains_[base + p].at.cls].push_back(base + p);
    }
}

void SearchRun::Work(Crew& crew, int w) {
    const std::size_t K = ranges_.size();
    if (!turns_.empty()) {
        for (;;) {
            const std::size_t first = nextTurn_.fetch_add(kBlockShare);
            if (first >= K) break;
            for (std::size_t k = first; k < std::min(K, first + kBlockShare); ++k)
                TurnRangeBlock(k, turns_.data() + 512 * k);
        }
    }
    const RowPlan::Walker walk = plan_.walker();
    std::vector<Position> positions;
    for (int g = 0; g < groupCount_; ++g) {
        const int first = g * groupUnits_;
        const int last = std::min(first + groupUnits_, plan_.rowCount);
        // Units, then range blocks, are taken from the counts in turn; the
        // meetings between keep every block's candidates in search order.
        for (;;) {
            if (!crew.MayGoOn()) return;
            const int r = nextUnit_.fetch_add(1);
            if (r >= last) break;
            walk(r, positions);
            ShrinkUnit(r, positions);
        }
        if (!crew.Meet([&] {
                ListByClass(first, last);
                DealShares();
            }))
            return;
        std::size_t share = 0;
        while (TakeShare(w, share)) {
            for (std::size_t k = share * kBlockShare; k < std::min(K, (share + 1) * kBlockShare); ++k) {
                if (!crew.MayGoOn()) return;
                SearchBlock(k, turns_.empty() ? nullptr : turns_.data() + 512 * k, byClass_[ranges_[k].cls]);
            }
        }
        if (!crew.Meet([&] {
                unitsDone_.store(last);
                nextUnit_.store(last);
            }))
            return;
        crew.NoteCpu(w);
    }
}

void SearchRun::Publish(const Crew& crew, std::uint64_t callerCpuStart, std::uint64_t earlierCpu) {
    const int done = unitsDone_.load();
    // Every unit before done is finished for every block: done is the one in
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
    const int threadCount = static_cast<int>(std::max<std::size_t>(1, std::min<std::size_t>(SearchThreads(codec_), K)));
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
