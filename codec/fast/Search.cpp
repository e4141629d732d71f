#include "codec/fast/Search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <climits>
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

// Units are searched a group at a time. The range blocks are dealt out in
// shares of a few, interleaved over the picture so that every thread gets
// blocks of every kind, and each thread walks the groups over its own
// shares; a share meets the groups in search order, so every block meets
// its candidates in the reference's order. The groups' domain blocks are
// shrunk ahead into a ring of places, by whichever threads come first; a
// place takes a new group once every share has passed the one it holds, so
// a thread waits only when its next group is not shrunk yet or it is the
// ring's length ahead of the slowest share, and then takes over that share
// from its owner. A group holds about this many positions, or one unit if a
// unit holds more: currentRow and progress move on once every share has
// passed a group, so they follow every domain row from a width of 4111 on,
// every second to sixteenth row on the usual smaller pictures.
constexpr int kGroupPositions = 4096;
// The groups in the ring: how far the fastest thread may run ahead of the
// slowest share, which evens out the threads' short stalls (another program
// on the CPU, a share of blocks that costs more in one group). One thread
// has nothing to even out: its ring is one group, shrunk just before it is
// searched, while the group before it is still in the cache.
constexpr int kRingGroups = 6;
// The least work for one more thread (see SearchRun::FittedThreads), in
// pairs of a range block and a domain position of one group: about a
// millisecond, against a few dozen microseconds the start of a thread, and
// the waits of threads that have too little of a group to even out.
constexpr double kGroupPairsPerThread = 1 << 18;
// Blocks shrunk at a time: a group's shrinking is shared by all threads
// even when it holds only a unit or two.
constexpr int kPiece = 128;
// Range blocks in a share: few, so that a thread ahead takes over little at a
// time, but enough for the step to pair blocks of a class. A block's maps
// are written a few times per group at most, so blocks of two threads
// sharing a cache line cost next to nothing.
constexpr std::size_t kBlockShare = 8;
// No boundary set (SearchRun::limit_).
constexpr int kNoLimit = INT_MAX;

// A share's state in one word, so that its owner's claim and another
// thread's taking it over exclude each other: the group it is to be searched
// over next (bits 0-31), its owner (32-47) and whether the owner is searching
// it (bit 48).
struct ShareWord {
    static constexpr std::uint64_t kBusy = std::uint64_t{1} << 48;
    static std::uint64_t Make(int next, int owner) {
        return static_cast<std::uint64_t>(static_cast<std::uint32_t>(next)) |
               static_cast<std::uint64_t>(static_cast<std::uint16_t>(owner)) << 32;
    }
    static int Next(std::uint64_t word) { return static_cast<int>(word & 0xffffffffu); }
    static int Owner(std::uint64_t word) { return static_cast<int>(word >> 32 & 0xffffu); }
    static bool Busy(std::uint64_t word) { return (word & kBusy) != 0; }
};

// The driver: the threads, the ring of groups, the shares of range blocks,
// and the figures; the step does the searching.
class SearchRun {
public:
    SearchRun(EncoderControl& control, const SearchInputs& in, const RowPlan& plan)
        : control_(control), ground_{in, plan, {}, {}, {}, 1, 1} {}

    SearchResult Run(std::uint64_t callerCpuStart, std::uint64_t earlierCpu);

private:
    // A place of the ring.
    struct alignas(64) Place {
        // The group it holds and the pieces of it taken for shrinking, in one
        // word (group << 32 | pieces), so that a piece is never taken for the
        // group before.
        std::atomic<std::uint64_t> pieces{~std::uint64_t{0}};
        std::atomic<int> piecesDone{0};
        // The group whose blocks are all shrunk here, or -1.
        std::atomic<int> ready{-1};
        // Shares that have searched it.
        std::atomic<std::size_t> searched{0};
    };
    // What a thread walks: its shares (taken over ones at the end), the group
    // it is searching them over, and where it is among them.
    struct alignas(64) Walker {
        std::vector<std::uint32_t> own;
        std::size_t at = 0;
        int group = 0;
    };

