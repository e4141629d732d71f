#pragma once
// Processor time of the calling thread: the user-mode time the encoders
// report as their CPU seconds.

#include <cstdint>

namespace platform {

// User-mode CPU time the calling thread has used so far, in microseconds.
std::uint64_t ThreadUserCpuMicroseconds();

}  // namespace platform
