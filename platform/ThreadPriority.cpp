#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>

#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace platform {

namespace {
std::atomic<int> loweredNiceness{10};
}  // namespace

void SetLoweredNiceness(int niceness) { loweredNiceness.store(std::clamp(niceness, 0, 19)); }

int LoweredNiceness() { return loweredNiceness.load(); }

void LowerThisThreadsPriority() {
#if defined(__linux__)
    const int niceness = loweredNiceness.load();
    if (niceness == 0) return;
    // On Linux a thread has a nice value of its own, set through its id.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, tid, niceness);
#endif
}

}  // namespace platform
