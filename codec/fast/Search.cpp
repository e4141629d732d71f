#include "codec/fast/Search.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <mutex>
#include <thread>

#include "codec/BlockGrid.h"
#include "codec/BlockOps.h"
#include "codec/EncoderControl.h"
#include "codec/SearchSnapshot.h"
#include "codec/dsp/Chunk.h"
#include "codec/dsp/Kernels.h"
#include "codec/dsp/TurnSpectrum.h"
#include "codec/fast/Crew.h"
#include "platform/CpuTime.h"
#include "platform/Cpus.h"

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
    // For the bounds (see SearchBlockPruned): the least error of any map
    // with scale 0, and the norm of the block less its mean.
    std::int64_t flatError;
    double norm;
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

// Bits set in each byte, for the counts of the stages.
struct BitsSet {
    std::uint8_t of[256];
    constexpr BitsSet() : of() {
        for (int b = 0; b < 256; ++b) of[b] = static_cast<std::uint8_t>((b & 1) + of[b >> 1]);
    }
    constexpr std::uint8_t operator[](unsigned b) const { return of[b]; }
};
constexpr BitsSet kBitsSet;
inline unsigned BitsSet16(std::uint32_t b) { return kBitsSet[b & 0xff] + kBitsSet[b >> 8 & 0xff]; }

// One domain position of the unit in progress.
struct DomainBlock {
    alignas(64) std::uint8_t pixels[64];
    std::int32_t sum;
    std::int32_t sumSq;
    std::int64_t spread;  // 64 * sum d^2 - (sum d)^2; 0 for a flat block
    Position at;
};

// Sixteen domain blocks of a class list, in search order, as the bounds
// meet them: their spectra interleaved (dsp/Chunk.h), what the screen needs
// of them, and their norms (less their means) for bound 3.
struct Chunk {
    alignas(64) std::int16_t spectra[dsp::kChunkValues];
    dsp::ChunkScreen screen;
    double norm[dsp::kChunk];
    std::int64_t spread[dsp::kChunk];
    std::uint32_t place[dsp::kChunk];
    int count;
    double mostSpread;  // of its blocks (see bound 2)
    double leastNorm;   // of its blocks that are not flat, or infinity (see bound 3)
};

// The turned copies (or spectra) of all range blocks are kept while they
// take no more than this; beyond it they are made again for every group.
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
// the meetings would otherwise cost more than they are worth. The group's
// chunks (about 150 KB) then stay in each core's own cache.
constexpr int kGroupPositions = 1024;
// Blocks shrunk at a time: a group's shrinking is shared by all threads
// even when it holds only a unit or two.
constexpr int kPiece = 128;
// Range blocks taken at a time: few, so that the threads reach the end of a
// group close together. A block's maps are written a few times per group at
// most, so blocks of two threads sharing a cache line cost next to nothing.
constexpr std::size_t kBlockShare = 4;

class SearchRun {
public:
    SearchRun(EncoderControl& control, const SearchInputs& in, const RowPlan& plan)
        : control_(control),
          in_(in),
          plan_(plan),
          dot8_(dsp::ActiveKernels().dot8),
          chunkTurns_(dsp::ActiveKernels().chunkTurns),
          steepest_((std::round(1.0 / in.u) + 0.5) * in.u * (1.0 + 1e-9)),
          dense_(control.denseSearch) {}

    SearchResult Run(std::uint64_t callerCpuStart, std::uint64_t earlierCpu);

private:
    void Prepare(int threadCount);
    void PrepareBounds();
    void Work(Crew& crew, int w);
    void TurnRangeBlock(std::size_t k, std::uint8_t* variants) const;
    void ShrinkPiece(int r, const std::vector<Position>& positions, std::size_t from, std::size_t to);
    void SetUpChunks(int first, int last);
    void NoteChunkFigures();
    void ListByClass(int first, int last);
    void SearchBlock(std::size_t k, const std::uint8_t* turns, const std::vector<std::uint32_t>& list);
    void RangeSpectrum(std::size_t k, std::int16_t* spectrum) const;
    void SearchBlockPruned(std::size_t k, const std::int16_t* spectrum, const std::vector<Chunk>& chunks,
                           SearchStageCounts& counts);
    void Take(std::size_t k, std::uint32_t& best, const encoder::Candidate& c, const DomainBlock& d, int l);
    void Publish(const Crew& crew, std::uint64_t callerCpuStart, std::uint64_t earlierCpu);

