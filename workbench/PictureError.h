#pragma once
// How far one grey picture lies from another: over the whole picture (the
// convergence figures), over each range block (the error map and the block
// inspector), and pixel by pixel (the difference view).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "workbench/BlockPlacement.h"

struct RasterImage;
struct TransformArrays;
namespace quadtree {
struct QuadtreeImage;
}

namespace workbench {

// Sum of (a[i] - b[i])^2 over n pixels.
std::uint64_t SumSquaredDifference(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);
// The mean of the squared differences, as a fraction (0 for n = 0).
double MeanSquaredError(const std::uint8_t* a, const std::uint8_t* b, std::size_t n);
// 10 log10(255^2 / mse) in dB; infinite for identical pictures.
double Psnr(double meanSquaredError);

// One step of a decoding watched: the sums of squared differences of the new
// iterate to the one before (kept in before, which then takes the new one)
// and to reference (when not null), in one pass over the pixels.
struct StepSums {
    std::uint64_t change = 0;
    std::uint64_t toReference = 0;
};
StepSums TakeStep(const std::uint8_t* iterate, std::uint8_t* before, const std::uint8_t* reference, std::size_t n);

// Sum of squared differences over one square of two pictures width wide.
std::uint64_t SquareError(const std::uint8_t* a, const std::uint8_t* b, int width, const PixelRect& square);

// Mean squared error per pixel of every range block of two pictures of the
// placement's picture size, in grid order.
std::vector<double> BlockErrors(const BlockPlacement& placement, const std::uint8_t* decoded,
                                const std::uint8_t* reference);

// The error of block k's map applied to the picture itself at original size
// (its collage error), with the encoder's formula: what an encoder of this
// picture stored as the block's best error when it chose this map. The
// picture is setWidth x setHeight; 0 when k lies outside the arrays.
std::uint32_t MapError(const std::uint8_t* picture, int setWidth, int setHeight, const TransformArrays& arrays,
                       double scaleStep, double offsetStep, std::size_t k);

// The same for leaf k of an adaptive partition of picture (the set's size).
std::uint32_t LeafMapError(const std::uint8_t* picture, const quadtree::QuadtreeImage& set, std::size_t k);

// |decoded - reference| times magnification, held at 255.
void DifferencePicture(const RasterImage& decoded, const RasterImage& reference, int magnification, RasterImage& out);
// The largest power of two from 1 to 64 that keeps 99% of the differences
// below white, so small errors show without the largest burning out.
int ChooseMagnification(const RasterImage& decoded, const RasterImage& reference);

}  // namespace workbench
