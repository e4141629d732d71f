#pragma once
// Thread priority, the stand-in for starting a thread below normal priority.

namespace platform {

// Lowers the calling thread below normal priority (nice 10 on Linux), so a
// long computation on it leaves the rest of the machine, and the program's
// own window, responsive. Does nothing where the system has no such call.
void LowerThisThreadsPriority();

}  // namespace platform
