#pragma once
// How much memory the machine has, for bounds on what a file may make us
// allocate: a small file can declare a picture of 65 535 x 65 535 pixels.

#include <cstdint>
#include <optional>
#include <string>

namespace platform {

// The machine's physical memory in bytes (0 when the system does not say).
std::uint64_t PhysicalMemoryBytes();

// The default bound of one decoding: half of physical memory (4 GiB when
// the system does not say how much there is), and never more than a quarter
// of what the process can address, which on a 32-bit machine is far less.
std::uint64_t DefaultMemoryBound();

// "1.5 GB", "640 MB", "12 KB", "900 bytes": binary units, one decimal.
std::string FormatBytes(std::uint64_t bytes);

// A size as the command line takes it: a whole number of bytes, or with a
// suffix K, M, G or T (binary units, either case, an optional trailing B):
// "512M", "4G", "1500000". Nothing when the text is not such a size.
std::optional<std::uint64_t> ParseByteSize(const std::string& text);

}  // namespace platform
