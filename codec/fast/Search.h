#pragma once
// The parallel exact search shared by the three fast encoders.
//
// The range blocks are dealt out to the threads; each thread walks the
// domain positions in the reference order (domain row, column, isometry) for
// each of its own blocks. A block's candidates are thus met in exactly the
// reference order and the strictly-smaller acceptance gives the same map,
// whatever the thread count. The calling thread runs the pause/stop
// protocol on the control's state for all of them.
//
// The driver (Search.cpp) deals the range blocks out to the threads in
// shares, which they walk over the groups of domain positions, each share
// in search order, and runs a step on them (SearchStep.h): the pruned step
// (PrunedSearch.h), which meets the candidates sixteen domain blocks at a
// time and passes over only those the reference would not take at that
// moment either, so that a block's map and best error after every group are
// the reference's; or, with EncoderControl::denseSearch, the dense step
// (DenseSearch.h), which computes every candidate's products, as the
// benchmarks' yardstick. The threads run groups apart; a pause (or a copy of
// the maps) is answered where every block has searched the same groups, so
// the maps are then the reference's at the start of the unit currentRow
// names. A stop ends each thread at once, its blocks at the ends of groups
// at or after that unit, which a resumed run searches again to the same
// end.

#include <chrono>
#include <cstdint>
#include <functional>
#include <vector>

#include "codec/EncoderCommon.h"

struct EncoderControl;

namespace fast {

using encoder::Maps;

// A domain position and the class of its shrunk block (0 without classes).
struct Position {
    std::uint16_t x;
    std::uint16_t y;
    std::uint8_t cls = 0;
};

// The domain positions in search order, cut into the units by which
// currentRow and progress advance: domain rows, or batches of W samples.
struct RowPlan {
    int rowCount = 0;
    // The most positions a unit holds.
    int unitSize = 0;
    // Gives every thread its own walker, which it calls for any unit r and
    // which fills in the positions of that unit in the order the reference
    // meets them.
    using Walker = std::function<void(int r, std::vector<Position>& out)>;
    std::function<Walker()> walker;
    // currentRow while unit r is in progress.
    std::function<std::uint16_t(int r)> currentRow;
    // progress once unit r is done.
    std::function<int(int r)> progressAfter;
};

struct SearchInputs {
    const std::uint8_t* picture = nullptr;
    int W = 0;
    int H = 0;
    Maps maps{};
    double u = 0.0;
    double t = 0.0;
    const encoder::RangeStatistics* stats = nullptr;
    // With classes (fast and M.C.): a range block meets only domain blocks
    // of its class, which the walker gives with each position.
    const std::uint8_t* rangeClass = nullptr;
    // The range blocks searched, firstBlock .. endBlock - 1 in grid order
    // (whole rows of the grid); endBlock 0 means every block.
    std::size_t firstBlock = 0;
    std::size_t endBlock = 0;
};

struct SearchResult {
    bool finished = false;  // false: stopped
    std::uint64_t workerCpuMicroseconds = 0;
};

// Runs the search on the control's thread count. callerCpuStart is the calling
// thread's user CPU time at the entry of the Encode call and earlierCpu that
// of the threads of earlier steps, so the published userCpuMicroseconds
// covers every thread of the call.
SearchResult RunSearch(EncoderControl& control, const SearchInputs& in, const RowPlan& plan,
                       std::uint64_t callerCpuStart, std::uint64_t earlierCpu);

// For the stage times: the microseconds from one time to another.
std::uint64_t MicrosecondsBetween(std::chrono::steady_clock::time_point from, std::chrono::steady_clock::time_point to);

// Threads for a search at most: the control's setting, 0 meaning one for
// each CPU the process may run on (its affinity mask and CPU quota), of
// which the search takes as many as its work keeps busy.
int SearchThreads(const EncoderControl& control);

}  // namespace fast
