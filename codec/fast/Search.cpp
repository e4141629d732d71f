#include "codec/fast/Search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <memory>
#include <mutex>

#include "codec/BlockGrid.h"
#include "codec/BlockOps.h"
#include "codec/EncoderControl.h"
#include "codec/SearchSnapshot.h"
#include "codec/fast/Crew.h"
#include "codec/fast/DenseSearch.h"
#include "codec/fast/PrunedSearch.h"
#include "codec/fast/SearchStep.h"
#include "platform/CpuTime.h"
#include "platform/Cpus.h"

namespace fast {

void SearchStep::Take(std::size_t k, std::uint32_t& best, const encoder::Candidate& c, const DomainBlock& d,
                      int l) const {
    const Maps& maps = in_.maps;
    best = encoder::StoredError(c.error);
    maps.bestError[k] = best;
    maps.domainX[k] = d.at.x;
    maps.domainY[k] = d.at.y;
    maps.scales[k] = static_cast<std::int8_t>(c.s);
    maps.offsets[k] = static_cast<std::uint8_t>(c.o);
    maps.isometries[k] = static_cast<std::uint8_t>(l);
}

namespace {

// Units are searched a group at a time: the threads shrink the next
// group's domain blocks once, for all of them, then search the range blocks
// over the group at hand in shares of a few, and meet once at its end. Each
// thread has the same shares in every group, so their spectra and maps stay
// in its cache; one that has finished its own takes the last shares of
// another, so a thread slowed by another program holds the others up by one
// share at most. A group holds about this many positions, or one unit if a
// unit holds more: currentRow and progress move on at the end of a group,
// so they follow every domain row from a width of 4111 on, every second to
// sixteenth row on the usual smaller pictures, where more meetings would
// cost more than they are worth.
constexpr int kGroupPositions = 4096;
// The least work for one more thread (see SearchRun::FittedThreads), in
// pairs of a range block and a domain position of one group: about a
// millisecond, against a few microseconds a meeting costs and a few dozen
// the start of a thread.
constexpr double kGroupPairsPerThread = 1 << 18;
// Blocks shrunk at a time: a group's shrinking is shared by all threads
// even when it holds only a unit or two.
constexpr int kPiece = 128;
// Range blocks taken at a time: few, so that the threads reach the end of a
// group close together, but enough for the step to pair blocks of a class. A block's maps are written a few times per
// group at most, so blocks of two threads sharing a cache line cost next to nothing.
constexpr std::size_t kBlockShare = 8;

// The driver: the threads, the groups, the shares of range blocks, and the
// figures; the step does the searching.
class SearchRun {
public:
    SearchRun(EncoderControl& control, const SearchInputs& in, const RowPlan& plan)
        : control_(control), ground_{in, plan, {}, {}, {}, 1} {}

    SearchResult Run(std::uint64_t callerCpuStart, std::uint64_t earlierCpu);

private:
    int FittedThreads(int asked, std::size_t K) const;
    void Prepare(int threadCount);
    void Work(Crew& crew, int w);
    bool ShrinkGroup(Crew& crew, int g, const RowPlan::Walker& walk, std::vector<Position>& positions);
    void ShrinkPiece(int r, const std::vector<Position>& positions, std::size_t from, std::size_t to);
    void Publish(const Crew& crew, std::uint64_t callerCpuStart, std::uint64_t earlierCpu);
    void DealShares();
    bool TakeShare(int w, std::size_t& share);

