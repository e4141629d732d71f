// The figures of a comparison against values computed elsewhere: SSIM and MSE
// of pictures made here (the expected values are scikit-image's
// structural_similarity with gaussian_weights, sigma 1.5, no sample
// covariance, data_range 255), PSNR and bits per pixel, the Bjøntegaard
// deltas of curves whose deltas follow in closed form, and, where
// /usr/bin/python3 has scikit-image, SSIM of further pictures checked against
// it at test time.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "job/Quality.h"
#include "rd/Bjontegaard.h"
#include "support/TempFolder.h"

namespace {

struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
};

std::vector<int> Noise(std::size_t n, std::uint32_t seed) {
    std::vector<int> out(n);
    std::uint64_t x = seed;
    for (auto& v : out) {
        x = (x * 1103515245 + 12345) & 0x7fffffff;
        v = static_cast<int>((x >> 16) & 255);
    }
    return out;
}

Picture Make(int w, int h, const std::function<int(int x, int y, int i)>& f) {
    Picture p{w, h, std::vector<std::uint8_t>(static_cast<std::size_t>(w) * h)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) p.pixels[y * w + x] = static_cast<std::uint8_t>(f(x, y, y * w + x));
    return p;
}
Picture NoisePicture(int w, int h, std::uint32_t seed) {
    const auto n = Noise(static_cast<std::size_t>(w) * h, seed);
    return Make(w, h, [&](int, int, int i) { return n[i]; });
}
Picture Ramp(int w, int h) {
    return Make(w, h, [&](int x, int, int) { return x * 255 / (w - 1); });
}
Picture Rings(int w, int h) {
    return Make(w, h, [](int x, int y, int) { return ((x * x + y * y) >> 3) & 255; });
}
// p with noise of -4 to 4 added, held to 0..255.
Picture Near(const Picture& p, std::uint32_t seed) {
    const auto n = Noise(p.pixels.size(), seed);
    return Make(p.width, p.height, [&](int, int, int i) { return std::clamp(p.pixels[i] + n[i] % 9 - 4, 0, 255); });
}
Picture Flat(int w, int h, int v) {
    return Make(w, h, [&](int, int, int) { return v; });
}

struct Fixture {
    const char* name;
    Picture a, b;
    double ssim, mse;
};

TEST(Metrics, SsimAndMseOfKnownPairs) {
    // Two flat pictures: the structure terms are C2 / C2, so SSIM is the
    // luminance term (2 * 100 * 110 + C1) / (100^2 + 110^2 + C1).
    const double c1 = 2.55 * 2.55;
    const Fixture fixtures[] = {
        {"two noises", NoisePicture(32, 24, 1), NoisePicture(32, 24, 2), 0.008209489239811685, 9940.798177083334},
        {"rings and a little noise", Rings(40, 40), Near(Rings(40, 40), 3), 0.9760564299376557, 6.494375},
        {"one window only", Ramp(11, 11), NoisePicture(11, 11, 4), -0.02384558899867525, 12325.198347107438},
        {"rings against a ramp", Rings(64, 48), Ramp(64, 48), 0.3899288152580425, 8490.981770833334},
        {"ramp and a little noise", Ramp(30, 20), Near(Ramp(30, 20), 5), 0.9845120040281503, 6.408333333333333},
        {"identical", Rings(40, 40), Rings(40, 40), 1.0, 0.0},
        {"flat 100 and flat 110", Flat(16, 16, 100), Flat(16, 16, 110), (22000 + c1) / (22100 + c1), 100.0},
    };
    for (const Fixture& f : fixtures) {
        SCOPED_TRACE(f.name);
        const auto got = quality::Measure(f.a.pixels.data(), f.b.pixels.data(), f.a.width, f.a.height);
        EXPECT_NEAR(got.ssim, f.ssim, 1e-9);
        EXPECT_DOUBLE_EQ(got.mse, f.mse);
        // The same pair the other way round.
        EXPECT_NEAR(quality::Ssim(f.b.pixels.data(), f.a.pixels.data(), f.a.width, f.a.height), f.ssim, 1e-9);
    }
    EXPECT_TRUE(std::isnan(quality::Ssim(Ramp(10, 40).pixels.data(), Ramp(10, 40).pixels.data(), 10, 40)));
}

TEST(Metrics, PsnrAndBitsPerPixel) {
    EXPECT_NEAR(quality::Psnr(100.0), 28.130803608679103, 1e-12);
    // A fraction of a unit of error moves the figure: 1.93 is not 1.
    EXPECT_NEAR(quality::Psnr(1.93), 45.2752, 1e-4);
    EXPECT_NEAR(quality::Psnr(1.0), 48.1308, 1e-4);
    EXPECT_TRUE(std::isinf(quality::Psnr(0.0)));
    EXPECT_DOUBLE_EQ(quality::BitsPerPixel(16914, 512, 512), 16914 * 8.0 / (512 * 512));
    EXPECT_DOUBLE_EQ(quality::BitsPerPixel(100, 0, 10), 0.0);
}

// An anchor whose PSNR is 10 log10(rate) + 40 at rates 0.25 .. 2 bpp.
std::vector<rd::RdPoint> LogCurve(double rateFactor, double psnrShift, const std::vector<double>& rates) {
    std::vector<rd::RdPoint> points;
    for (double r : rates) points.push_back({r * rateFactor, 10 * std::log10(r) + 40 + psnrShift});
    return points;
}

