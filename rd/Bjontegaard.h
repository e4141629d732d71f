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
// Each curve needs at least four points of finite PSNR and distinct rates;
// otherwise, or when the ranges do not overlap, there is no figure.

#include <optional>
#include <vector>

namespace rd {

struct RdPoint {
    double rate = 0;  // bits per pixel
    double psnr = 0;  // dB
};

std::optional<double> BdRate(const std::vector<RdPoint>& anchor, const std::vector<RdPoint>& test);
std::optional<double> BdPsnr(const std::vector<RdPoint>& anchor, const std::vector<RdPoint>& test);

}  // namespace rd
