/*
 * Hands copies of the search's maps from one thread to another under a mutex, with a serial that
 * moves on at each Offer and Clear so that a reader can tell whether it already has the current
 * copy.
 */
#include "codec/SearchSnapshot.h"

#include <algorithm>

void SearchSnapshot::Offer(const encoder::Maps& maps, std::size_t n) {
    std::lock_guard<std::mutex> lock(mutex_);
    wanted_.store(false, std::memory_order_relaxed);
    if (arrays_.size() != n) arrays_ = TransformArrays(n);
    std::copy_n(maps.scales, n, arrays_.scales.begin());
    std::copy_n(maps.offsets, n, arrays_.offsets.begin());
    std::copy_n(maps.isometries, n, arrays_.isometries.begin());
    std::copy_n(maps.domainX, n, arrays_.domainX.begin());
    std::copy_n(maps.domainY, n, arrays_.domainY.begin());
    bestError_.assign(maps.bestError, maps.bestError + n);
    ++serial_;
}

bool SearchSnapshot::TakeIfNewer(unsigned& serial, TransformArrays& arrays, std::vector<std::uint32_t>& bestError) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (serial_ == serial || bestError_.empty()) return false;
    arrays = arrays_;
    bestError = bestError_;
    serial = serial_;
    return true;
}

void SearchSnapshot::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Empty errors mark that there is no copy: TakeIfNewer then returns false although the serial
    // has changed.
    bestError_.clear();
    arrays_ = TransformArrays(0);
    ++serial_;
}