TEST(Metrics, BjontegaardDeltasOfKnownCurves) {
    const std::vector<double> rates = {0.25, 0.5, 1.0, 1.5, 2.0};
    const auto anchor = LogCurve(1.0, 0, rates);
    struct Case {
        const char* name;
        std::vector<rd::RdPoint> test;
        std::optional<double> rate, psnr;
    };
    // 0.8 times the bits for the same PSNR: -20 %, and at the same bits
    // 10 log10(1 / 0.8) = 0.969 dB more. A curve 1 dB up needs
    // 10^(-0.1) of the bits: -20.57 %.
    const Case cases[] = {
        {"the anchor itself", anchor, 0.0, 0.0},
        {"a fifth fewer bits", LogCurve(0.8, 0, rates), -20.0, 10 * std::log10(1 / 0.8)},
        {"one dB up", LogCurve(1.0, 1.0, rates), (std::pow(10.0, -0.1) - 1) * 100, 1.0},
        {"twice the bits, on a part of the range", LogCurve(2.0, 0, {0.3, 0.4, 0.6, 0.8}), 100.0,
         -10 * std::log10(2.0)},
        {"one point only", LogCurve(0.8, 0, {1.0}), std::nullopt, std::nullopt},
        {"two points at one rate", LogCurve(0.8, 0, {1.0, 1.0}), std::nullopt, std::nullopt},
        {"no overlap", LogCurve(100.0, 30, rates), std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto rate = rd::BdRate(anchor, c.test);
        const auto psnr = rd::BdPsnr(anchor, c.test);
        ASSERT_EQ(rate.has_value(), c.rate.has_value());
        ASSERT_EQ(psnr.has_value(), c.psnr.has_value());
        if (rate) {
            EXPECT_NEAR(*rate, *c.rate, 1e-6);
        }
        if (psnr) {
            EXPECT_NEAR(*psnr, *c.psnr, 1e-6);
        }
    }
    // Three distinct rates (four settings, two of one size, as the fractal
    // bit pairs give): a quadratic fit, told by the degree; on a straight
    // curve it is as exact as the cubic.
    int degree = 0;
    const auto three = LogCurve(0.8, 0, {0.5, 1.0, 1.0, 2.0});
    EXPECT_NEAR(*rd::BdPsnr(anchor, three, &degree), 10 * std::log10(1 / 0.8), 1e-6);
    EXPECT_EQ(degree, 2);
    EXPECT_NEAR(*rd::BdRate(anchor, LogCurve(0.8, 0, rates), &degree), -20.0, 1e-6);
    EXPECT_EQ(degree, 3);
    // Points of infinite PSNR (a lossless setting) are left out of the fit.
    auto withLossless = LogCurve(0.8, 0, rates);
    withLossless.push_back({8.0, INFINITY});
    EXPECT_NEAR(*rd::BdRate(anchor, withLossless), -20.0, 1e-6);
}

// Writes p as a binary PGM.
void WritePgm(const Picture& p, const std::string& path) {
    std::ofstream out(path, std::ios::binary);
    out << "P5\n" << p.width << " " << p.height << "\n255\n";
    out.write(reinterpret_cast<const char*>(p.pixels.data()), static_cast<std::streamsize>(p.pixels.size()));
}

TEST(Metrics, SsimAgreesWithScikitImageWhereInstalled) {
    if (std::system("/usr/bin/python3 -c 'import skimage.metrics' >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "/usr/bin/python3 has no scikit-image (python3-skimage)";
    fixtures::TempFolder folder;
    const std::string script = folder / "ssim.py";
    std::ofstream(script) << "import sys, numpy as np\n"
                             "from skimage.metrics import structural_similarity as ssim\n"
                             "def pgm(path):\n"
                             "    data = open(path, 'rb').read()\n"
                             "    parts = data.split(maxsplit=4)\n"
                             "    w, h = int(parts[1]), int(parts[2])\n"
                             "    return np.frombuffer(parts[4], dtype=np.uint8)[:w * h].reshape(h, w)\n"
                             "a, b = pgm(sys.argv[1]), pgm(sys.argv[2])\n"
                             "print(repr(ssim(a, b, gaussian_weights=True, sigma=1.5, "
                             "use_sample_covariance=False, data_range=255)))\n";
    const std::pair<Picture, Picture> pairs[] = {
        {Rings(97, 61), Near(Rings(97, 61), 11)},
        {NoisePicture(50, 73, 12), Near(NoisePicture(50, 73, 12), 13)},
        {Ramp(128, 16), Rings(128, 16)},
    };
    for (const auto& [a, b] : pairs) {
        WritePgm(a, folder / "a.pgm");
        WritePgm(b, folder / "b.pgm");
        const std::string command = "/usr/bin/python3 " + script + " " + (folder / "a.pgm") + " " + (folder / "b.pgm");
        std::FILE* pipe = ::popen(command.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        double expected = NAN;
        ASSERT_EQ(std::fscanf(pipe, "%lf", &expected), 1);
        ::pclose(pipe);
        EXPECT_NEAR(quality::Ssim(a.pixels.data(), b.pixels.data(), a.width, a.height), expected, 1e-9)
            << a.width << " x " << a.height;
    }
}

}  // namespace