    int GroupUnits() const;
    int FittedThreads(int asked, std::size_t K) const;
    void Prepare(int threadCount);
    int FirstUnit(int g) const { return g * ground_.groupUnits; }
    int EndUnit(int g) const { return std::min(FirstUnit(g + 1), ground_.plan.rowCount); }
    int PieceCount(int g) const { return (EndUnit(g) - FirstUnit(g)) * piecesPerUnit_; }
    bool Ready(int g) const { return places_[g % ring_].ready.load() == g; }
    void OpenGroup(int g);
    void Work(Crew& crew, int w);
    bool ShrinkOne(const RowPlan::Walker& walk, std::vector<Position>& positions);
    void ShrinkPiece(int r, const std::vector<Position>& positions, std::size_t from, std::size_t to);
    bool SearchOwn(int w, SearchStageCounts& counts);
    bool Claim(int w, std::uint32_t share, int& next);
    void SearchShare(int w, std::uint32_t share, int g, SearchStageCounts& counts);
    void GroupDone(int g);
    bool TakeOver(int w);
    bool Settle();
    bool AtLimit() const;
    void Publish(const Crew& crew, std::uint64_t callerCpuStart, std::uint64_t earlierCpu);

    EncoderControl& control_;
    SearchGround ground_;
    std::unique_ptr<SearchStep> step_;
    Crew* crew_ = nullptr;
    int groupCount_ = 0;
    int piecesPerUnit_ = 1;
    int threads_ = 1;
    int ring_ = 1;
    std::unique_ptr<Place[]> places_;
    std::unique_ptr<Walker[]> walkers_;
    std::size_t shareCount_ = 0;
    std::unique_ptr<std::atomic<std::uint64_t>[]> shares_;
    // Whether a share's range data is made: written by whoever searches it
    // first, under its claim.
    std::vector<char> made_;
    // The groups every share has searched, and the units they hold.
    alignas(64) std::atomic<int> groupsDone_{0};
    std::atomic<int> unitsDone_{0};
    // While a hold runs the threads on to a boundary: the group no share
    // passes (kNoLimit otherwise).
    alignas(64) std::atomic<int> limit_{kNoLimit};
    std::mutex countsMutex_;
    SearchStageCounts counts_;
    // The range blocks searched.
    std::size_t firstBlock_ = 0;
    std::size_t endBlock_ = 0;
};

int SearchRun::GroupUnits() const {
    const int positions = control_.groupPositions > 0 ? control_.groupPositions : kGroupPositions;
    return std::max(1, positions / std::max(1, ground_.plan.unitSize));
}

// The default thread count: at most one per CPU, but no more than the work
// keeps busy (a count asked for is taken as it is): each must have enough of
// every group to even out its stalls, or a small picture costs more CPU on
// all cores and takes no less time. Work is counted in pairs of a range
// block and a domain position of its class (classes about a third each).
int SearchRun::FittedThreads(int asked, std::size_t K) const {
    const RowPlan& plan = ground_.plan;
    const double share = ground_.in.rangeClass ? 1.0 / 3.0 : 1.0;
    const double unit = static_cast<double>(K) * std::max(1, plan.unitSize) * share;
    const double group = unit * std::max(1, std::min(plan.rowCount, GroupUnits()));
    const double most = static_cast<double>(std::min<std::size_t>(static_cast<std::size_t>(std::max(1, asked)), K));
    return static_cast<int>(std::max(1.0, std::min(most, std::floor(group / kGroupPairsPerThread))));
}

