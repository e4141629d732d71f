#pragma once
// The figures a decoding is judged by: the mean squared error as a fraction,
// PSNR from it, SSIM, and the bits each pixel costs. Every PSNR the tools
// show comes from here, measured on the decoding itself; the whole-number
// error figure a transform set stores is not used for it.

#include <cstdint>
#include <vector>

struct CompressedImage;

namespace quality {

struct Figures {
    double mse = 0;   // mean of the squared differences, not rounded
    double psnr = 0;  // 10 log10(255^2 / mse) dB; infinite for identical pictures
    double ssim = 0;  // mean SSIM; NaN for a picture under 11 pixels on a side
};

// 10 log10(255^2 / mse) in dB; infinite for 0.
double Psnr(double meanSquaredError);

// Structural similarity of two grey pictures width x height: the mean, over
// every 11 x 11 window that lies wholly inside the picture, of
//   (2 mx my + C1)(2 sxy + C2) / ((mx^2 + my^2 + C1)(sx^2 + sy^2 + C2))
// with Gaussian weights of sigma 1.5 (normalised), C1 = (0.01 * 255)^2 and
// C2 = (0.03 * 255)^2, the variances and covariance weighted the same way.
// NaN when a side is below 11.
double Ssim(const std::uint8_t* a, const std::uint8_t* b, int width, int height);

// MSE, PSNR and SSIM of decoded against source, both width x height.
Figures Measure(const std::uint8_t* source, const std::uint8_t* decoded, int width, int height);

// bytes * 8 / (width * height); 0 for an empty picture.
double BitsPerPixel(std::uint64_t bytes, int width, int height);

// The decoding an encoder measures itself by: 20 passes of the set at its
// own size from an all-black picture.
std::vector<std::uint8_t> MeasuredDecoding(const CompressedImage& set);

}  // namespace quality
