#pragma once
// The compressed file (.tsi), one transform set (little-endian):
//   0  "FRC" 0        4 bytes
//   4  header         12 bytes: width, height, bit counts, padding, encoding seconds
//   16 body           ceil(N * R / 8) bytes: the N block records, bit-packed
//   .. trailer        2 bytes: meanSquaredError
// with N the block count of width x height and R the record size; the header
// and the records are laid out in BlockRecords.h.

#include <cstdint>

#include "codec/CompressedImage.h"

namespace platform {
class File;
}

// Reads a compressed file from the file's first byte into a freshly
// constructed set, allocating its arrays and computing its steps. False
// without a message when the signature is wrong (the file is then back at its
// first byte), when a side is below 256, when the bit counts do not fit the
// 8-bit arrays, or when the file is shorter than its header promises; the set
// is then left as it was. Stored domain positions are not checked: the
// decoder keeps every domain block inside the picture.
bool ReadCompressed(CompressedImage& image, platform::File& file);

// Writes the set from the file's position. Always true; device errors throw.
bool WriteCompressed(const CompressedImage& image, platform::File& file);

// The length of the file WriteCompressed writes for the set.
std::uint64_t CompressedFileBytes(const CompressedImage& image);
