// ReadCheckpoint on any bytes; what it accepts must write back and read again.
#include <cstdint>

#include "FuzzCommon.h"
#include "files/Checkpoint.h"
#include "platform/File.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    SilenceMessages();
    platform::MemoryFile file(data, size);
    ResumeState state;
    if (!ReadCheckpoint(state, file)) return 0;
    if (state.bestError.size() != state.blockCount() || state.arrays->size() != state.blockCount()) __builtin_trap();
    platform::MemoryFile copy;
    WriteCheckpoint(state, copy);
    copy.Seek(0);
    ResumeState again;
    if (!ReadCheckpoint(again, copy) || again.bestError != state.bestError) __builtin_trap();
    return 0;
}
