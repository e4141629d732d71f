#pragma once
// The dense step: every candidate's eight dot products computed (dsp/Dot8.h)
// and screened by the least-squares bound alone. It gives what the pruned
// step gives, slower; the benchmarks measure the pruned step against it and
// the tests prove the two equal (EncoderControl::denseSearch).

#include <array>
#include <vector>

#include "codec/dsp/Kernels.h"
#include "codec/fast/SearchStep.h"

namespace fast {

class DenseSearch final : public SearchStep {
public:
    explicit DenseSearch(const SearchGround& ground);

    bool KeepsRangeData() const override { return !turns_.empty(); }
    void MakeRangeData(std::size_t k) override { TurnRangeBlock(k, turns_.data() + 512 * k); }
    void GroupOpened(int, int) override {}
    void Shrunk(int, const std::vector<Position>&, std::size_t, std::size_t) override {}
    void GroupShrunk(int first, int last) override { ListByClass(first, last); }
    void SearchBlocks(std::size_t first, std::size_t end, int g, SearchStageCounts& counts) override;

private:
    void TurnRangeBlock(std::size_t k, std::uint8_t* variants) const;
    void ListByClass(int first, int last);
    void SearchBlock(std::size_t k, const std::uint8_t* turns, const std::vector<std::uint32_t>& list);

    dsp::Dot8Fn dot8_;
    std::vector<std::uint8_t> turns_;  // 512 bytes a block, or empty
    // The blocks of each class of the ring's groups (group g in place g %
    // ringGroups_), in search order.
    std::vector<std::array<std::vector<std::uint32_t>, 3>> byClass_;
};

}  // namespace fast
