#pragma once
// The colour scale of the error map: a block's mean squared error per pixel
// from 0 to the largest one shown, through a perceptual ramp from dark violet
// to pale yellow. The square root of the error picks the colour, so the many
// small errors of a good encoding still differ while the few large ones do
// not crowd them into one colour.

#include <cstdint>
#include <vector>

namespace workbench {

struct Rgb {
    std::uint8_t r = 0, g = 0, b = 0;
    bool operator==(const Rgb&) const = default;
};

// The ramp at a fraction from 0 to 1 (held to that range).
Rgb RampColour(double fraction);

class ColourScale {
public:
    // maximum <= 0 gives a scale from 0 to 1.
    explicit ColourScale(double maximum);
    static ColourScale ForValues(const std::vector<double>& values);

    double maximum() const { return maximum_; }
    // Where a value lies on the ramp, 0..1.
    double Fraction(double value) const;
    Rgb Colour(double value) const { return RampColour(Fraction(value)); }
    // The value at a fraction of the ramp (the legend's labels).
    double ValueAt(double fraction) const;
    // Five labelled values from 0 to the maximum, evenly spaced on the ramp.
    std::vector<double> Ticks() const;

private:
    double maximum_;
};

}  // namespace workbench
