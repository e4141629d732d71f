#pragma once
// info --blocks and decode --trace: the facts the workbench's views show,
// as lines (or JSON objects, one a line) a script can read.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "codec/CompressedImage.h"
#include "files/RasterImage.h"

namespace cli {

// One line per range block of set: position, domain (where the decoder reads
// it, and the stored one when that lies outside), isometry, scale and offset
// as index and value; with bestError (a checkpoint's), the block's error.
void PrintBlocks(const CompressedImage& set, const std::vector<std::uint32_t>* bestError, bool json);

// Decodes set at factor over output, passes passes one at a time, and
// prints, per iteration, the mean squared error and PSNR against reference
// (from iteration 0), or without one their change from the iteration before
// (from iteration 1).
void DecodeWithTrace(const CompressedImage& set, double factor, RasterImage& output, int passes,
                     const RasterImage* reference, bool json, std::FILE* out);

}  // namespace cli
