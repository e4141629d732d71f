#pragma once
// The fixed-grid fractal methods as contenders. A setting of the classical and the fast
// search is the bit pair "C/B" (contrast bits 5 or 6, brightness bits 7 or
// 8); M.C. takes "C/B" with its range 10, or "C/B/R" with a range of R
// percent, and a fixed seed so a run can be repeated.

#include "rd/Contender.h"

namespace rd {

std::vector<const Contender*> FractalContenders();

}  // namespace rd