    EncoderControl& control_;
    const SearchInputs& in_;
    const RowPlan& plan_;
    dsp::Dot8Fn dot8_;
    dsp::ChunkTurnsFn chunkTurns_;
    // |sigma| from which a candidate's scale is out of reach, with a margin
    // for the rounding of sigma / u.
    double steepest_;
    bool dense_;
    std::vector<RangeBlock> ranges_;
    std::vector<std::int16_t> rangeSpectra_;  // 64 a block, or empty
    std::vector<std::uint8_t> turns_;         // 512 bytes a block, or empty
    int groupUnits_ = 1;
    int groupCount_ = 0;
    // The group in progress: its domain blocks, unit by unit in slots of
    // plan_.unitSize, and the places of each class's blocks in search order.
    std::vector<DomainBlock> domains_;
    std::vector<int> unitFill_;
    std::vector<std::uint32_t> byClass_[3];  // for the dense search
    std::vector<Chunk> chunks_[3];           // for the pruned search
    // The blocks of each class in every unit, for their places in the chunks.
    std::vector<std::array<int, 3>> unitClasses_;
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
        ranges_[k] = {sum,
                      in_.stats->sumSq[k],
                      64 * static_cast<std::int64_t>(in_.stats->sumSq[k]) - static_cast<std::int64_t>(sum) * sum,
                      in_.rangeClass ? in_.rangeClass[k] : 0,
                      in_.picture + static_cast<std::size_t>(y) * in_.W + x,
                      0,
                      0.0};
    }
    if (dense_) {
        if (K * 512 <= kTurnCacheLimit) turns_.resize(K * 512);
    } else {
        PrepareBounds();
        if (K * 128 <= kTurnCacheLimit) rangeSpectra_.resize(K * dsp::kSpectrum);
    }
    const int unitSize = std::max(1, plan_.unitSize);
    groupUnits_ = std::max(1, kGroupPositions / unitSize);
    groupCount_ = (plan_.rowCount + groupUnits_ - 1) / groupUnits_;
    domains_.resize(static_cast<std::size_t>(groupUnits_) * unitSize);
    unitFill_.assign(static_cast<std::size_t>(groupUnits_), 0);
    if (!dense_) {
        // Each unit's blocks by class, for the chunks' lists.
        const RowPlan::Walker walk = plan_.walker();
        std::vector<Position> positions;
        unitClasses_.assign(static_cast<std::size_t>(plan_.rowCount), {0, 0, 0});
        for (int r = 0; r < plan_.rowCount; ++r) {
            walk(r, positions);
            for (const Position& at : positions) ++unitClasses_[r][at.cls];
        }
        SetUpChunks(0, std::min(groupUnits_, plan_.rowCount));
    }
}

// What the bounds need of every range block: its norm less its mean, and
// the least error a map of scale 0 can have, min over o of sum (o t - r)^2;
// the offset step t is 1 or 2, so that is an integer met at the o next to
// mean r / t on either side.
void SearchRun::PrepareBounds() {
    const std::size_t K = ranges_.size();
    const int t = static_cast<int>(in_.t);
    for (std::size_t k = 0; k < K; ++k) {
        RangeBlock& range = ranges_[k];
        range.norm = std::sqrt(static_cast<double>(range.spread)) / 8.0;
        const std::int64_t below = range.sum / (64 * t);
        std::int64_t least = -1;
        for (const std::int64_t o : {below, below + 1}) {
            const std::int64_t O = o * t;
            const std::int64_t error = 64 * O * O - 2 * O * range.sum + range.sumSq;
            if (least < 0 || error < least) least = error;
        }
        range.flatError = least;
    }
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

// The weighed spectrum of range block k: dotted with a domain block's it
// gives the products with all eight turns of the domain block at once.
void SearchRun::RangeSpectrum(std::size_t k, std::int16_t* spectrum) const {
    std::uint8_t block[64];
    const std::uint8_t* top = ranges_[k].topLeft;
    for (int r = 0; r < 8; ++r)
        std::copy(top + static_cast<std::size_t>(r) * in_.W, top + r * in_.W + 8, block + 8 * r);
    dsp::ToRangeSpectrum(block, spectrum);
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
            Take(k, best, c, d, l);
            slack = range.spread - 64 * (static_cast<std::int64_t>(best) + 1);
            threshold = d.spread > 0 && slack >= 0 ? d.spread * slack : -1;
        }
    }
}

