#include "codec/fast/PrunedSearch.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <climits>
#include <cmath>
#include <limits>

#include "codec/dsp/TurnSpectrum.h"

namespace fast {
namespace {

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

}  // namespace

PrunedSearch::PrunedSearch(const SearchGround& ground)
    : SearchStep(ground),
      chunkTurns_(dsp::ActiveKernels().chunkTurns),
      chunkTurnsTwo_(dsp::ActiveKernels().chunkTurnsTwo),
      steepest_((std::round(1.0 / in_.u) + 0.5) * in_.u * (1.0 + 1e-9)) {
    const std::size_t K = ranges_.size();
    PrepareBounds();
    if (K * 128 <= kTurnCacheLimit) rangeSpectra_.resize(K * dsp::kSpectrum);
    // Each unit's blocks by class, for the chunks' lists.
    const RowPlan::Walker walk = plan_.walker();
    std::vector<Position> positions;
    unitClasses_.assign(static_cast<std::size_t>(plan_.rowCount), {0, 0, 0});
    for (int r = 0; r < plan_.rowCount; ++r) {
        walk(r, positions);
        for (const Position& at : positions) ++unitClasses_[r][at.cls];
    }
    SetUpChunks(0, std::min(groupUnits_, plan_.rowCount));
    if (groupUnits_ < plan_.rowCount) SetUpChunks(groupUnits_, std::min(2 * groupUnits_, plan_.rowCount));
}

// What the bounds need of every range block: its norm less its mean, and
// the least error a map of scale 0 can have, min over o of sum (o t - r)^2;
// the offset step t is 1 or 2, so that is an integer met at the o next to
// mean r / t on either side.
void PrunedSearch::PrepareBounds() {
    const std::size_t K = ranges_.size();
    const int t = static_cast<int>(in_.t);
    bounds_.resize(K);
    for (std::size_t k = 0; k < K; ++k) {
        const RangeBlock& range = ranges_[k];
        bounds_[k].norm = std::sqrt(static_cast<double>(range.spread)) / 8.0;
        const std::int64_t below = range.sum / (64 * t);
        std::int64_t least = -1;
        for (const std::int64_t o : {below, below + 1}) {
            const std::int64_t O = o * t;
            const std::int64_t error = 64 * O * O - 2 * O * range.sum + range.sumSq;
            if (least < 0 || error < least) least = error;
        }
        bounds_[k].flatError = least;
    }
}

// The weighed spectrum of range block k: dotted with a domain block's it
// gives the products with all eight turns of the domain block at once.
void PrunedSearch::RangeSpectrum(std::size_t k, std::int16_t* spectrum) const {
    std::uint8_t block[64];
    const std::uint8_t* top = ranges_[k].topLeft;
    for (int r = 0; r < 8; ++r)
        std::copy(top + static_cast<std::size_t>(r) * in_.W, top + r * in_.W + 8, block + 8 * r);
    dsp::ToRangeSpectrum(block, spectrum);
}

// Blocks first..end-1 over group g: two of a class at a time, which share
// the loads of each chunk, and the one left of a class alone.
void PrunedSearch::SearchBlocks(std::size_t first, std::size_t end, int g, SearchStageCounts& counts) {
    std::size_t waiting[3] = {SIZE_MAX, SIZE_MAX, SIZE_MAX};
    for (std::size_t k = first; k < end; ++k) {
        const int cls = ranges_[k].cls;
        if (waiting[cls] == SIZE_MAX) {
            waiting[cls] = k;
            continue;
        }
        Walk a, b;
        const bool one = Begin(waiting[cls], a), two = Begin(k, b);
        waiting[cls] = SIZE_MAX;
        if (one && two)
            SearchTwo(a, b, chunks_[g % 2][cls], counts);
        else if (one || two)
            SearchOne(one ? a : b, chunks_[g % 2][cls], 0, counts);
    }
    for (int cls = 0; cls < 3; ++cls) {
        Walk a;
        if (waiting[cls] != SIZE_MAX && Begin(waiting[cls], a)) SearchOne(a, chunks_[g % 2][cls], 0, counts);
    }
}

// The pruned search of a range block over its class's domain blocks, in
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
// Makes ready the search of range block k; false when it has nothing left to
// find (a flat block at its least error).
bool PrunedSearch::Begin(std::size_t k, Walk& walk) const {
    walk.k = k;
    walk.range = &ranges_[k];
    walk.bounds = &bounds_[k];
    walk.best = in_.maps.bestError[k];
    if (walk.Finished()) return false;
    if (rangeSpectra_.empty()) {
        RangeSpectrum(k, walk.made);
        walk.spectrum = walk.made;
    } else {
        walk.spectrum = rangeSpectra_.data() + dsp::kSpectrum * k;
    }
    Derive(walk);
    return true;
}

// What the bounds use of b; made again whenever b falls.
void PrunedSearch::Derive(Walk& walk) const {
    const std::int64_t best = walk.best;
    // Below 0 no bound of the first kind holds; -1 keeps Q clear of overflow.
    walk.X = std::max<std::int64_t>(-1, walk.range->spread - 64 * best);
    walk.rootLimit =
        walk.X >= 1 ? static_cast<float>(std::sqrt(static_cast<double>(walk.X) - 0.0165) * (1.0 - 1e-5)) : -1.0f;
    walk.spreadLimit = (static_cast<double>(walk.X) - 0.02) / (steepest_ * steepest_);
    walk.quantised = best <= walk.bounds->flatError;
    const double closest = std::sqrt(static_cast<double>(best) + 1e-6) + 1e-6;
    walk.normLimit = (walk.bounds->norm + closest) / in_.u * (1.0 + 1e-12);
}

// The bounds on a whole chunk, before the screen: false when the chunk is
// passed over; else alive holds the places the screen is to meet.
__attribute__((always_inline)) inline bool PrunedSearch::Meets(const Walk& walk, const Chunk& chunk,
                                                               std::uint32_t& alive, SearchStageCounts& counts) const {
    const int n = chunk.count;
    counts.pairs += static_cast<std::uint64_t>(n);
    // Bound 2 for the whole chunk: with no flat block in it and every
    // spread below spreadLimit, no turn of any can be taken.
    if (chunk.mostSpread < walk.spreadLimit && chunk.screen.flat == 0) return false;
    alive = (1u << n) - 1;
    if (walk.quantised) {
        // Bounds 3 and 4, for the whole chunk; block by block only where
        // the screen, with no bound of the first kind, would let all
        // through.
        if (chunk.leastNorm >= walk.normLimit) return false;
        if (walk.rootLimit < 0.0f) {
            for (int p = 0; p < n; ++p)
                if (chunk.spread[p] == 0 || chunk.norm[p] >= walk.normLimit) alive &= ~(1u << p);
            if (alive == 0) return false;
        }
    }
    counts.afterNorms += 8u * BitsSet16(alive);
    return true;
}

// floor(sqrt(q)) for 0 <= q < 2^53 (every such q is a double, and the
// root is put right where it rounded up); -1 for q < 0.
static std::int64_t FloorRoot(std::int64_t q) {
    if (q < 0) return -1;
    auto root = static_cast<std::int64_t>(std::sqrt(static_cast<double>(q)));
    while (root * root > q) --root;
    while ((root + 1) * (root + 1) <= q) ++root;
    return root;
}

// The exact tests on the places the screen let through, in search order,
// each in every turn: the screen passed over none of the candidates they
// keep. A place's figures come from its chunk (a domain block is read only
// for a map taken).
//
// Before a fit, a candidate whose offset is surely out of reach is passed
// over: it is not admissible, so the reference would not take it either.
// FitCandidate's offset is O = t RoundHalfAway(v), v = ((rangeSum - sigma
// sumD) / 64) / t with sigma = C / spread_d, and v lies within 1e-12 of the
// exact N / den, N = rangeSum spread_d - C sumD, den = 64 t spread_d
// (|sigma| < steepest < 1.04 here, every sum below 2^15). O < 0 when v <=
// -1/2 and O > 255 when v >= H + 1/2, H = floor(255 / t); both are taken
// as sure only with den / 2^19 + 1 in hand on 2N. Most fits fail there (the
// offset a scale near 1 asks for is out of 0..255), and the test is a few
// integer products against a fit's three divisions. With an offset step
// that is not a whole number, no candidate is passed over this way.
void PrunedSearch::Fit(Walk& walk, const Chunk& chunk, std::uint32_t places, SearchStageCounts& counts) const {
    const RangeBlock& range = *walk.range;
    const double t = in_.t;
    const bool wholeStep = t >= 1.0 && t <= 255.0 && t == std::floor(t);
    const std::int64_t step = wholeStep ? static_cast<std::int64_t>(t) : 1;
    const std::int64_t top = 2 * (255 / step) + 1;  // 2H + 1
    while (places != 0) {
        const int p = std::countr_zero(places);
        places &= places - 1;
        counts.afterLimits += 8;
        const std::int64_t spread = chunk.spread[p];
        const std::int32_t sum = chunk.screen.sum[p];
        const std::int32_t base = range.sum * sum;
        // The turns from `from` on that the exact tests leave, with b as it
        // stands: all eight tested at once, without a branch each, and again
        // for the turns after one whose fit is taken. Bound 1, C^2 > Q, is
        // |C| > floor(sqrt(Q)); and a scale of more than 1 is never taken:
        // |sigma / u| >= K + 1/2 rounds to |s| >= K + 1, so |S| > 1 (K = 1/u,
        // 15 or 31), which is |C| >= steep, or |C| >= ceil(steep).
        const auto left = [&](int from) {
            if (spread == 0) return 0xffu & (0xffu << from);
            const std::int64_t below = FloorRoot(spread * walk.X - (spread >> 12) - 1);
            const double steep = steepest_ * static_cast<double>(spread);
            auto above = static_cast<std::int64_t>(steep);
            if (static_cast<double>(above) < steep) ++above;
            std::uint32_t turns = 0;
            for (int l = from; l < 8; ++l) {
                const std::int64_t C = walk.products[dsp::kChunk * l + p];
                const std::int64_t magnitude = C < 0 ? -C : C;
                turns |= static_cast<std::uint32_t>((magnitude > below) & (magnitude < above)) << l;
            }
            return turns;
        };
        const std::int64_t den = 64 * step * spread, margin = (den >> 19) + 1;
        const std::int64_t rangeSpread = static_cast<std::int64_t>(range.sum) * spread;
        const bool offsets = wholeStep && spread > 0;
        std::uint32_t turns = left(0);
        while (turns != 0) {
            const int l = std::countr_zero(turns);
            turns &= turns - 1;
            const std::int32_t C = walk.products[dsp::kChunk * l + p];
            if (offsets) {
                const std::int64_t twice = 2 * (rangeSpread - static_cast<std::int64_t>(C) * sum);
                if (twice + den < -margin || twice - top * den > margin) continue;
            }
            ++counts.fitted;
            const encoder::Candidate c =
                encoder::FitCandidate((C + base) / 64, range.sum, range.sumSq, sum, chunk.sumSq[p], in_.u, t);
            if (!encoder::Accepts(c, walk.best)) continue;
            Take(walk.k, walk.best, c, domains_[chunk.place[p]], l);
            Derive(walk);
            turns = left(l + 1);
        }
    }
}

void PrunedSearch::SearchOne(Walk& walk, const std::vector<Chunk>& chunks, std::size_t from,
                             SearchStageCounts& counts) const {
    for (std::size_t i = from; i < chunks.size(); ++i) {
        const Chunk& chunk = chunks[i];
        std::uint32_t alive = 0;
        if (!Meets(walk, chunk, alive, counts)) continue;
        const std::uint32_t places =
            chunkTurns_(walk.spectrum, walk.range->sum, walk.rootLimit, chunk.spectra, chunk.screen, walk.products) &
            alive;
        if (places != 0) Fit(walk, chunk, places, counts);
        if (walk.Finished()) return;
    }
}

// Two blocks of a class at once: each meets every chunk as it would alone,
// the screen of both made in one pass where both meet it.
void PrunedSearch::SearchTwo(Walk& a, Walk& b, const std::vector<Chunk>& chunks, SearchStageCounts& counts) const {
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const Chunk& chunk = chunks[i];
        std::uint32_t aliveA = 0, aliveB = 0;
        const bool meetsA = Meets(a, chunk, aliveA, counts), meetsB = Meets(b, chunk, aliveB, counts);
        if (meetsA && meetsB) {
            dsp::ScreenedRange screenA{a.spectrum, a.range->sum, a.rootLimit, a.products, 0};
            dsp::ScreenedRange screenB{b.spectrum, b.range->sum, b.rootLimit, b.products, 0};
            chunkTurnsTwo_(screenA, screenB, chunk.spectra, chunk.screen);
            if ((screenA.pass & aliveA) != 0) Fit(a, chunk, screenA.pass & aliveA, counts);
            if ((screenB.pass & aliveB) != 0) Fit(b, chunk, screenB.pass & aliveB, counts);
        } else if (meetsA || meetsB) {
            Walk& walk = meetsA ? a : b;
            const std::uint32_t places = chunkTurns_(walk.spectrum, walk.range->sum, walk.rootLimit, chunk.spectra,
                                                     chunk.screen, walk.products) &
                                         (meetsA ? aliveA : aliveB);
            if (places != 0) Fit(walk, chunk, places, counts);
        }
        // One that has nothing left to find goes on alone.
        const bool doneA = a.Finished(), doneB = b.Finished();
        if (doneA || doneB) {
            if (doneA && doneB) return;
            SearchOne(doneA ? b : a, chunks, i + 1, counts);
            return;
        }
    }
}

