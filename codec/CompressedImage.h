#pragma once
// The transform set of one 8-bit grey picture: for every 8x8 range block the
// affine map that rebuilds it from a 16x16 domain block of the same picture,
// shrunk to 8x8, turned by one of eight isometries, scaled and raised.
//
// Map of block k: a shrunk, turned domain pixel d becomes S * d + O with
//   S = scales[k] * scaleStep,   scaleStep  = 2 / (2^contrastBits - 2)
//   O = offsets[k] * offsetStep, offsetStep = 256 / 2^brightnessBits
// and the encoders keep -1 <= S <= 1 and 0 <= O <= 255.
//
// Isometries, result pixel (r, c) of an N x N block taken from the source at:
//   0 (r, c) identity              4 (N-1-r, c) mirror top to bottom
//   1 (N-1-c, r) 90 deg clockwise  5 (r, N-1-c) mirror left to right
//   2 (N-1-r, N-1-c) 180 deg       6 (c, r) transpose
//   3 (c, N-1-r) 90 deg counter    7 (N-1-c, N-1-r) anti-diagonal mirror

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/BlockGrid.h"

// The five parallel per-block arrays. An encoding job shares them between its
// transform set and its resume state, so they live behind a shared pointer and
// are released once, by whichever of the two lets go last.
struct TransformArrays {
    std::vector<std::int8_t> scales;
    std::vector<std::uint8_t> offsets;
    std::vector<std::uint8_t> isometries;
    std::vector<std::uint16_t> domainX;
    std::vector<std::uint16_t> domainY;

    // n blocks, each starting as the map domain (0, 0), isometry 0, s = 0,
    // o = 0: a valid map, since a block no candidate ever fits keeps it.
    explicit TransformArrays(std::size_t n)
        : scales(n, 0), offsets(n, 0), isometries(n, 0), domainX(n, 0), domainY(n, 0) {}
    std::size_t size() const { return scales.size(); }
    bool operator==(const TransformArrays&) const = default;
};

double ScaleStep(int contrastBits);
double OffsetStep(int brightnessBits);

struct CompressedImage {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::shared_ptr<TransformArrays> arrays;  // empty until allocated or read
    std::uint32_t encodingSeconds = 0;
    std::uint16_t meanSquaredError = 0;
    std::int32_t brightnessBits = 7;
    std::int32_t contrastBits = 5;
    double scaleStep = 0.0;
    double offsetStep = 0.0;

    bool ownsArrays() const { return arrays != nullptr; }
    std::size_t blockCount() const { return BlockCount(width, height); }
    BlockGrid grid() const { return BlockGrid(width, height); }

    // Sets the two steps from the bit widths.
    void ComputeSteps();
    // Allocates fresh arrays for the block count of width x height.
    void AllocateArrays();
};