void SearchRun::Take(std::size_t k, std::uint32_t& best, const encoder::Candidate& c, const DomainBlock& d, int l) {
    const Maps& maps = in_.maps;
    best = encoder::StoredError(c.error);
    maps.bestError[k] = best;
    maps.domainX[k] = d.at.x;
    maps.domainY[k] = d.at.y;
    maps.scales[k] = static_cast<std::int8_t>(c.s);
    maps.offsets[k] = static_cast<std::uint8_t>(c.o);
    maps.isometries[k] = static_cast<std::uint8_t>(l);
}

// The pruned search of range block k over its class's domain blocks, in
// search order, sixteen at a time. The dot products of the range block with
// a domain block in all eight turns come from one set of 96 products of
// their spectra (dsp/TurnSpectrum.h), exactly. A candidate is passed over
// only when a bound shows that the reference would not take it either: its
// error E, as computed, would not be below the stored best error b. E is
// computed from the sums in double precision and lies within 1e-8 of the
// true error of its (S, O) (a dozen roundings of values below 2^25), so it
// is enough that the true error is at least b + 4e-6, or that the candidate
// is not admissible. The bounds:
//
// 1. Least squares. Whatever S and O, E >= (spread_r spread_d - C^2) /
//    (64 spread_d) with C = 64 dot - sum r sum d. That is at least b + 4e-6
//    when C^2 <= Q = spread_d (spread_r - 64 b) - floor(spread_d / 4096) - 1,
//    an exact integer test, made last. Before it, the SIMD screen passes
//    over a domain block when every turn has |C| <= floor(rootX (1 - 1e-5)
//    sqrt(spread_d)) in single precision, rootX = sqrt(X - 0.0165) and X =
//    spread_r - 64 b: the three roundings there are below 2e-7 of the value,
//    so then C^2 < spread_d (X - 0.0165), which is below Q (spread_d >= 63
//    for a block that is not flat). The blocks it lets through meet the
//    exact tests in all eight turns.
//
// 2. Scale. |S| > 1 is never taken, and |sigma| = |C| / spread_d >= (K +
//    1/2) u (K = 1/u) rounds to such a scale; so a turn whose |C| is surely
//    that large is passed over too: in the SIMD screen (with 0.01 in hand),
//    and exactly before the fit. Both bounds together need steepest^2
//    spread_d^2 > C^2 > spread_d X - spread_d / 4096 - 1, so a domain block
//    that is not flat and has steepest^2 spread_d <= X - 0.02 can never be
//    taken (spread_d >= 63): a chunk of such blocks is passed over whole.
//
// 3. Quantisation. Nearly flat blocks end with an error that is mostly the
//    rounding of the offset, where (when their own variance is below b) no
//    bound of the first kind can pass over anything. A map of scale 0 has
//    the error sum (O - r)^2, exactly, an integer no smaller than flatError;
//    a map of scale index s != 0 has |S| >= u and an error of at least
//    (|S| |d~| - |r~|)^2, whatever O (d~, r~: the blocks less their means).
//    So while b <= flatError, a domain block with u |d~| >= |r~| +
//    sqrt(b + 1e-6) + 1e-6 is passed over in all eight turns, as is a flat
//    one; and a chunk of such blocks, whole.
//
// 4. Flat blocks. For a flat range block C is exactly 0, so every map has
//    scale 0 and an exact integer error of at least flatError; once
//    b <= flatError nothing can replace it (in particular no error that
//    rounds below 0 once b is 0) and the block leaves the search. A flat
//    domain block gives scale 0 as well, so it is passed over while
//    b <= flatError.
//
// The limits of a chunk are made with b as it stood at its start (a larger
// b only passes over less); the exact tests use b as it stands. Since only
// candidates the reference would not take at that moment are passed over,
// the stored maps and bestError are the reference's after every group, and
// a pause or stop leaves a block either as the reference leaves it before
// the group or as it leaves it after: a checkpoint resumes to the same file.
void SearchRun::SearchBlockPruned(std::size_t k, const std::int16_t* spectrum, const std::vector<Chunk>& chunks,
                                  SearchStageCounts& counts) {
    const RangeBlock& range = ranges_[k];
    std::uint32_t best = in_.maps.bestError[k];
    if (range.spread == 0 && best <= range.flatError) return;
    if (chunks.empty()) return;
    alignas(64) std::int16_t made[dsp::kSpectrum];
    if (!spectrum) {
        RangeSpectrum(k, made);
        spectrum = made;
    }
    dsp::PreparedRange prepared;
    dsp::PrepareRange(spectrum, prepared);
    alignas(64) std::int32_t products[8 * dsp::kChunk];  // C of every turn and place
    // What the bounds use of b; made again whenever b falls.
    std::int64_t X = 0;
    float rootLimit = -1.0f;   // < 0: no bound of the first kind
    double spreadLimit = 0.0;  // see bound 2
    bool quantised = false;    // b <= flatError
    double normLimit = 0.0;    // of |d~|, see bound 3
    const auto derive = [&] {
        // Below 0 no bound of the first kind holds; -1 keeps Q clear of overflow.
        X = std::max<std::int64_t>(-1, range.spread - 64 * static_cast<std::int64_t>(best));
        rootLimit = X >= 1 ? static_cast<float>(std::sqrt(static_cast<double>(X) - 0.0165) * (1.0 - 1e-5)) : -1.0f;
        spreadLimit = (static_cast<double>(X) - 0.02) / (steepest_ * steepest_);
        quantised = static_cast<std::int64_t>(best) <= range.flatError;
        const double closest = std::sqrt(static_cast<double>(best) + 1e-6) + 1e-6;
        normLimit = (range.norm + closest) / in_.u * (1.0 + 1e-12);
    };
    derive();
    for (const Chunk& chunk : chunks) {
        const int n = chunk.count;
        counts.pairs += static_cast<std::uint64_t>(n);
        // Bound 2 for the whole chunk: with no flat block in it and every
        // spread below spreadLimit, no turn of any can be taken.
        if (chunk.mostSpread < spreadLimit && chunk.screen.flat == 0) continue;
        std::uint32_t alive = (1u << n) - 1;
        if (quantised) {
            // Bounds 3 and 4, for the whole chunk; block by block only where
            // the screen, with no bound of the first kind, would let all
            // through.
            if (chunk.leastNorm >= normLimit) continue;
            if (rootLimit < 0.0f) {
                for (int p = 0; p < n; ++p)
                    if (chunk.spread[p] == 0 || chunk.norm[p] >= normLimit) alive &= ~(1u << p);
                if (alive == 0) continue;
            }
        }
        counts.afterNorms += 8u * BitsSet16(alive);
        std::uint32_t places =
            chunkTurns_(prepared, range.sum, rootLimit, chunk.spectra, chunk.screen, products) & alive;
        // The places left, in search order, each in every turn: the screen
        // passed over none of the candidates the exact tests keep.
        while (places != 0) {
            const int p = std::countr_zero(places);
            places &= places - 1;
            counts.afterLimits += 8;
            const DomainBlock& d = domains_[chunk.place[p]];
            const std::int32_t base = range.sum * d.sum;
            for (int l = 0; l < 8; ++l) {
                // The exact test of bound 1, with b as it stands now.
                const std::int64_t C = products[dsp::kChunk * l + p];
                const std::int32_t dot64 = products[dsp::kChunk * l + p] + base;
                if (d.spread > 0 && C * C <= d.spread * X - (d.spread >> 12) - 1) continue;
                // A scale of more than 1 is never taken: |sigma / u| >= K + 1/2
                // rounds to |s| >= K + 1, so |S| > 1 (K = 1/u, 15 or 31).
                if (d.spread > 0 && std::abs(static_cast<double>(C)) >= steepest_ * static_cast<double>(d.spread))
                    continue;
                ++counts.fitted;
                const encoder::Candidate c =
                    encoder::FitCandidate(dot64 / 64, range.sum, range.sumSq, d.sum, d.sumSq, in_.u, in_.t);
                if (!encoder::Accepts(c, best)) continue;
                Take(k, best, c, d, l);
                derive();
            }
        }
        if (range.spread == 0 && best <= range.flatError) return;
    }
}