// Puts the domain blocks from..to-1 of unit r, shrunk in their slot, into
// their places in their class's chunks: a block's place in its class list is
// the number of blocks of its class before it in the group, from the counts
// of the units before r and of the blocks before it in r. The search meets
// a block's spectrum (dsp/TurnSpectrum.h) only in its chunk.
void PrunedSearch::Shrunk(int r, const std::vector<Position>& positions, std::size_t from, std::size_t to) {
    const int slot = r % (2 * groupUnits_);
    const std::uint32_t slotBase = static_cast<std::uint32_t>(slot) * static_cast<std::uint32_t>(plan_.unitSize);
    auto& chunks = chunks_[r / groupUnits_ % 2];
    std::size_t before[3] = {0, 0, 0};
    for (int u = r - r % groupUnits_; u < r; ++u)
        for (int c = 0; c < 3; ++c) before[c] += unitClasses_[u][c];
    for (std::size_t p = 0; p < from; ++p) ++before[positions[p].cls];
    for (std::size_t p = from; p < to; ++p) {
        const DomainBlock& d = domains_[slotBase + p];
        std::int16_t spectrum[dsp::kSpectrum];
        dsp::ToDomainSpectrum(d.pixels, spectrum);
        const double spread = static_cast<double>(d.spread);
        const double root = std::sqrt(spread);
        const std::size_t index = before[d.at.cls]++;
        Chunk& chunk = chunks[d.at.cls][index / dsp::kChunk];
        const int q = static_cast<int>(index % dsp::kChunk);
        dsp::PlaceInChunk(spectrum, q, chunk.spectra);
        dsp::ChunkScreen& screen = chunk.screen;
        screen.sum[q] = d.sum;
        screen.root[q] = static_cast<float>(root);
        // |C| from which the scale is out of reach (bound 2), with 0.01 in
        // hand for the rounding.
        screen.high[q] = d.spread > 0 ? static_cast<std::int32_t>(steepest_ * spread + 0.01) + 1 : INT32_MAX;
        // Two threads may fill places of one chunk.
        if (d.spread == 0) std::atomic_ref<std::uint32_t>(screen.flat).fetch_or(1u << q, std::memory_order_relaxed);
        chunk.norm[q] = root / 8.0;
        chunk.spread[q] = d.spread;
        chunk.sumSq[q] = d.sumSq;
        chunk.place[q] = slotBase + static_cast<std::uint32_t>(p);
    }
}

