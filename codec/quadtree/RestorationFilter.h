#pragma once
// The restoration filter of a quadtree set, which the decoder runs over
// the decoded picture once its iterations are done: the leaves' edges
// smoothed, then a small linear filter, its strength and coefficients
// fitted by the encoder to the picture encoded and stored in the file. The
// iterations themselves never see it: the picture of iteration n + 1 is
// still one pass over the unfiltered picture of iteration n, and the
// filter only makes what is shown and measured. Both stages work in whole
// numbers only, so every decoder gives the same picture.
//
// Edges. Where two horizontally (vertically) adjacent pixels p0 and q0 lie
// in different leaves (the leaf drawn last over each, at the decoding's
// scale), p1 and q1 the pixels beyond them (the nearest inside the
// picture), e = 3 (q0 - p0) - (q1 - p1) moves p0 by + e * edgeStrength /
// 256 and q0 by the same the other way. The moves of both directions are
// summed over the unsmoothed picture, then each pixel becomes
//   p + round_down((moves + 128) / 256)   held in 0..255.
//
// Linear filter. Every pixel falls into one of 21 classes by what the
// edge-smoothed picture holds around it: three directions (the sums of the
// absolute horizontal and vertical second differences over its 3 x 3
// neighbourhood, gh and gv: horizontal where gh > 2 gv, vertical where
// gv > 2 gh, else none) times seven activity levels (gh + gv against six
// thresholds, the level being how many of them it reaches). Each class has
// ten coefficients c_k in 64ths, one for each pair of opposite taps of the
// 5 x 5 square without its corners, (1, 0), (0, 1), (1, 1), (-1, 1), (2, 0),
// (0, 2), (2, 1), (-2, 1), (1, 2), (-1, 2), and the pixel p becomes
//   p + round_down((sum_k c_k (a_k + b_k - 2 p) + 32) / 64)   held in 0..255,
// a_k and b_k the two pixels of pair k (the nearest pixel inside the
// picture for one outside it). A class whose coefficients are all 0 leaves
// its pixels as they are.

#include <array>
#include <cstdint>

namespace quadtree {

constexpr int kFilterDirections = 3;
constexpr int kFilterLevels = 7;
constexpr int kFilterClasses = kFilterDirections * kFilterLevels;
constexpr int kFilterTaps = 10;
constexpr int kFilterShift = 6;  // coefficients in 64ths
constexpr int kFilterCoefficientLimit = 127;
// gh + gv of a pixel is at most 9 * 2 * 510.
constexpr int kFilterActivityBits = 14;

constexpr int kMaximumEdgeStrength = 31;

struct RestorationFilter {
    std::uint8_t edgeStrength = 0;  // 0 (no smoothing) to kMaximumEdgeStrength
    bool linear = false;            // the linear filter is run
    std::array<std::uint16_t, kFilterLevels - 1> thresholds{};
    std::array<std::array<std::int8_t, kFilterTaps>, kFilterClasses> coefficients{};
    bool on() const { return edgeStrength != 0 || linear; }
    bool operator==(const RestorationFilter&) const = default;
};

// The leaves' edges of input smoothed into output (both width x height);
// leafOf names the leaf drawn last over each pixel.
void SmoothLeafEdges(int edgeStrength, const std::uint32_t* leafOf, const std::uint8_t* input, std::uint8_t* output,
                     int width, int height);

// The linear filter of input (width x height) into output, another buffer
// of the same size; with the linear filter off, a copy.
void ApplyLinearFilter(const RestorationFilter& filter, const std::uint8_t* input, std::uint8_t* output, int width,
                       int height);

// The linear filter that brings smoothed closest to source (both width x
// height) in squared error, where that pays, into filter (its edge
// strength kept): a class is kept when 16 times the squared error it takes
// off exceeds bitPrice times the bits it is reckoned to cost, and the
// linear filter is run when its kept classes pay for the thresholds as
// well. Returns 16 times the squared error left plus bitPrice times the
// bits reckoned. Whole-number sums and one fixed order of work: the same
// pictures give the same filter.
std::uint64_t FitLinearFilter(RestorationFilter& filter, const std::uint8_t* smoothed, const std::uint8_t* source,
                              int width, int height, std::uint64_t bitPrice);

// The bits a coefficient takes in the file (QuadtreeFile.cpp): an Elias
// gamma code of its zigzag, reckoned at even odds.
int FilterCoefficientBits(int coefficient);

}  // namespace quadtree