// Shrinks and sums the domain blocks from..to-1 of unit r into its slot of
// the group and, for the pruned search, into their places in their class's
// chunks: a block's place in its class list is the number of blocks of its
// class before it in the group, from the counts of the units before r and
// of the blocks before it in r.
void SearchRun::ShrinkPiece(int r, const std::vector<Position>& positions, std::size_t from, std::size_t to) {
    const int slot = r % groupUnits_;
    const std::uint32_t slotBase = static_cast<std::uint32_t>(slot) * static_cast<std::uint32_t>(plan_.unitSize);
    DomainBlock* out = domains_.data() + slotBase;
    std::size_t before[3] = {0, 0, 0};
    if (!dense_) {
        for (int u = r - slot; u < r; ++u)
            for (int c = 0; c < 3; ++c) before[c] += unitClasses_[u][c];
        for (std::size_t p = 0; p < from; ++p) ++before[positions[p].cls];
    }
    for (std::size_t p = from; p < to; ++p) {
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
        if (dense_) continue;
        // The pruned search meets the block's spectrum (dsp/TurnSpectrum.h)
        // only in its chunk.
        std::int16_t spectrum[dsp::kSpectrum];
        dsp::ToDomainSpectrum(d.pixels, spectrum);
        const double spread = static_cast<double>(d.spread);
        const double root = std::sqrt(spread);
        const std::size_t index = before[d.at.cls]++;
        Chunk& chunk = chunks_[d.at.cls][index / dsp::kChunk];
        const int q = static_cast<int>(index % dsp::kChunk);
        dsp::PlaceInChunk(spectrum, q, chunk.spectra);
        dsp::ChunkScreen& screen = chunk.screen;
        screen.sum[q] = sum;
        screen.root[q] = static_cast<float>(root);
        // |C| from which the scale is out of reach (bound 2), with 0.01 in
        // hand for the rounding.
        screen.high[q] = d.spread > 0 ? static_cast<std::int32_t>(steepest_ * spread + 0.01) + 1 : INT32_MAX;
        // Two threads may fill places of one chunk.
        if (d.spread == 0) std::atomic_ref<std::uint32_t>(screen.flat).fetch_or(1u << q, std::memory_order_relaxed);
        chunk.norm[q] = root / 8.0;
        chunk.spread[q] = d.spread;
        chunk.place[q] = slotBase + static_cast<std::uint32_t>(p);
    }
}

