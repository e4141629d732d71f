/*
 * Computes two square grey pictures pixel by pixel, with no image data stored. BackgroundPixels
 * picks the generator: Clouds sums octaves of ValueNoise, which blends hashed Lattice corners,
 * while Waves adds sines and cosines. Both end in Grey, which rounds and clamps to a byte. Nothing
 * is random or kept between calls, so a choice yields the same pixels every time.
 */
#include "resources/Backgrounds.h"

#include <cmath>

namespace resources {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A lattice value in 0..1 that repeats every period cells, so the noise
// built from it tiles.
double Lattice(int x, int y, int period, std::uint32_t seed) {
    // The second modulo brings negative coordinates into range: with period 4, -1 becomes 3 and 4
    // becomes 0.
    x = ((x % period) + period) % period;
    y = ((y % period) + period) % period;
    // Unsigned arithmetic lets the products wrap without undefined behaviour.
    std::uint32_t h = static_cast<std::uint32_t>(x) * 374761393u + static_cast<std::uint32_t>(y) * 668265263u + seed;
    h = (h ^ (h >> 13)) * 1274126177u;
    h ^= h >> 16;
    return (h & 0xFFFFu) / 65535.0;
}

double Smooth(double t) { return t * t * (3.0 - 2.0 * t); }

double ValueNoise(double x, double y, int period, std::uint32_t seed) {
    // Floor rather than a plain cast, so that the fractions stay in 0..1 for negative coordinates
    // too.
    const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
    const double fx = Smooth(x - x0), fy = Smooth(y - y0);
    const double a = Lattice(x0, y0, period, seed), b = Lattice(x0 + 1, y0, period, seed);
    const double c = Lattice(x0, y0 + 1, period, seed), d = Lattice(x0 + 1, y0 + 1, period, seed);
    return (a + (b - a) * fx) * (1.0 - fy) + (c + (d - c) * fx) * fy;
}

std::uint8_t Grey(double v) {
    const long g = std::lround(v);
    return static_cast<std::uint8_t>(g < 0 ? 0 : g > 255 ? 255 : g);
}

// Soft clouds: five octaves of tiling noise over a light sky.
std::vector<std::uint8_t> Clouds() {
    std::vector<std::uint8_t> pixels(kBackgroundSide * kBackgroundSide);
    for (int y = 0; y < kBackgroundSide; ++y)
        for (int x = 0; x < kBackgroundSide; ++x) {
            double sum = 0.0, weight = 0.5, total = 0.0;
            // Cells run 4, 8, 16, 32, 64 across the side, and each octave passes its own count as
            // the period, so its right edge meets its left. The weights add up to 0.96875, hence
            // the division by total.
            for (int octave = 0, cells = 4; octave < 5; ++octave, cells *= 2, weight *= 0.5) {
                const double scale = cells / static_cast<double>(kBackgroundSide);
                sum += weight * ValueNoise(x * scale, y * scale, cells, 0x9E3779B9u + octave);
                total += weight;
            }
            const double n = sum / total;
            // Noise up to 0.35 becomes plain sky, grey 120; from 0.8 up it is full cloud, grey
            // 245.
            const double cloud = Smooth(std::fmin(1.0, std::fmax(0.0, (n - 0.35) / 0.45)));
            pixels[y * kBackgroundSide + x] = Grey(120.0 + 125.0 * cloud);
        }
    return pixels;
}

// Gentle waves of light across a mid-grey field, whole periods on both axes.
std::vector<std::uint8_t> Waves() {
    std::vector<std::uint8_t> pixels(kBackgroundSide * kBackgroundSide);
    for (int y = 0; y < kBackgroundSide; ++y)
        for (int x = 0; x < kBackgroundSide; ++x) {
            const double u = 2.0 * kPi * x / kBackgroundSide, v = 2.0 * kPi * y / kBackgroundSide;
            // Whole multiples of u and v keep the edges seamless. The factors 0.6 and 0.4 hold
            // wave within -1..1, so the greys stay in 50..170.
            const double wave = std::sin(u + 2.0 * v + 1.5 * std::sin(v)) * 0.6 + std::cos(2.0 * u - v) * 0.4;
            pixels[y * kBackgroundSide + x] = Grey(110.0 + 60.0 * wave);
        }
    return pixels;
}

}  // namespace

std::vector<std::uint8_t> BackgroundPixels(Background background) {
    switch (background) {
    case Background::Windows2000: return Waves();
    case Background::Clouds: return Clouds();
    default: return {};
    }
}

}  // namespace resources
