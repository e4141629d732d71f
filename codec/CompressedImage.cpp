/*
 * Turns bit widths into the steps of the stored integers: 5 contrast bits give 2 / 30, 7
 * brightness bits give 256 / 128 = 2.
 */
#include "codec/CompressedImage.h"

double ScaleStep(int contrastBits) { return 2.0 / (static_cast<double>(1 << contrastBits) - 2.0); }

double OffsetStep(int brightnessBits) { return 256.0 / static_cast<double>(1 << brightnessBits); }

void CompressedImage::ComputeSteps() {
    scaleStep = ScaleStep(contrastBits);
    offsetStep = OffsetStep(brightnessBits);
}

void CompressedImage::AllocateArrays() { arrays = std::make_shared<TransformArrays>(blockCount()); }