// The chunks of units first..last-1, before they are filled: as many as
// their class lists need, the last one's empty places cleared.
void SearchRun::SetUpChunks(int first, int last) {
    for (int c = 0; c < 3; ++c) {
        std::size_t total = 0;
        for (int r = first; r < last; ++r) total += unitClasses_[r][c];
        std::vector<Chunk>& chunks = chunks_[c];
        chunks.resize((total + dsp::kChunk - 1) / dsp::kChunk);
        for (std::size_t i = 0; i < chunks.size(); ++i) {
            Chunk& chunk = chunks[i];
            chunk.count = static_cast<int>(std::min<std::size_t>(dsp::kChunk, total - i * dsp::kChunk));
            chunk.screen.flat = 0;
            if (chunk.count == dsp::kChunk) continue;
            std::fill(chunk.spectra, chunk.spectra + dsp::kChunkValues, std::int16_t{0});
            for (int p = chunk.count; p < dsp::kChunk; ++p) {
                chunk.screen.sum[p] = 0;
                chunk.screen.root[p] = 0.0f;
                chunk.screen.high[p] = 0;
                chunk.norm[p] = 0.0;
                chunk.spread[p] = 0;
                chunk.place[p] = 0;
            }
        }
    }
}

void SearchRun::NoteChunkFigures() {
    for (auto& chunks : chunks_)
        for (Chunk& chunk : chunks) {
            chunk.mostSpread = static_cast<double>(*std::max_element(chunk.spread, chunk.spread + chunk.count));
            chunk.leastNorm = std::numeric_limits<double>::infinity();
            for (int p = 0; p < chunk.count; ++p)
                if (chunk.spread[p] > 0) chunk.leastNorm = std::min(chunk.leastNorm, chunk.norm[p]);
        }
}

