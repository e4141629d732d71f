#include "platform/ThreadPriority.h"

#include <sys/resource.h>
#include <unistd.h>

#if defined(__linux__)
#include <sys/syscall.h>
#endif

namespace platform {

void LowerThisThreadsPriority() {
#if defined(__linux__)
    // On Linux a thread has a nice value of its own, set through its id.
    const auto tid = static_cast<id_t>(::syscall(SYS_gettid));
    (void)::setpriority(PRIO_PROCESS, tid, 10);
#endif
}

}  // namespace platform
