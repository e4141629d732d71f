#pragma once
// An adaptive binary range coder: each binary decision is coded with a
// probability of its being 0 that learns from the decisions before it
// (11-bit probabilities, moved a 32nd of the way at each decision). Values
// of several bits are coded as a binary tree of decisions, each node with a
// probability of its own, most significant bit first.
//
// The encoder keeps a 33-bit low end and a 32-bit range; bytes leave from the
// top of low, with a carry into bytes already held back (a run of 0xFF bytes
// waits until no carry can reach it). The stream starts with one zero byte
// and ends with the four bytes that pin low down. The decoder reads past the
// end of its bytes as zeros and counts how far it did, so a reader can tell
// a stream cut short.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace rangecoder {

using Probability = std::uint16_t;
constexpr int kProbabilityBits = 11;
constexpr Probability kEven = 1 << (kProbabilityBits - 1);
constexpr int kMoveBits = 5;
constexpr std::uint32_t kTop = 1u << 24;

class Encoder {
public:
    static constexpr bool kEncoding = true;

    int Bit(Probability& p, int bit, int moveBits = kMoveBits) {
        const std::uint32_t bound = (range_ >> kProbabilityBits) * p;
        if (bit == 0) {
            range_ = bound;
            p = static_cast<Probability>(p + (((1 << kProbabilityBits) - p) >> moveBits));
        } else {
            low_ += bound;
            range_ -= bound;
            p = static_cast<Probability>(p - (p >> moveBits));
        }
        while (range_ < kTop) {
            range_ <<= 8;
            ShiftLow();
        }
        return bit;
    }

    std::vector<std::uint8_t> Finish() {
        for (int i = 0; i < 5; ++i) ShiftLow();
        return std::move(out_);
    }

private:
    void ShiftLow() {
        if (static_cast<std::uint32_t>(low_) < 0xFF000000u || (low_ >> 32) != 0) {
            const auto carry = static_cast<std::uint8_t>(low_ >> 32);
            std::uint8_t held = cache_;
            do {
                out_.push_back(static_cast<std::uint8_t>(held + carry));
                held = 0xFF;
            } while (--cacheSize_ != 0);
            cache_ = static_cast<std::uint8_t>(low_ >> 24);
        }
        ++cacheSize_;
        low_ = (low_ & 0x00FFFFFFu) << 8;
    }

    std::uint64_t low_ = 0;
    std::uint32_t range_ = 0xFFFFFFFFu;
    std::uint8_t cache_ = 0;
    std::uint64_t cacheSize_ = 1;
    std::vector<std::uint8_t> out_;
};

class Decoder {
public:
    static constexpr bool kEncoding = false;

    Decoder(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
        for (int i = 0; i < 5; ++i) code_ = (code_ << 8) | Next();
    }

    int Bit(Probability& p, int /*ignored*/, int moveBits = kMoveBits) {
        const std::uint32_t bound = (range_ >> kProbabilityBits) * p;
        int bit;
        if (code_ < bound) {
            range_ = bound;
            p = static_cast<Probability>(p + (((1 << kProbabilityBits) - p) >> moveBits));
            bit = 0;
        } else {
            code_ -= bound;
            range_ -= bound;
            p = static_cast<Probability>(p - (p >> moveBits));
            bit = 1;
        }
        while (range_ < kTop) {
            range_ <<= 8;
            code_ = (code_ << 8) | Next();
        }
        return bit;
    }

    // Bytes read beyond the end (as zeros).
    std::size_t overrun() const { return overrun_; }
    // A valid stream starts with a zero byte and keeps code below range.
    bool consistent() const { return (size_ == 0 || data_[0] == 0) && code_ < range_; }

private:
    std::uint32_t Next() {
        if (position_ < size_) return data_[position_++];
        ++overrun_;
        return 0;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    std::size_t overrun_ = 0;
    std::uint32_t code_ = 0;
    std::uint32_t range_ = 0xFFFFFFFFu;
};

// A value of bits bits coded as a tree of decisions; probabilities holds
// 2^bits entries (entry 0 unused). Encoding codes value and returns it;
// decoding returns the value read.
template <class Coder>
std::uint32_t Tree(Coder& coder, Probability* probabilities, int bits, std::uint32_t value) {
    std::uint32_t node = 1;
    for (int b = bits - 1; b >= 0; --b) {
        const int bit = coder.Bit(probabilities[node], static_cast<int>((value >> b) & 1u));
        node = (node << 1) | static_cast<std::uint32_t>(bit);
    }
    return node - (1u << bits);
}

// A probability that learns fast while it has seen few decisions: moved
// a quarter of the way at first, then an eighth, a sixteenth, and from its
// sixteenth decision on a 32nd, like Probability.
constexpr Probability kNearestEdge = 32;
struct Adaptive {
    Probability p = kEven;
    std::uint8_t seen = 0;
};

template <class Coder>
int Bit(Coder& coder, Adaptive& a, int bit) {
    const int moveBits = a.seen < 2 ? 2 : a.seen < 6 ? 3 : a.seen < 15 ? 4 : kMoveBits;
    if (a.seen < 15) ++a.seen;
    const int coded = coder.Bit(a.p, bit, moveBits);
    // Held within the range a Probability reaches, so no decision costs
    // less than a 40th of a bit (readers bound counts by that).
    a.p = std::clamp<Probability>(a.p, kNearestEdge, (1 << kProbabilityBits) - kNearestEdge);
    return coded;
}

// Tree over Adaptive probabilities.
template <class Coder>
std::uint32_t Tree(Coder& coder, Adaptive* probabilities, int bits, std::uint32_t value) {
    std::uint32_t node = 1;
    for (int b = bits - 1; b >= 0; --b) {
        const int bit = Bit(coder, probabilities[node], static_cast<int>((value >> b) & 1u));
        node = (node << 1) | static_cast<std::uint32_t>(bit);
    }
    return node - (1u << bits);
}

// The cost in bits of coding value by Tree now, without coding it.
double TreeCost(const Probability* probabilities, int bits, std::uint32_t value);

}  // namespace rangecoder
