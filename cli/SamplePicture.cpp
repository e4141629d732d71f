/*
 * Computes a grey test picture from formulas alone, given only its size. Each pixel starts as sky
 * and is overwritten in turn by sun, far hills and near field, so later layers hide earlier ones,
 * and grain comes last. The noise seed is fixed, so a given size gets the same grain on each run.
 */
#include "cli/SamplePicture.h"

#include <algorithm>
#include <cmath>

RasterImage MakeSamplePicture(int width, int height) {
    RasterImage picture;
    picture.Allocate(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    const double w = width, h = height;
    std::uint32_t noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = x / w, v = y / h;
            double g = 200.0 - 90.0 * v;                          // sky, darker towards the hills
            const double sx = (x - 0.72 * w) / h, sy = v - 0.22;  // round whatever the shape
            const double sun = std::sqrt(sx * sx + sy * sy);
            if (sun < 0.09)
                g = 250.0;
            else if (sun < 0.12)
                g = std::max(g, 250.0 - (sun - 0.09) * 1500.0);
            const double far = 0.55 + 0.06 * std::sin(u * 9.0) + 0.03 * std::sin(u * 23.0 + 1.0);
            const double near = 0.70 + 0.08 * std::sin(u * 5.0 + 2.0);
            if (v > far) g = 120.0 - 40.0 * (v - far);
            // near is at least 0.62, so v - 0.5 stays above 0.12 here and the division cannot meet
            // zero.
            if (v > near) {
                // A ploughed field: stripes converging to the horizon.
                const double stripe = std::sin((u - 0.5) / (v - 0.5) * 40.0);
                g = 70.0 + 25.0 * stripe + 40.0 * (v - near);
            }
            noise = noise * 1664525u + 1013904223u;
            // The top two bits give 0 to 3, so the grain is -1.5, -0.5, 0.5 or 1.5 and averages
            // out near zero.
            g += static_cast<double>(noise >> 30) - 1.5;  // a little film grain
            picture.pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint8_t>(std::clamp(std::lround(g), 0L, 255L));
        }
    }
    return picture;
}
