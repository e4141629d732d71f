#pragma once
// A copy of the tiles a running adaptive-partition search has finished so
// far, for a window that shows them while the search goes on. The search's
// threads write the tiles under a lock of their own, so the window never
// reads them while it runs: it asks for a copy, and the search's calling
// thread makes one while it holds that lock (SearchSnapshot.h does the same
// for the fixed grid).

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "codec/quadtree/QuadtreeImage.h"

namespace quadtree {

class TileSnapshot {
public:
    // The window: a fresh copy is wanted.
    void Request() { wanted_.store(true, std::memory_order_relaxed); }
    bool wanted() const { return wanted_.load(std::memory_order_relaxed); }

    // The search, while no thread writes the tiles: the leaves of the tiles
    // before first (kept from an earlier run) and of every later one marked
    // done, in tile order (done has one entry per tile).
    void Offer(const std::vector<std::vector<Leaf>>& tiles, const std::vector<std::uint8_t>& done, std::size_t first);

    // The window: the latest copy's leaves when it is newer than the one
    // whose serial it has (0: none yet); false, and nothing copied, otherwise.
    bool TakeIfNewer(unsigned& serial, std::vector<Leaf>& leaves);
    // Forgets the copy (a new search begins).
    void Clear();

private:
    std::mutex mutex_;
    std::atomic<bool> wanted_{false};
    unsigned serial_ = 0;
    std::vector<Leaf> leaves_;
};

}  // namespace quadtree
