#pragma once
// The bit streams of the compressed file and the checkpoint: fields are
// appended most significant bit first, and the stream is cut into bytes from
// its start, so its first bit is the top bit of the first byte. The low bits
// of a last byte that carry no data are 0.

#include <cstddef>
#include <cstdint>
#include <vector>

class BitWriter {
public:
    explicit BitWriter(std::size_t reserveBytes = 0) { bytes_.reserve(reserveBytes); }

    // Appends the low `bits` bits of value (bits from 0 to 32).
    void Put(std::uint32_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            current_ = static_cast<std::uint8_t>((current_ << 1) | ((value >> i) & 1u));
            if (++filled_ == 8) {
                bytes_.push_back(current_);
                current_ = 0;
                filled_ = 0;
            }
        }
    }

    // The packed bytes, the last one padded with zero bits.
    std::vector<std::uint8_t> Finish() {
        if (filled_ > 0) {
            bytes_.push_back(static_cast<std::uint8_t>(current_ << (8 - filled_)));
            current_ = 0;
            filled_ = 0;
        }
        return std::move(bytes_);
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint8_t current_ = 0;
    int filled_ = 0;
};

class BitReader {
public:
    BitReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    // Takes the next `bits` bits (0 to 32) as an unsigned number. Past the
    // end of the data the missing bits read as 0: callers size the data
    // first, so this only keeps a damaged stream from reading outside it.
    std::uint32_t Get(int bits) {
        std::uint32_t value = 0;
        for (int i = 0; i < bits; ++i) {
            const std::size_t byte = static_cast<std::size_t>(position_ >> 3);
            std::uint32_t bit = 0;
            if (byte < size_) bit = (data_[byte] >> (7 - (position_ & 7))) & 1u;
            value = (value << 1) | bit;
            ++position_;
        }
        return value;
    }

private:
    const std::uint8_t* data_;
    std::size_t size_;
    std::uint64_t position_ = 0;
};
