#pragma once
// The checkpoint file (.tmp), the state of an encoding job (little-endian):
//   0  "TMP" 0        4 bytes
//   4  header         12 bytes: width, height, bit counts, padding, elapsedSeconds
//   16 resumeRow      2 bytes
//   18 method         1 byte
//   19 padding        1 byte
//   20 body           ceil(N * R / 8) bytes: the N block records with their
//                     best errors, bit-packed (BlockRecords.h)
// There is no trailer. The source picture lies beside it as a BMP file.

#include "files/ResumeState.h"

namespace platform {
class File;
}

// Reads a checkpoint from the file's first byte into a freshly constructed
// state, allocating its six arrays and computing its steps. Any picture size
// is taken: the picture file beside it decides. False without a message when
// the signature is wrong (the file is then back at its first byte), when the
// bit counts do not fit the 8-bit arrays, or when the file is shorter than
// its header promises; the state is then left as it was.
bool ReadCheckpoint(ResumeState& state, platform::File& file);

// Writes the state from the file's position. Always true; device errors throw.
bool WriteCheckpoint(const ResumeState& state, platform::File& file);