void SearchRun::Prepare(int threadCount) {
    const SearchInputs& in = ground_.in;
    const RowPlan& plan = ground_.plan;
    threads_ = threadCount;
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
    ground_.groupUnits = GroupUnits();
    groupCount_ = (plan.rowCount + ground_.groupUnits - 1) / ground_.groupUnits;
    // A run of fewer groups than the ring holds needs no more places than it
    // has groups: on a small picture the ring's set-up is a good part of
    // the search.
    ring_ = threadCount == 1 ? 1 : std::max(1, std::min(kRingGroups, groupCount_));
    ground_.ringGroups = ring_;
    piecesPerUnit_ = std::max(1, (plan.unitSize + kPiece - 1) / kPiece);
    const std::size_t ringUnits = static_cast<std::size_t>(ring_) * ground_.groupUnits;
    // Every block is written before it is read: no need to clear them.
    ground_.domains = std::make_unique_for_overwrite<DomainBlock[]>(ringUnits * unitSize);
    ground_.unitFill.assign(ringUnits, 0);
    if (control_.denseSearch)
        step_ = std::make_unique<DenseSearch>(ground_);
    else
        step_ = std::make_unique<PrunedSearch>(ground_);
    places_ = std::make_unique<Place[]>(ring_);

    // Share s goes to thread s % threads: neighbouring blocks, which cost
    // alike, to different threads.
    shareCount_ = (endBlock_ - firstBlock_ + kBlockShare - 1) / kBlockShare;
    shares_ = std::make_unique<std::atomic<std::uint64_t>[]>(shareCount_);
    made_.assign(shareCount_, 0);
    walkers_ = std::make_unique<Walker[]>(static_cast<std::size_t>(threadCount));
    for (std::size_t s = 0; s < shareCount_; ++s) {
        const int owner = static_cast<int>(s % static_cast<std::size_t>(threadCount));
        shares_[s].store(ShareWord::Make(0, owner));
        walkers_[owner].own.push_back(static_cast<std::uint32_t>(s));
    }
}

// Group g takes its place in the ring, which no share needs any more.
void SearchRun::OpenGroup(int g) {
    Place& place = places_[g % ring_];
    place.piecesDone.store(0);
    place.searched.store(0);
    step_->GroupOpened(FirstUnit(g), EndUnit(g));
    place.pieces.store(static_cast<std::uint64_t>(g) << 32);
    if (crew_) crew_->Bump();
}

