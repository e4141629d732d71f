#pragma once
// The adaptive-partition encoder, in a plain reference version and a fast
// one that gives bit for bit the same transform set.
//
// Every tile is encoded on its own, its partition chosen by rate and
// distortion: a block costs 16 E + Lambda bits, E its squared error and
// Lambda growing with the tolerance's square (QuadtreeCommon.h), the bits
// reckoned at fixed widths for each field. The 32 x 32 block is fitted;
// unless it is 4 x 4 or its cost is below what four quarters could cost at
// least, its four quarters are fitted as well, and it is split when they
// cost less as leaves than it does; each quarter taken is decided in turn
// the same way. A block of side n is searched as the fixed-grid encoders
// search (EncoderCommon.h) over n x n pixels: every domain position of the
// lattice (the domain step; row by row), in all eight isometries, with the
// least-squares scale rounded and held in range and the offset fitted to
// that scale. A candidate's cost counts its isometry and domain position,
// a domain near the block (QuadtreeImage.h) dearer the further it lies
// and one elsewhere at the lattice's fixed widths; it is taken when its
// cost is strictly below the best so far, so that among equal costs the
// first met stays. A fit of scale 0 is passed over: the block's flat fit,
// its mean with no domain, is weighed against the best map once the search
// is done, and taken when it costs no more. With classes on, only domain
// blocks of the range block's histogram class are tried (all of them when
// none is of its class). A block every pixel of which a later tile draws
// over (in the overlap of the last tile column and row) is not searched:
// it is the flat block of its mean and is not split.
//
// Run state, progress and pausing follow the protocol of the other encoders:
// the encoder polls state before every block it fits, answers a pause with
// Paused and sleeps in pauseStep steps; currentRow names the tile row from
// which a resumed job goes on: tiles before it are kept as they are in the
// tiles given, the others are encoded anew. A job resumed from any row thus
// ends in the same transform set as an uninterrupted one. When the search
// has covered every tile, the final measurement is that of FinishedSet.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/EncoderControl.h"
#include "codec/quadtree/QuadtreeImage.h"

namespace quadtree {

class TileSnapshot;

// The run-state word and the figures an encoder publishes, shared with the
// fixed-grid encoders (EncoderControl.h); the quadtree search uses state,
// progress, currentRow, meanSquaredError, userCpuMicroseconds, pauseStep
// and threads.
using Control = ::EncoderControl;

constexpr double kMinimumTolerance = 0.1;
constexpr double kMaximumTolerance = 64.0;
constexpr double kDefaultTolerance = 6.0;

struct Request {
    const std::uint8_t* picture = nullptr;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    int contrastBits = 5;
    int brightnessBits = 7;
    double tolerance = kDefaultTolerance;  // the knob: the larger, the more error a bit saved is worth
    int domainStep = 0;                    // 0 = half the block's side (4 at least), else pixels (1..64)
    bool classes = false;
    std::uint16_t startRow = 0;  // tile row to go on from
    // The rows of tiles searched: tileRows rows from firstTileRow; tileRows
    // 0 means every row. The other tiles are left as they are in the tiles
    // given. Each tile's search is its own (the whole picture's domain pool,
    // in the same order), so rows searched apart and put together give the
    // leaves of one whole search.
    std::uint16_t firstTileRow = 0;
    std::uint16_t tileRows = 0;
    // Where the fast search leaves a copy of the tiles done when one is
    // wanted (a window showing them while it runs); the reference search
    // leaves none.
    TileSnapshot* snapshot = nullptr;
    // Where an encoding that searched every tile leaves its finished set
    // (FinishedSet) when one is wanted, so that it need not be made again.
    QuadtreeImage* finished = nullptr;
};

// The leaves of every tile, in tile order; a tile not yet encoded is empty.
using Tiles = std::vector<std::vector<Leaf>>;

// The tile list of a set's leaves (sized to its grid).
Tiles SplitIntoTiles(const QuadtreeImage& image);
// The set of request's picture and settings with the leaves of tiles.
QuadtreeImage Assemble(const Request& request, const Tiles& tiles);

// The last stage of an encoding, once the search has given every tile its
// leaves: the restoration filter fitted to the decoded picture (where it
// pays at the tolerance's price of a bit) and the final measurement, the
// filtered picture's mean squared error, held in meanSquaredError (at most
// 65535) and returned. It reads nothing but the leaves and the picture, so
// a set gets the same filter however its search went (resumed, in parts,
// by either encoder).
int FinishSet(QuadtreeImage& set, const std::uint8_t* picture, double tolerance);
// Assemble, then FinishSet: the set an encoding of every tile writes.
QuadtreeImage FinishedSet(const Request& request, const Tiles& tiles);

// The tiles a call searches, in tile numbers: begin .. end - 1 are its
// rows' tiles (Request's firstTileRow and tileRows), and first is where it
// goes on from (startRow's first tile, within them).
struct TileSpan {
    std::size_t begin = 0;
    std::size_t first = 0;
    std::size_t end = 0;
};
TileSpan SearchedTiles(const Request& request);

// Each returns 1 when every tile was encoded and the final measurement is in
// meanSquaredError (state Finished), 0 when stopped. tiles is sized to the
// grid on entry; the tiles from startRow's are overwritten as they are done.
// A picture too small for the largest block is encoded to no leaf at all.
// The memory the fast search takes for request's domain pools; throws
// platform::OverBudget (a std::bad_alloc) when the memory budget cannot
// hold it.
std::uint64_t SearchMemory(const Request& request);
void CheckSearchMemory(const Request& request);

int EncodeReference(Control& control, const Request& request, Tiles& tiles);
int EncodeFast(Control& control, const Request& request, Tiles& tiles);

}  // namespace quadtree
