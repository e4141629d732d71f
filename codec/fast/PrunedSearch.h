#pragma once
// The search every encoding runs: a range block meets its class's domain
// blocks sixteen at a time, the eight turned dot products of each from one
// set of products of the blocks' spectra on the turn group
// (dsp/TurnSpectrum.h), and bounds pass over the chunks, domain blocks and
// turns that the reference would not take at that moment either (see
// the bounds before PrunedSearch::Begin in PrunedSearch.cpp).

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
    void SearchBlocks(std::size_t first, std::size_t end, int g, SearchStageCounts& counts) override;
    void GroupSearched(int first, int last) override;

private:
    // Sixteen domain blocks of a class list, in search order, as the bounds
    // meet them: their spectra interleaved (dsp/Chunk.h), what the screen needs
    // of them, their norms (less their means) for bound 3, and what the fit
    // takes of them.
    struct Chunk {
        alignas(64) std::int16_t spectra[dsp::kChunkValues];
        dsp::ChunkScreen screen;
        double norm[dsp::kChunk];
        std::int64_t spread[dsp::kChunk];
        std::int32_t sumSq[dsp::kChunk];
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

    // One range block's search in progress: its best error b so far, what
    // the bounds make of b, and the products of the chunk at hand.
    struct Walk {
        std::size_t k;
        const RangeBlock* range;
        const RangeBounds* bounds;
        const std::int16_t* spectrum;
        std::uint32_t best;
        std::int64_t X;
        float rootLimit;                                     // < 0: no bound of the first kind
        double spreadLimit;                                  // see bound 2
        bool quantised;                                      // b <= flatError
        double normLimit;                                    // of |d~|, see bound 3
        alignas(64) std::int32_t products[8 * dsp::kChunk];  // C of every turn and place
        alignas(64) std::int16_t made[dsp::kSpectrum];       // the spectrum, where not kept
        // A flat block at its least error: nothing can replace its map.
        bool Finished() const { return range->spread == 0 && best <= bounds->flatError; }
    };

    void PrepareBounds();
    void RangeSpectrum(std::size_t k, std::int16_t* spectrum) const;
    void SetUpChunks(int first, int last);
    void NoteChunkFigures(int half);
    bool Begin(std::size_t k, Walk& walk) const;
    void Derive(Walk& walk) const;
    bool Meets(const Walk& walk, const Chunk& chunk, std::uint32_t& alive, SearchStageCounts& counts) const;
    void Fit(Walk& walk, const Chunk& chunk, std::uint32_t places, SearchStageCounts& counts) const;
    void SearchOne(Walk& walk, const std::vector<Chunk>& chunks, std::size_t from, SearchStageCounts& counts) const;
    void SearchTwo(Walk& a, Walk& b, const std::vector<Chunk>& chunks, SearchStageCounts& counts) const;

    dsp::ChunkTurnsFn chunkTurns_;
    dsp::ChunkTurnsTwoFn chunkTurnsTwo_;
    // |sigma| from which a candidate's scale is out of reach, with a margin
    // for the rounding of sigma / u.
    double steepest_;
    std::vector<RangeBounds> bounds_;
    std::vector<std::int16_t> rangeSpectra_;  // 64 a block, or empty
    // The chunks of the two groups at hand (group g in g % 2), per class,
    // in search order.
    std::vector<Chunk> chunks_[2][3];
    // The blocks of each class in every unit, for their places in the chunks.
    std::vector<std::array<int, 3>> unitClasses_;
};

}  // namespace fast
