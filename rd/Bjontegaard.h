#pragma once
// The Bjøntegaard deltas of one rate-distortion curve against an anchor, as
// compression papers report them: each curve is fitted with a cubic
// polynomial (least squares) and the two fits are compared where the curves
// overlap.
//   BD-rate: log10(rate) as a function of PSNR, the mean difference over the
//            common PSNR range, as a percentage of the anchor's rate
//            (negative: fewer bits for the same quality);
//   BD-PSNR: PSNR as a function of log10(rate), the mean difference in dB
//            over the common rate range (positive: better quality).
// A curve of fewer than four distinct abscissae (the fractal methods' four
// bit pairs make three distinct rates: 5 + 8 bits cost what 6 + 7 do) is
// fitted with the highest degree they allow; degree, when given, is set to
// the lower of the two fits' degrees, 3 as the papers have it. A curve of
// fewer than two distinct abscissae, or curves whose ranges do not overlap,
// give no figure. Points of infinite PSNR are left out.

#include <optional>
#include <vector>

namespace rd {

struct RdPoint {
    double rate = 0;  // bits per pixel
    double psnr = 0;  // dB
};

std::optional<double> BdRate(const std::vector<RdPoint>& anchor, const std::vector<RdPoint>& test,
                             int* degree = nullptr);
std::optional<double> BdPsnr(const std::vector<RdPoint>& anchor, const std::vector<RdPoint>& test,
                             int* degree = nullptr);

}  // namespace rd
