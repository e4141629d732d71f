#include "codec/fast/DenseSearch.h"

#include <algorithm>
#include <bit>

#include "codec/BlockOps.h"

namespace fast {
namespace {

// Isometry l of the domain block dotted with the range block equals the
// domain block dotted with the range block turned by l's inverse.
constexpr int kInverse[8] = {0, 3, 2, 1, 4, 5, 6, 7};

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

}  // namespace

DenseSearch::DenseSearch(const SearchGround& ground) : SearchStep(ground), dot8_(dsp::ActiveKernels().dot8) {
    const std::size_t K = ranges_.size();
    if (K * 512 <= kTurnCacheLimit) turns_.resize(K * 512);
    byClass_.resize(static_cast<std::size_t>(ringGroups_));
}

// The eight turned copies of range block k: 512 bytes, eight times the
// block, so on a large picture they are made again for every unit that
// holds a domain block of its class rather than kept.
void DenseSearch::TurnRangeBlock(std::size_t k, std::uint8_t* variants) const {
    std::uint8_t block[64];
    const std::uint8_t* top = ranges_[k].topLeft;
    for (int r = 0; r < 8; ++r)
        std::copy(top + static_cast<std::size_t>(r) * in_.W, top + r * in_.W + 8, block + 8 * r);
    for (int l = 0; l < 8; ++l)
        for (int q = 0; q < 64; ++q) variants[64 * l + q] = block[kTurns.from[l][q]];
}

void DenseSearch::SearchBlocks(std::size_t first, std::size_t end, int g, SearchStageCounts& /*counts*/) {
    for (std::size_t k = first; k < end; ++k)
        SearchBlock(k, turns_.empty() ? nullptr : turns_.data() + 512 * k,
                    byClass_[static_cast<std::size_t>(g % ringGroups_)][ranges_[k].cls]);
}

void DenseSearch::SearchBlock(std::size_t k, const std::uint8_t* turns, const std::vector<std::uint32_t>& list) {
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

// The dense search's lists: the group's blocks of each class, in search
// order (without classes, all are 0).
void DenseSearch::ListByClass(int first, int last) {
    auto& lists = byClass_[static_cast<std::size_t>(PlaceOf(first))];
    for (auto& list : lists) list.clear();
    for (int r = first; r < last; ++r) {
        const std::uint32_t base = SlotBase(r);
        const int fill = unitFill_[static_cast<std::size_t>(r % (ringGroups_ * groupUnits_))];
        for (int p = 0; p < fill; ++p) lists[domains_[base + p].at.cls].push_back(base + p);
    }
}

}  // namespace fast
