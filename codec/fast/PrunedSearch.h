#pragma once
// The search every encoding runs: a range block meets its class's domain
// blocks sixteen at a time, the eight turned dot products of each from one
// set of products of the blocks' spectra on the turn group
// (dsp/TurnSpectrum.h), and bounds pass over the chunks, domain blocks and
// turns that the reference would not take at that moment either (see
// PrunedSearch::SearchBlock in PrunedSearch.cpp).

#include <array>
#include <vector>

#include "codec/dsp/Chunk.h"
#include "codec/dsp/Kernels.h"
#include "codec/fast/SearchStep.h"

namespace fast {

class PrunedSearch final : public SearchStep {
public:
    explicit PrunedSearch(const SearchGround& ground);

    bool KeepsRangeData() const override { return !rangeSpectra_.empty(); }
    void MakeRangeData(std::size_t k) override { RangeSpectrum(k, rangeSpectra_.data() + dsp::kSpectrum * k); }
    void Shrunk(int r, const std::vector<Position>& positions, std::size_t from, std::size_t to) override;
    void GroupShrunk(int first, int last) override;
    void SearchBlock(std::size_t k, SearchStageCounts& counts) override;
    void GroupSearched(int first, int last) override;

private:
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
    // What the bounds need of a range block: the least error of any map
    // with scale 0, and the norm of the block less its mean.
    struct RangeBounds {
        std::int64_t flatError;
        double norm;
    };

    void PrepareBounds();
    void RangeSpectrum(std::size_t k, std::int16_t* spectrum) const;
    void SetUpChunks(int first, int last);
    void NoteChunkFigures();
    void SearchBlockPruned(std::size_t k, const std::int16_t* spectrum, const std::vector<Chunk>& chunks,
                           SearchStageCounts& counts);

    dsp::ChunkTurnsFn chunkTurns_;
    // |sigma| from which a candidate's scale is out of reach, with a margin
    // for the rounding of sigma / u.
    double steepest_;
    std::vector<RangeBounds> bounds_;
    std::vector<std::int16_t> rangeSpectra_;  // 64 a block, or empty
    // The group's chunks, per class, in search order.
    std::vector<Chunk> chunks_[3];
    // The blocks of each class in every unit, for their places in the chunks.
    std::vector<std::array<int, 3>> unitClasses_;
};

}  // namespace fast
