#pragma once
// What the search's driver (Search.cpp) shares with the step it runs on each
// group of domain positions: the range blocks, the group's shrunk domain
// blocks, and the hooks through which the step keeps what it needs of them
// and searches one range block. The pruned step (PrunedSearch.h) is the one
// every encoding runs; the dense step (DenseSearch.h) computes every
// candidate's products, for the benchmarks' comparison and the tests.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/EncoderCommon.h"
#include "codec/EncoderControl.h"
#include "codec/fast/Search.h"

namespace fast {

// The turned copies (or spectra) of all range blocks are kept while they
// take no more than this; beyond it they are made again for every group.
constexpr std::size_t kTurnCacheLimit = std::size_t{32} << 20;

// One range block as the search needs it.
struct RangeBlock {
    std::int32_t sum;
    std::int32_t sumSq;
    std::int64_t spread;  // 64 * sum r^2 - (sum r)^2
    int cls;
    const std::uint8_t* topLeft;  // in the picture
};

// One domain position of the group in progress.
struct DomainBlock {
    alignas(64) std::uint8_t pixels[64];
    std::int32_t sum;
    std::int32_t sumSq;
    std::int64_t spread;  // 64 * sum d^2 - (sum d)^2; 0 for a flat block
    Position at;
};

// What the driver holds for the steps: the range blocks, and the domain
// blocks of a ring of groups, the ones searched and those shrunk ahead, unit
// by unit in slots of plan.unitSize (unitFill of each slot in use): unit r
// in slot r % (ringGroups * groupUnits), so group g's units are in the ring's
// place g % ringGroups.
struct SearchGround {
    const SearchInputs& in;
    const RowPlan& plan;
    std::vector<RangeBlock> ranges;
    std::unique_ptr<DomainBlock[]> domains;
    std::vector<int> unitFill;
    int groupUnits = 1;
    int ringGroups = 1;
};

class SearchStep {
public:
    explicit SearchStep(const SearchGround& ground)
        : in_(ground.in),
          plan_(ground.plan),
          ranges_(ground.ranges),
          domains_(ground.domains),
          unitFill_(ground.unitFill),
          groupUnits_(ground.groupUnits),
          ringGroups_(ground.ringGroups) {}
    virtual ~SearchStep() = default;

    // Whether the step keeps something of every range block, made
    // (MakeRangeData) before the block is first searched.
    virtual bool KeepsRangeData() const = 0;
    virtual void MakeRangeData(std::size_t k) = 0;
    // The ring's place of the group of units first..last-1 is free: made
    // ready for its blocks; one thread, alone with that place.
    virtual void GroupOpened(int first, int last) = 0;
    // The domain blocks from..to-1 of unit r are shrunk into their slot;
    // several threads call this at once for pieces of a group, while others
    // search the groups before it.
    virtual void Shrunk(int r, const std::vector<Position>& positions, std::size_t from, std::size_t to) = 0;
    // Every domain block of units first..last-1 is shrunk; one thread, alone
    // with that group.
    virtual void GroupShrunk(int first, int last) = 0;
    // Searches range blocks first..end-1 over the domain blocks of group g;
    // threads search other blocks, over this group or others, at once.
    virtual void SearchBlocks(std::size_t first, std::size_t end, int g, SearchStageCounts& counts) = 0;

protected:
    // Writes candidate c of domain block d in turn l as block k's map.
    void Take(std::size_t k, std::uint32_t& best, const encoder::Candidate& c, const DomainBlock& d, int l) const;

    const SearchInputs& in_;
    const RowPlan& plan_;
    const std::vector<RangeBlock>& ranges_;
    const std::unique_ptr<DomainBlock[]>& domains_;
    const std::vector<int>& unitFill_;
    const int groupUnits_;
    const int ringGroups_;

    // The ring's place of the group of unit r.
    int PlaceOf(int r) const { return r / groupUnits_ % ringGroups_; }
    // The first slot of unit r.
    std::uint32_t SlotBase(int r) const {
        return static_cast<std::uint32_t>(r % (ringGroups_ * groupUnits_)) * static_cast<std::uint32_t>(plan_.unitSize);
    }
};

}  // namespace fast