    EncoderControl& control_;
    SearchGround ground_;
    std::unique_ptr<SearchStep> step_;
    int groupCount_ = 0;
    // Shared counts the threads take work from; reset between meetings.
    alignas(64) std::atomic<std::size_t> nextTurn_{0};
    // Pieces of the group's units still to shrink.
    alignas(64) std::atomic<int> nextPiece_{0};
    alignas(64) std::atomic<int> unitsDone_{0};
    // Each thread's shares left in this group: first in the high half, end
    // in the low; its owner takes from the front, others from the back.
    struct alignas(64) Shares {
        std::atomic<std::uint64_t> range{0};
    };
    std::unique_ptr<Shares[]> shares_;
    int threads_ = 1;
    std::mutex countsMutex_;
    SearchStageCounts counts_;
    // The range blocks searched.
    std::size_t firstBlock_ = 0;
    std::size_t endBlock_ = 0;
};

void SearchRun::DealShares() {
    const std::uint64_t count = (endBlock_ - firstBlock_ + kBlockShare - 1) / kBlockShare;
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

// The default thread count: at most one per CPU, but no more than the work
// keeps busy (a count asked for is taken as it is): each must have enough of
// every group to be worth a meeting, or a small picture costs more CPU on
// all cores and takes no less time. Work is counted in pairs of a range
// block and a domain position of its class (classes about a third each).
int SearchRun::FittedThreads(int asked, std::size_t K) const {
    const RowPlan& plan = ground_.plan;
    const double share = ground_.in.rangeClass ? 1.0 / 3.0 : 1.0;
    const double unit = static_cast<double>(K) * std::max(1, plan.unitSize) * share;
    const double group =
        unit * std::max(1, std::min(plan.rowCount, std::max(1, kGroupPositions / std::max(1, plan.unitSize))));
    const double most = static_cast<double>(std::min<std::size_t>(static_cast<std::size_t>(std::max(1, asked)), K));
    return static_cast<int>(std::max(1.0, std::min(most, std::floor(group / kGroupPairsPerThread))));
}

void SearchRun::Prepare(int threadCount) {
    const SearchInputs& in = ground_.in;
    const RowPlan& plan = ground_.plan;
    threads_ = threadCount;
    shares_ = std::make_unique<Shares[]>(static_cast<std::size_t>(threadCount));
    const BlockGrid grid(in.W, in.H);
    const std::size_t K = grid.count();
    ground_.ranges.resize(K);
    for (std::size_t k = 0; k < K; ++k) {
        const std::int32_t sum = in.stats->sum[k];
        const int x = grid.ColumnStart(static_cast<int>(k % grid.columns));
        const int y = grid.RowStart(static_cast<int>(k / grid.columns));
        ground_.ranges[k] = {sum, in.stats->sumSq[k],
                             64 * static_cast<std::int64_t>(in.stats->sumSq[k]) - static_cast<std::int64_t>(sum) * sum,
                             in.rangeClass ? in.rangeClass[k] : 0, in.picture + static_cast<std::size_t>(y) * in.W + x};
    }
    const int unitSize = std::max(1, plan.unitSize);
    ground_.groupUnits = std::max(1, kGroupPositions / unitSize);
    groupCount_ = (plan.rowCount + ground_.groupUnits - 1) / ground_.groupUnits;
    ground_.domains.resize(2 * static_cast<std::size_t>(ground_.groupUnits) * unitSize);
    ground_.unitFill.assign(2 * static_cast<std::size_t>(ground_.groupUnits), 0);
    if (control_.denseSearch)
        step_ = std::make_unique<DenseSearch>(ground_);
    else
        step_ = std::make_unique<PrunedSearch>(ground_);
}

// Shrinks and sums the domain blocks from..to-1 of unit r into its slot of
// the group, and hands them to the step.
void SearchRun::ShrinkPiece(int r, const std::vector<Position>& positions, std::size_t from, std::size_t to) {
    const SearchInputs& in = ground_.in;
    const int slot = r % (2 * ground_.groupUnits);
    const std::uint32_t slotBase = static_cast<std::uint32_t>(slot) * static_cast<std::uint32_t>(ground_.plan.unitSize);
    DomainBlock* out = ground_.domains.data() + slotBase;
    for (std::size_t p = from; p < to; ++p) {
        DomainBlock& d = out[p];
        d.at = positions[p];
        DownsampleSixteen(in.picture, in.W, d.at.x, d.at.y, d.pixels);
        std::int32_t sum = 0, sumSq = 0;
        for (int q = 0; q < 64; ++q) {
            sum += d.pixels[q];
            sumSq += d.pixels[q] * d.pixels[q];
        }
        d.sum = sum;
        d.sumSq = sumSq;
        d.spread = 64 * static_cast<std::int64_t>(sumSq) - static_cast<std::int64_t>(sum) * sum;
    }
    step_->Shrunk(r, positions, from, to);
}

// Shrinks the pieces of group g's units that are left, with the others.
bool SearchRun::ShrinkGroup(Crew& crew, int g, const RowPlan::Walker& walk, std::vector<Position>& positions) {
    const RowPlan& plan = ground_.plan;
    const int groupUnits = ground_.groupUnits;
    const int first = g * groupUnits;
    const int last = std::min(first + groupUnits, plan.rowCount);
    const int piecesPerUnit = std::max(1, (plan.unitSize + kPiece - 1) / kPiece);
    const int pieces = (last - first) * piecesPerUnit;
    for (;;) {
        if (!crew.MayGoOn()) return false;
        const int piece = nextPiece_.fetch_add(1);
        if (piece >= pieces) return true;
        const int r = first + piece / piecesPerUnit;
        const std::size_t from = static_cast<std::size_t>(piece % piecesPerUnit) * kPiece;
        walk(r, positions);
        // The unit's first piece, one thread, notes how full it is.
        if (from == 0) ground_.unitFill[r % (2 * groupUnits)] = static_cast<int>(positions.size());
        if (from < positions.size()) ShrinkPiece(r, positions, from, std::min(positions.size(), from + kPiece));
    }
}

void SearchRun::Work(Crew& crew, int w) {
    const RowPlan& plan = ground_.plan;
    const std::size_t begin = firstBlock_, end = endBlock_;
    const int groupUnits = ground_.groupUnits;
    if (step_->KeepsRangeData()) {
        for (;;) {
            const std::size_t first = begin + nextTurn_.fetch_add(kBlockShare);
            if (first >= end) break;
            for (std::size_t k = first; k < std::min(end, first + kBlockShare); ++k) step_->MakeRangeData(k);
        }
    }
    const RowPlan::Walker walk = plan.walker();
    std::vector<Position> positions;
    SearchStageCounts counts;
    struct AddCounts {
        SearchRun& run;
        SearchStageCounts& counts;
        ~AddCounts() {
            std::lock_guard lock(run.countsMutex_);
            run.counts_.pairs += counts.pairs;
            run.counts_.afterNorms += counts.afterNorms;
            run.counts_.afterLimits += counts.afterLimits;
            run.counts_.fitted += counts.fitted;
        }
    } addCounts{*this, counts};
    // The first group is shrunk before any search; each later one while the
    // group before it is searched, into the other half of the ground, so the
    // threads meet once a group.
    if (!ShrinkGroup(crew, 0, walk, positions)) return;
    if (!crew.Meet([&] {
            step_->GroupShrunk(0, std::min(groupUnits, plan.rowCount));
            nextPiece_.store(0);
            DealShares();
        }))
        return;
    for (int g = 0; g < groupCount_; ++g) {
        const int first = g * groupUnits;
        const int last = std::min(first + groupUnits, plan.rowCount);
        const int nextEnd = std::min(last + groupUnits, plan.rowCount);
        if (g + 1 < groupCount_ && !ShrinkGroup(crew, g + 1, walk, positions)) return;
        // The meeting after the search keeps every block's candidates in
        // search order.
        std::size_t share = 0;
        while (TakeShare(w, share)) {
            if (!crew.MayGoOn()) return;
            const std::size_t from = begin + share * kBlockShare;
            step_->SearchBlocks(from, std::min(end, from + kBlockShare), g, counts);
        }
        if (!crew.Meet([&] {
                unitsDone_.store(last);
                nextPiece_.store(0);
                if (g + 1 < groupCount_) step_->GroupShrunk(last, nextEnd);
                // Group g's half takes group g + 2.
                step_->GroupSearched(nextEnd, std::min(nextEnd + groupUnits, plan.rowCount));
                DealShares();
                // Every thread waits here: the maps hold still for a copy.
                if (control_.snapshot && control_.snapshot->wanted())
                    control_.snapshot->Offer(ground_.in.maps, ground_.ranges.size());
            }))
            return;
        crew.NoteCpu(w);
    }
}

void SearchRun::Publish(const Crew& crew, std::uint64_t callerCpuStart, std::uint64_t earlierCpu) {
    const int done = unitsDone_.load();
    // Every unit before done is finished for every block: done is the one in
    // progress, as far as a resumed run is concerned.
    control_.currentRow.store(ground_.plan.currentRow(std::min(done, ground_.plan.rowCount - 1)));
    if (done > 0) control_.progress.store(ground_.plan.progressAfter(done - 1));
    control_.userCpuMicroseconds.store(platform::ThreadUserCpuMicroseconds() - callerCpuStart + earlierCpu +
                                       crew.CpuMicroseconds());
}

SearchResult SearchRun::Run(std::uint64_t callerCpuStart, std::uint64_t earlierCpu) {
    SearchResult result;
    if (ground_.plan.rowCount <= 0) {
        result.finished = true;
        return result;
    }
    if (ground_.in.W < 16 || ground_.in.H < 16) {
        // Rows without a domain position: nothing to search, only to count.
        control_.currentRow.store(ground_.plan.currentRow(ground_.plan.rowCount - 1));
        control_.progress.store(ground_.plan.progressAfter(ground_.plan.rowCount - 1));
        result.finished = true;
        return result;
    }
    const auto prepareStart = std::chrono::steady_clock::now();
    const std::size_t K = BlockGrid(ground_.in.W, ground_.in.H).count();
    endBlock_ = ground_.in.endBlock == 0 ? K : std::min(K, ground_.in.endBlock);
    firstBlock_ = std::min(ground_.in.firstBlock, endBlock_);
    // The threads are fitted to the blocks searched.
    const std::size_t searched = endBlock_ - firstBlock_;
    const int threadCount = control_.threads > 0
                                ? static_cast<int>(std::max<std::size_t>(
                                      1, std::min<std::size_t>(static_cast<std::size_t>(control_.threads), searched)))
                                : FittedThreads(SearchThreads(control_), searched);
    Prepare(threadCount);

    Crew crew(threadCount);
    EncoderStageTimes* times = control_.stageTimes;
    if (times) crew.TimeMeetings();
    const auto searchStart = std::chrono::steady_clock::now();
    result.finished = crew.Run(
        control_, [this, &crew](int w) { Work(crew, w); },
        [this, &crew, callerCpuStart, earlierCpu] { Publish(crew, callerCpuStart, earlierCpu); });
    result.workerCpuMicroseconds = crew.CpuMicroseconds();
    // The threads may end between two of the caller's looks at the state: a
    // stop or pause asked for meanwhile is answered here, as the search's
    // last poll, before the final measurement.
    if (result.finished && encoder::PollStopRequested(control_)) result.finished = false;
    if (times) {
        times->prepareMicroseconds += MicrosecondsBetween(prepareStart, searchStart);
        times->searchMicroseconds += MicrosecondsBetween(searchStart, std::chrono::steady_clock::now());
        times->threadMicroseconds += crew.WorkerMicroseconds();
        times->meetingMicroseconds += crew.MeetingMicroseconds();
        times->searchThreads = threadCount;
    }
    if (control_.stageCounts) {
        SearchStageCounts& total = *control_.stageCounts;
        total.pairs += counts_.pairs;
        total.afterNorms += counts_.afterNorms;
        total.afterLimits += counts_.afterLimits;
        total.fitted += counts_.fitted;
    }
    return result;
}

}  // namespace

std::uint64_t MicrosecondsBetween(std::chrono::steady_clock::time_point from,
                                  std::chrono::steady_clock::time_point to) {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(to - from).count());
}

int SearchThreads(const EncoderControl& control) {
    return control.threads > 0 ? control.threads : platform::UsableCpuCount();
}

SearchResult RunSearch(EncoderControl& control, const SearchInputs& in, const RowPlan& plan,
                       std::uint64_t callerCpuStart, std::uint64_t earlierCpu) {
    SearchRun run(control, in, plan);
    return run.Run(callerCpuStart, earlierCpu);
}

}  // namespace fast
