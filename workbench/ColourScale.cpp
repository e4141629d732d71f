/*
 * Turns an error value into a colour and back into a legend value: Fraction takes the square root
 * of the share of the maximum, RampColour interpolates between control points, and ValueAt undoes
 * the root for Ticks.
 */
#include "workbench/ColourScale.h"

#include <algorithm>
#include <cmath>

namespace workbench {
namespace {

// Control points of the ramp, evenly spaced.
constexpr Rgb kRamp[] = {{0, 0, 4},     {40, 11, 84},   {101, 21, 110}, {159, 42, 99},
                         {212, 72, 66}, {245, 125, 21}, {250, 193, 39}, {252, 255, 164}};
// Eight control points bound seven segments.
constexpr int kSteps = static_cast<int>(sizeof kRamp / sizeof kRamp[0]) - 1;

}  // namespace

Rgb RampColour(double fraction) {
    if (!(fraction > 0)) fraction = 0;  // NaN too
    fraction = std::min(1.0, fraction);
    const double at = fraction * kSteps;
    // A fraction of 1 gives at = 7; holding i at 6 makes t = 1, so kRamp[i + 1] stays in the
    // table.
    const int i = std::min(kSteps - 1, static_cast<int>(at));
    const double t = at - i;
    const auto mix = [t](int a, int b) { return static_cast<std::uint8_t>(std::lround(a + (b - a) * t)); };
    return {mix(kRamp[i].r, kRamp[i + 1].r), mix(kRamp[i].g, kRamp[i + 1].g), mix(kRamp[i].b, kRamp[i + 1].b)};
}

// The maximum must be positive and finite because Fraction divides by it.
ColourScale::ColourScale(double maximum) : maximum_(maximum > 0 && std::isfinite(maximum) ? maximum : 1.0) {}

ColourScale ColourScale::ForValues(const std::vector<double>& values) {
    double largest = 0;
    for (double v : values)
        if (std::isfinite(v)) largest = std::max(largest, v);
    return ColourScale(largest);
}

double ColourScale::Fraction(double value) const {
    if (!(value > 0)) return 0.0;
    return std::min(1.0, std::sqrt(value / maximum_));
}

// Squaring reverses Fraction, so the ticks lie at 0, 1/16, 1/4, 9/16 and 1 times the maximum.
double ColourScale::ValueAt(double fraction) const {
    fraction = std::clamp(fraction, 0.0, 1.0);
    return fraction * fraction * maximum_;
}

std::vector<double> ColourScale::Ticks() const {
    std::vector<double> ticks;
    for (int i = 0; i <= 4; ++i) ticks.push_back(ValueAt(i / 4.0));
    return ticks;
}

}  // namespace workbench