// The chunks of units first..last-1 (a group), before they are filled: as
// many as their class lists need, the last one's empty places cleared.
void PrunedSearch::SetUpChunks(int first, int last) {
    for (int c = 0; c < 3; ++c) {
        std::size_t total = 0;
        for (int r = first; r < last; ++r) total += unitClasses_[r][c];
        std::vector<Chunk>& chunks = chunks_[first / groupUnits_ % 2][c];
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
                chunk.sumSq[p] = 0;
                chunk.place[p] = 0;
            }
        }
    }
}

void PrunedSearch::GroupShrunk(int first, int /*last*/) { NoteChunkFigures(first / groupUnits_ % 2); }

void PrunedSearch::GroupSearched(int first, int last) {
    if (last > first) SetUpChunks(first, last);
}

void PrunedSearch::NoteChunkFigures(int half) {
    for (auto& chunks : chunks_[half])
        for (Chunk& chunk : chunks) {
            chunk.mostSpread = static_cast<double>(*std::max_element(chunk.spread, chunk.spread + chunk.count));
            chunk.leastNorm = std::numeric_limits<double>::infinity();
            for (int p = 0; p < chunk.count; ++p)
                if (chunk.spread[p] > 0) chunk.leastNorm = std::min(chunk.leastNorm, chunk.norm[p]);
        }
}

}  // namespace fast
