/*
 * Keeps the account of how much memory may still be taken, and converts byte sizes to and from
 * text. Two process-wide atomics hold the state: the budget and the bytes now held. MemoryInUse
 * objects move the second one, MemoryAvailable subtracts it from the first, and CheckMemory throws
 * when a need exceeds the rest.
 */
#include "platform/Memory.h"

#include <unistd.h>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstdio>

namespace platform {

std::uint64_t PhysicalMemoryBytes() {
    const long pages = ::sysconf(_SC_PHYS_PAGES);
    const long pageSize = ::sysconf(_SC_PAGE_SIZE);
    if (pages <= 0 || pageSize <= 0) return 0;
    // Both factors are widened first, since the product can exceed a 32-bit long.
    return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pageSize);
}

std::uint64_t DefaultMemoryBound() {
    const std::uint64_t physical = PhysicalMemoryBytes();
    const std::uint64_t half = physical == 0 ? (std::uint64_t{4} << 30) : physical / 2;
    // With a 32-bit size_t this is just under 1 GiB, so it wins over half of 8 GiB.
    const std::uint64_t addressable = std::uint64_t{SIZE_MAX} / 4;
    return half < addressable ? half : addressable;
}

namespace {
std::atomic<std::uint64_t> budget{0};  // 0: not set, the default
std::atomic<std::uint64_t> inUse{0};
}  // namespace

std::uint64_t MemoryBudget() {
    const std::uint64_t set = budget.load();
    return set != 0 ? set : DefaultMemoryBound();
}

// Setting 0 brings the default back.
void SetMemoryBudget(std::uint64_t bytes) { budget = bytes; }

std::uint64_t MemoryAvailable() {
    const std::uint64_t total = MemoryBudget(), held = inUse.load();
    // More can be held than the budget allows, as MemoryInUse adds without checking and the budget
    // can be lowered later; the answer is then 0, not a wrapped number.
    return held >= total ? 0 : total - held;
}

MemoryInUse::MemoryInUse(std::uint64_t bytes) : bytes_(bytes) { inUse += bytes_; }
MemoryInUse::~MemoryInUse() { inUse -= bytes_; }

OverBudget::OverBudget(std::string what, std::uint64_t need, std::uint64_t bound)
    : text_(std::move(what) + " needs " + FormatBytes(need) + " of memory, more than the bound of " +
            FormatBytes(bound)) {}

// Only compares and reserves nothing; a caller that keeps the memory counts it with a MemoryInUse.
// The bound in the message is what is left: with 200 MB of 512 MB held, it says 312.0 MB.
void CheckMemory(std::uint64_t need, const std::string& what) {
    const std::uint64_t available = MemoryAvailable();
    if (need > available) throw OverBudget(what, need, available);
}

std::string FormatBytes(std::uint64_t bytes) {
    static const char* const units[] = {"KB", "MB", "GB", "TB"};
    if (bytes < 1024) return std::to_string(bytes) + " bytes";
    double value = static_cast<double>(bytes) / 1024.0;
    int unit = 0;
    // Stops at TB, so larger values just get more digits.
    while (value >= 1024.0 && unit < 3) {
        value /= 1024.0;
        ++unit;
    }
    char text[32];
    std::snprintf(text, sizeof text, "%.1f %s", value, units[unit]);
    return text;
}

std::optional<std::uint64_t> ParseByteSize(const std::string& text) {
    std::size_t i = 0;
    std::uint64_t value = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        const std::uint64_t digit = static_cast<std::uint64_t>(text[i] - '0');
        // Tests before multiplying, so value * 10 + digit cannot overflow.
        if (value > (UINT64_MAX - digit) / 10) return std::nullopt;
        value = value * 10 + digit;
        ++i;
    }
    if (i == 0) return std::nullopt;
    std::string suffix;
    for (; i < text.size(); ++i) suffix += static_cast<char>(std::toupper(static_cast<unsigned char>(text[i])));
    // "MB" becomes "M", while a lone "B" stays and means plain bytes.
    if (suffix.size() == 2 && suffix[1] == 'B') suffix.pop_back();
    int shift = 0;
    if (suffix == "K")
        shift = 10;
    else if (suffix == "M")
        shift = 20;
    else if (suffix == "G")
        shift = 30;
    else if (suffix == "T")
        shift = 40;
    else if (!suffix.empty() && suffix != "B")
        return std::nullopt;
    // Refuses what the shift would push out: 16777215T still fits, 16777216T is 2^64 and does not.
    if (shift > 0 && value > (UINT64_MAX >> shift)) return std::nullopt;
    return value << shift;
}

}  // namespace platform
