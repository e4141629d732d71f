#pragma once
// The block classes of the fast and M.C. encoders: the shape of an 8x8
// block's grey-level histogram in 64 bins of 4 levels.
//   0  a single hill (a flat block, a smooth ramp)
//   1  two or more hills of comparable mass
//   2  one hill holding at least nine times the pixels of the next
// A range block is compared only with domain blocks of its own class.

#include <cstdint>

int ClassifyBlock(const std::uint8_t* block64);
// The same classes for a block of any number of pixels (1 to 65535): the
// histogram of its pixels in the same 64 bins.
int ClassifyPixels(const std::uint8_t* pixels, int count);
