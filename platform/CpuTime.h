#pragma once
// Processor time of the calling thread, the stand-in for the user time that
// GetThreadTimes reports on Windows.

#include <cstdint>

namespace platform {

// User-mode CPU time the calling thread has used so far, in microseconds.
std::uint64_t ThreadUserCpuMicroseconds();

}  // namespace platform
