#pragma once
// The one wait loop of the tests: looks at done until it holds or the time is
// up. Between two looks it runs between (a window's test runs its events
// there) and sleeps a millisecond, so neither side starves the other.

#include <chrono>
#include <functional>
#include <thread>

namespace fixtures {

// True as soon as done() holds; false when limit passed without it (done is
// asked once more at the end, so a last-moment success counts).
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(10),
                      const std::function<void()>& between = {}) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return done();
        if (between) between();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

}  // namespace fixtures
