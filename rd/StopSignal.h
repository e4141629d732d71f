#pragma once
// A stop asked of a comparison from outside it, which reaches the fractal
// searches in hand as well as the points not yet begun: each search runs
// through RunSearch, which answers a stop with its encoder control's stop
// request, so a long search ends at its next poll rather than when it is
// done.

#include <atomic>
#include <functional>
#include <mutex>
#include <vector>

struct EncoderControl;

namespace rd {

// The error of a point a stop ended.
inline constexpr char kStoppedText[] = "stopped before it was done";

class StopSignal {
public:
    StopSignal() = default;
    StopSignal(const StopSignal&) = delete;
    StopSignal& operator=(const StopSignal&) = delete;

    // Asks every search in hand to stop, and every later one not to start.
    void Request();
    bool Requested() const { return requested_.load(); }

    // Calls encode (an encoder on control) on a thread of its own and waits
    // for it; a Request meanwhile is handed to the encoder as a stop
    // request. False without calling encode when a stop was already asked;
    // else encode's result, or what it threw, thrown again here.
    bool RunSearch(EncoderControl& control, const std::function<bool()>& encode) const;

private:
    std::atomic<bool> requested_{false};
    mutable std::mutex mutex_;
    mutable std::vector<EncoderControl*> inHand_;
};

}  // namespace rd
