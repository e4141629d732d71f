#pragma once
// A quadtree file of a size asked for (encode --bytes, --bpp), found by
// bisection on the tolerance: the file shrinks as the tolerance grows,
// though not strictly, so every tolerance tried is kept in mind and the
// smallest one whose file fits wins; the file given is that one, never
// larger than asked. The command-line tool and the Python module search
// with this one routine, so both give the same file.

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "codec/quadtree/QuadtreeEncoder.h"

// One encoding of request into tiles (fresh) with control; false when it
// was stopped, which ends the search.
using QuadtreeEncodeCall =
    std::function<bool(quadtree::Control& control, const quadtree::Request& request, quadtree::Tiles& tiles)>;

struct QuadtreeTargetResult {
    bool stopped = false;
    // The smallest tolerance tried whose file fits, its set (seconds: the CPU
    // seconds of every encoding up to it) and the set's file.
    std::optional<quadtree::QuadtreeImage> set;
    std::vector<std::uint8_t> bytes;
    quadtree::Tiles tiles;              // the set's tiles
    std::int32_t meanSquaredError = 0;  // the encoder's figure, before the file holds it at 65 535
    double tolerance = 0.0;
    // When nothing fits: the length of the file at the largest tolerance.
    std::uint64_t smallestBytes = 0;
    double cpuSeconds = 0.0;  // of every encoding tried
};

// request's tolerance is ignored; threads is handed to each encoding.
QuadtreeTargetResult FitQuadtreeToSize(const quadtree::Request& request, std::uint64_t targetBytes, int threads,
                                       const QuadtreeEncodeCall& encode);
