#pragma once
// How much memory the machine has, for bounds on what a file may make us
// allocate: a small file can declare a picture of 65 535 x 65 535 pixels.

#include <cstdint>
#include <new>
#include <optional>
#include <string>

namespace platform {

// The machine's physical memory in bytes (0 when the system does not say).
std::uint64_t PhysicalMemoryBytes();

// The default bound of one decoding: half of physical memory (4 GiB when
// the system does not say how much there is), and never more than a quarter
// of what the process can address, which on a 32-bit machine is far less.
std::uint64_t DefaultMemoryBound();

// The one bound on the memory a file may make the program take, asked by
// every reader before it allocates for what a file declares, and by every
// command before it allocates a picture or a decoding: DefaultMemoryBound()
// until set (the command-line tool's --max-memory sets it). What is held
// meanwhile (the first picture of a comparison, a transform set being
// decoded) is counted against it through MemoryInUse.
std::uint64_t MemoryBudget();
void SetMemoryBudget(std::uint64_t bytes);
// The part of the budget not held by a MemoryInUse.
std::uint64_t MemoryAvailable();

// Bytes held against the budget for the life of this object.
class MemoryInUse {
public:
    explicit MemoryInUse(std::uint64_t bytes);
    ~MemoryInUse();
    MemoryInUse(const MemoryInUse&) = delete;
    MemoryInUse& operator=(const MemoryInUse&) = delete;

private:
    std::uint64_t bytes_;
};

// A file that asks for more than the budget holds: refused before anything
// is allocated. It is a kind of exhausted memory, so every place that
// handles std::bad_alloc handles it; what() is the sentence for the user:
// "a 30000 x 30000 picture needs 858.3 MB of memory, more than the bound of 512.0 MB".
class OverBudget : public std::bad_alloc {
public:
    OverBudget(std::string what, std::uint64_t need, std::uint64_t bound);
    const char* what() const noexcept override { return text_.c_str(); }

private:
    std::string text_;
};

// Throws OverBudget for what ("a 30000 x 30000 picture") when need bytes
// exceed what the budget has available.
void CheckMemory(std::uint64_t need, const std::string& what);

// "1.5 GB", "640 MB", "12 KB", "900 bytes": binary units, one decimal.
std::string FormatBytes(std::uint64_t bytes);

// A size as the command line takes it: a whole number of bytes, or with a
// suffix K, M, G or T (binary units, either case, an optional trailing B):
// "512M", "4G", "1500000". Nothing when the text is not such a size.
std::optional<std::uint64_t> ParseByteSize(const std::string& text);

}  // namespace platform
