#pragma once
// One call of an encoder: the picture, the arrays it writes and the choices
// of the job. The encoders take it with the control they share with their
// caller (EncoderControl.h):
//   bool Encode(EncoderControl& control, const EncodeRequest& request);
// true when the search ran to its end and the final measurement is in
// control.meanSquaredError, false when it was stopped.

#include <cstdint>
#include <optional>

struct TransformArrays;

struct EncodeRequest {
    const std::uint8_t* picture = nullptr;
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    // One entry per range block each. With startRow 0 bestError is reset,
    // otherwise the search resumes from that domain row (M.C.: from
    // width * startRow samples) with what they hold.
    TransformArrays* arrays = nullptr;
    std::uint32_t* bestError = nullptr;
    int contrastBits = 5;
    int brightnessBits = 7;
    // M.C.: the percentage (10..100) of the domain positions drawn.
    int range = 10;
    // Fixes the M.C. generator's seed for repeatable runs; otherwise it is
    // seeded from the calendar time in whole seconds.
    std::optional<std::uint32_t> seed;
    std::uint16_t startRow = 0;
    // The rows of range blocks searched (BlockGrid rows): blockRows rows
    // from firstBlockRow; blockRows 0 means every row. The entries of the
    // other blocks are left as they are. Each block's search is its own (the
    // whole domain pool, in the same order; M.C.: the same draws), so rows
    // searched apart and put together give the maps of one whole search.
    std::uint16_t firstBlockRow = 0;
    std::uint16_t blockRows = 0;
};

using EncoderEntry = bool (*)(struct EncoderControl& control, const EncodeRequest& request);