// The dense search's lists: the group's blocks of each class, in search
// order (without classes, all are 0).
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
    if (!turns_.empty() || !rangeSpectra_.empty()) {
        for (;;) {
            const std::size_t first = nextTurn_.fetch_add(kBlockShare);
            if (first >= K) break;
            for (std::size_t k = first; k < std::min(K, first + kBlockShare); ++k) {
                if (dense_)
                    TurnRangeBlock(k, turns_.data() + 512 * k);
                else
                    RangeSpectrum(k, rangeSpectra_.data() + dsp::kSpectrum * k);
            }
        }
    }
    const RowPlan::Walker walk = plan_.walker();
    std::vector<Position> positions;
    const int piecesPerUnit = std::max(1, (plan_.unitSize + kPiece - 1) / kPiece);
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
    for (int g = 0; g < groupCount_; ++g) {
        const int first = g * groupUnits_;
        const int last = std::min(first + groupUnits_, plan_.rowCount);
        // Pieces of units, then range blocks, are taken from the counts in
        // turn; the meetings between keep every block's candidates in search
        // order.
        const int pieces = (last - first) * piecesPerUnit;
        for (;;) {
            if (!crew.MayGoOn()) return;
            const int piece = nextPiece_.fetch_add(1);
            if (piece >= pieces) break;
            const int r = first + piece / piecesPerUnit;
            const std::size_t from = static_cast<std::size_t>(piece % piecesPerUnit) * kPiece;
            walk(r, positions);
            // The unit's first piece, one thread, notes how full it is.
            if (from == 0) unitFill_[r % groupUnits_] = static_cast<int>(positions.size());
            if (from < positions.size()) ShrinkPiece(r, positions, from, std::min(positions.size(), from + kPiece));
        }
        if (!crew.Meet([&] {
                if (dense_)
                    ListByClass(first, last);
                else
                    NoteChunkFigures();
                DealShares();
            }))
            return;
        std::size_t share = 0;
        while (TakeShare(w, share)) {
            for (std::size_t k = share * kBlockShare; k < std::min(K, (share + 1) * kBlockShare); ++k) {
                if (!crew.MayGoOn()) return;
                if (dense_)
                    SearchBlock(k, turns_.empty() ? nullptr : turns_.data() + 512 * k, byClass_[ranges_[k].cls]);
                else
                    SearchBlockPruned(k, rangeSpectra_.empty() ? nullptr : rangeSpectra_.data() + dsp::kSpectrum * k,
                                      chunks_[ranges_[k].cls], counts);
            }
        }
        if (!crew.Meet([&] {
                unitsDone_.store(last);
                nextPiece_.store(0);
                if (!dense_ && g + 1 < groupCount_) SetUpChunks(last, std::min(last + groupUnits_, plan_.rowCount));
                // Every thread waits here: the maps hold still for a copy.
                if (control_.snapshot && control_.snapshot->wanted())
                    control_.snapshot->Offer(in_.maps, ranges_.size());
            }))
            return;
        crew.NoteCpu(w);
    }
}

void SearchRun::Publish(const Crew& crew, std::uint64_t callerCpuStart, std::uint64_t earlierCpu) {
    const int done = unitsDone_.load();
    // Every unit before done is finished for every block: done is the one in
    // progress, as far as a resumed run is concerned.
    control_.currentRow.store(plan_.currentRow(std::min(done, plan_.rowCount - 1)));
    if (done > 0) control_.progress.store(plan_.progressAfter(done - 1));
    control_.userCpuMicroseconds.store(platform::ThreadUserCpuMicroseconds() - callerCpuStart + earlierCpu +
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
        control_.currentRow.store(plan_.currentRow(plan_.rowCount - 1));
        control_.progress.store(plan_.progressAfter(plan_.rowCount - 1));
        result.finished = true;
        return result;
    }
    const std::size_t K = BlockGrid(in_.W, in_.H).count();
    const int threadCount =
        static_cast<int>(std::max<std::size_t>(1, std::min<std::size_t>(SearchThreads(control_), K)));
    Prepare(threadCount);

    Crew crew(threadCount);
    result.finished = crew.Run(
        control_, [this, &crew](int w) { Work(crew, w); },
        [this, &crew, callerCpuStart, earlierCpu] { Publish(crew, callerCpuStart, earlierCpu); });
    result.workerCpuMicroseconds = crew.CpuMicroseconds();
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

int SearchThreads(const EncoderControl& control) {
    return control.threads > 0 ? control.threads : platform::UsableCpuCount();
}

SearchResult RunSearch(EncoderControl& control, const SearchInputs& in, const RowPlan& plan,
                       std::uint64_t callerCpuStart, std::uint64_t earlierCpu) {
    SearchRun run(control, in, plan);
    return run.Run(callerCpuStart, earlierCpu);
}

}  // namespace fast
