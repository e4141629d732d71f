/*
 * Hands finished leaves from the search to the window under one mutex; serial_ goes up with each
 * Offer and Clear, which is how a reader notices a change.
 */
#include "codec/quadtree/TileSnapshot.h"

namespace quadtree {

void TileSnapshot::Offer(const std::vector<std::vector<Leaf>>& tiles, const std::vector<std::uint8_t>& done,
                         std::size_t first) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Cleared before the copying, so a Request made meanwhile stays set for the next Offer.
    wanted_.store(false, std::memory_order_relaxed);
    leaves_.clear();
    for (std::size_t k = 0; k < tiles.size() && k < done.size(); ++k)
        if (k < first || done[k]) leaves_.insert(leaves_.end(), tiles[k].begin(), tiles[k].end());
    ++serial_;
}

bool TileSnapshot::TakeIfNewer(unsigned& serial, std::vector<Leaf>& leaves) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (serial_ == serial) return false;
    leaves = leaves_;
    serial = serial_;
    return true;
}

void TileSnapshot::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    leaves_.clear();
    ++serial_;
}

}  // namespace quadtree
