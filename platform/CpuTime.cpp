#include "platform/CpuTime.h"

#include <sys/resource.h>
#include <sys/time.h>

namespace platform {

std::uint64_t ThreadUserCpuMicroseconds() {
    rusage usage{};
#if defined(RUSAGE_THREAD)
    if (::getrusage(RUSAGE_THREAD, &usage) != 0) return 0;
#else
    // Without per-thread figures the process's is the closest we have.
    if (::getrusage(RUSAGE_SELF, &usage) != 0) return 0;
#endif
    return static_cast<std::uint64_t>(usage.ru_utime.tv_sec) * 1000000u +
           static_cast<std::uint64_t>(usage.ru_utime.tv_usec);
}

}  // namespace platform