// Shrinks and sums the domain blocks from..to-1 of unit r into its slot of
// the ring, and hands them to the step.
void SearchRun::ShrinkPiece(int r, const std::vector<Position>& positions, std::size_t from, std::size_t to) {
    const SearchInputs& in = ground_.in;
    const std::size_t slot = static_cast<std::size_t>(r % (ring_ * ground_.groupUnits));
    DomainBlock* out = ground_.domains.get() + slot * static_cast<std::size_t>(ground_.plan.unitSize);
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

// Shrinks a piece of the earliest group in the ring that has pieces left;
// false when none has. Not while the threads run on to a boundary: the
// groups before it are all shrunk.
bool SearchRun::ShrinkOne(const RowPlan::Walker& walk, std::vector<Position>& positions) {
    if (limit_.load() != kNoLimit) return false;
    for (;;) {
        int g = INT_MAX;
        std::uint64_t seen = 0;
        for (int i = 0; i < ring_; ++i) {
            const std::uint64_t word = places_[i].pieces.load();
            const int group = static_cast<int>(word >> 32);
            if (word == ~std::uint64_t{0} || group >= g) continue;
            if (static_cast<int>(word & 0xffffffffu) >= PieceCount(group)) continue;
            g = group;
            seen = word;
        }
        if (g == INT_MAX) return false;
        Place& place = places_[g % ring_];
        if (!place.pieces.compare_exchange_strong(seen, seen + 1)) continue;
        const int piece = static_cast<int>(seen & 0xffffffffu);
        const int r = FirstUnit(g) + piece / piecesPerUnit_;
        const std::size_t from = static_cast<std::size_t>(piece % piecesPerUnit_) * kPiece;
        walk(r, positions);
        // The unit's first piece, one thread, notes how full it is.
        if (from == 0)
            ground_.unitFill[static_cast<std::size_t>(r % (ring_ * ground_.groupUnits))] =
                static_cast<int>(positions.size());
        if (from < positions.size()) ShrinkPiece(r, positions, from, std::min(positions.size(), from + kPiece));
        if (place.piecesDone.fetch_add(1) + 1 == PieceCount(g)) {
            step_->GroupShrunk(FirstUnit(g), EndUnit(g));
            place.ready.store(g);
            crew_->Bump();
        }
        return true;
    }
}

// Claims thread w's own share for a search; false when another thread has
// taken it over (next: the group it is at).
bool SearchRun::Claim(int w, std::uint32_t share, int& next) {
    std::uint64_t word = shares_[share].load();
    while (ShareWord::Owner(word) == w) {
        if (shares_[share].compare_exchange_weak(word, word | ShareWord::kBusy)) {
            next = ShareWord::Next(word);
            return true;
        }
    }
    return false;
}

// Searches thread w's claimed share over group g and lets it go.
void SearchRun::SearchShare(int w, std::uint32_t share, int g, SearchStageCounts& counts) {
    const std::size_t first = firstBlock_ + share * kBlockShare;
    const std::size_t end = std::min(endBlock_, first + kBlockShare);
    if (!made_[share] && step_->KeepsRangeData()) {
        for (std::size_t k = first; k < end; ++k) step_->MakeRangeData(k);
        made_[share] = 1;
    }
    step_->SearchBlocks(first, end, g, counts);
    shares_[share].store(ShareWord::Make(g + 1, w));
    if (places_[g % ring_].searched.fetch_add(1) + 1 == shareCount_) GroupDone(g);
}

// Every share has searched group g: the figures move on, and its place
// takes the group the ring's length after it.
void SearchRun::GroupDone(int g) {
    const int units = EndUnit(g);
    for (int seen = unitsDone_.load(); seen < units && !unitsDone_.compare_exchange_weak(seen, units);) {}
    groupsDone_.fetch_add(1);
    if (g + ring_ < groupCount_)
        OpenGroup(g + ring_);
    else
        crew_->Bump();
}

// One search of a share of thread w's own: the next of its walk over the
// groups, or one that lags behind the walk (taken over from another thread).
// False when none can be searched now.
bool SearchRun::SearchOwn(int w, SearchStageCounts& counts) {
    Walker& me = walkers_[w];
    const int limit = limit_.load();
    // Every share over the walk's group, then every one over the next: a
    // share before `at` has passed the walk's group.
    if (me.own.empty()) me.group = groupCount_;
    while (me.group < groupCount_) {
        if (me.at == me.own.size()) {
            me.at = 0;
            ++me.group;
            crew_->NoteCpu(w);
            continue;
        }
        const std::uint32_t share = me.own[me.at];
        const std::uint64_t word = shares_[share].load();
        if (ShareWord::Owner(word) != w) {
            me.own.erase(me.own.begin() + static_cast<std::ptrdiff_t>(me.at));
            continue;
        }
        const int next = ShareWord::Next(word);
        if (next > me.group) {
            ++me.at;
            continue;
        }
        if (next >= limit || !Ready(next)) break;
        int claimed = 0;
        if (!Claim(w, share, claimed)) continue;
        SearchShare(w, share, claimed, counts);
        if (claimed + 1 > me.group) ++me.at;
        return true;
    }
    // The walk is held up: a share that lags behind it may still go on.
    const int most = std::min({me.group, groupCount_ - 1, limit - 1});
    for (std::size_t i = 0; i < me.own.size(); ++i) {
        const std::uint32_t share = me.own[i];
        const std::uint64_t word = shares_[share].load();
        const int next = ShareWord::Next(word);
        if (ShareWord::Owner(word) != w || next > most || !Ready(next)) continue;
        int claimed = 0;
        if (!Claim(w, share, claimed)) continue;
        SearchShare(w, share, claimed, counts);
        return true;
    }
    return false;
}

// Takes over the share that holds thread w up the most: one still at the
// group whose place w's walk needs next, the slowest first; once w's walk
// is over, or while the threads run on to a boundary, any that lags. False
// when there is none (or it is being searched).
bool SearchRun::TakeOver(int w) {
    if (threads_ == 1) return false;
    Walker& me = walkers_[w];
    const int limit = limit_.load();
    const int most = limit != kNoLimit ? limit - 1 : me.group >= groupCount_ ? groupCount_ - 1 : me.group - ring_;
    if (most < 0) return false;
    std::size_t best = shareCount_;
    std::uint64_t bestWord = 0;
    for (std::size_t s = 0; s < shareCount_; ++s) {
        const std::uint64_t word = shares_[s].load(std::memory_order_relaxed);
        if (ShareWord::Busy(word) || ShareWord::Owner(word) == w) continue;
        const int next = ShareWord::Next(word);
        // Among equals, the last: its owner meets it last.
        if (next <= most && (best == shareCount_ || next <= ShareWord::Next(bestWord))) {
            best = s;
            bestWord = word;
        }
    }
    if (best == shareCount_ || !Ready(ShareWord::Next(bestWord))) return false;
    if (!shares_[best].compare_exchange_strong(bestWord, ShareWord::Make(ShareWord::Next(bestWord), w)))
        return true;  // it moved on meanwhile: look again
    me.own.push_back(static_cast<std::uint32_t>(best));
    return true;
}

void SearchRun::Work(Crew& crew, int w) {
    const RowPlan::Walker walk = ground_.plan.walker();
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
    // The ring's first groups are opened by the threads, each some of them.
    for (int g = w; g < std::min(ring_, groupCount_); g += threads_) OpenGroup(g);
    // Shrinking first, so that the ring stays ahead of the searches.
    while (crew.MayGoOn()) {
        const std::uint32_t seen = crew.Epoch();
        if (ShrinkOne(walk, positions) || SearchOwn(w, counts) || TakeOver(w)) continue;
        if (groupsDone_.load() == groupCount_) return;
        if (!crew.Wait(seen)) return;
    }
}

// With every thread held: the boundary is the group after the furthest any
// share has searched; true when every share is at it.
bool SearchRun::Settle() {
    int furthest = 0;
    for (std::size_t s = 0; s < shareCount_; ++s) furthest = std::max(furthest, ShareWord::Next(shares_[s].load()));
    limit_.store(furthest);
    return AtLimit();
}

bool SearchRun::AtLimit() const {
    const int limit = limit_.load();
    for (std::size_t s = 0; s < shareCount_; ++s)
        if (ShareWord::Next(shares_[s].load()) != limit) return false;
    return true;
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
    crew_ = &crew;
    EncoderStageTimes* times = control_.stageTimes;
    if (times) crew.TimeWaits();
    // A pause or a copy of the maps is answered where every share has
    // searched the same groups: the reference's state after that group.
    Crew::Halt halt;
    halt.settle = [this] { return Settle(); };
    halt.settled = [this] { return AtLimit(); };
    halt.lift = [this] { limit_.store(kNoLimit); };
    halt.wanted = [this] { return control_.snapshot && control_.snapshot->wanted(); };
    halt.offer = [this] { control_.snapshot->Offer(ground_.in.maps, ground_.ranges.size()); };
    const auto searchStart = std::chrono::steady_clock::now();
    result.finished = crew.Run(
        control_, [this, &crew](int w) { Work(crew, w); },
        [this, &crew, callerCpuStart, earlierCpu] { Publish(crew, callerCpuStart, earlierCpu); }, &halt);
    crew_ = nullptr;
    result.workerCpuMicroseconds = crew.CpuMicroseconds();
    // The threads may end between two of the caller's looks at the state: a
    // stop or pause asked for meanwhile is answered here, as the search's
    // last poll, before the final measurement.
    if (result.finished && encoder::PollStopRequested(control_)) result.finished = false;
    if (times) {
        times->prepareMicroseconds += MicrosecondsBetween(prepareStart, searchStart);
        times->searchMicroseconds += MicrosecondsBetween(searchStart, std::chrono::steady_clock::now());
        times->threadMicroseconds += crew.WorkerMicroseconds();
        times->waitMicroseconds += crew.WaitMicroseconds();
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
