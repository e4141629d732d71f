#pragma once
// A copy of the maps a running search has found so far, for a window that
// shows them while the search goes on. The search's threads write the maps
// without a lock, so the window never reads them while it runs: it asks for
// a copy, and the search makes one at its next point where no thread writes
// (between two groups of domain positions), under this object's lock.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "codec/CompressedImage.h"
#include "codec/EncoderCommon.h"

class SearchSnapshot {
public:
    // The window: a fresh copy is wanted.
    void Request() { wanted_.store(true, std::memory_order_relaxed); }
    bool wanted() const { return wanted_.load(std::memory_order_relaxed); }

    // The search, where no thread writes the maps: copies the n blocks.
    void Offer(const encoder::Maps& maps, std::size_t n);

    // The window: the latest copy when it is newer than the one whose serial
    // it has (0: none yet); false, and nothing copied, otherwise.
    bool TakeIfNewer(unsigned& serial, TransformArrays& arrays, std::vector<std::uint32_t>& bestError);
    // Forgets the copy (a new search begins).
    void Clear();

private:
    std::mutex mutex_;
    std::atomic<bool> wanted_{false};
    unsigned serial_ = 0;
    TransformArrays arrays_{0};
    std::vector<std::uint32_t> bestError_;
};
