#pragma once
// The rate-distortion chart as a PNG file, drawn without a display: PSNR
// against bits per pixel on the left, SSIM against bits per pixel on the
// right, one curve per contender, the fractal methods dashed.

#include <string>
#include <vector>

namespace rd {

struct ChartPoint {
    double bpp = 0, psnr = 0, ssim = 0;
};

struct ChartCurve {
    std::string label;
    bool fractal = false;
    std::vector<ChartPoint> points;
};

// False when this build has no chart (PLplot was not found).
bool ChartAvailable();
// Empty when a chart can be drawn here, else why not (no chart in the
// build, or PLplot's cairo driver not installed).
std::string ChartUnusable();

// Writes the chart to path (through a temporary file beside it, so a failure
// leaves what was there). Throws std::runtime_error.
void WriteChart(const std::string& path, const std::string& title, const std::vector<ChartCurve>& curves);

}  // namespace rd
