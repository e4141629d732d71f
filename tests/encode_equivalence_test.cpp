// The codec's encoders against the reference loops: the same arrays,
// bestError, error figure, result and final state for every picture,
// setting, start row and thread count.

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codec/EncoderCommon.h"
#include "codec/dsp/Dot8.h"
#include "encode_support.h"
#include "support/Fixtures.h"

using namespace encode_support;

namespace {

struct Picture {
    std::string name;
    int W;
    int H;
    std::vector<std::uint8_t> pixels;
};

std::vector<Picture> Pictures() {
    std::vector<Picture> pictures;
    pictures.push_back({"natural", 40, 40, fixtures::NaturalPicture(40, 40, 21).pixels});
    pictures.push_back({"flat", 32, 24, fixtures::FlatPicture(32, 24, 77).pixels});
    // Sides that are not multiples of 8: the last block column or row overlaps.
    pictures.push_back({"odd 37x29", 37, 29, fixtures::NaturalPicture(37, 29, 22).pixels});
    pictures.push_back({"odd 45x64", 45, 64, fixtures::NaturalPicture(45, 64, 23).pixels});
    // Many candidates of equal error: only the first met may stay.
    std::vector<std::uint8_t> checker(40 * 32), stripes(48 * 24);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 40; ++x) checker[y * 40 + x] = ((x / 2 + y / 2) % 2) ? 220 : 30;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 48; ++x) stripes[y * 48 + x] = static_cast<std::uint8_t>((x % 6) * 40 + (y % 3));
    pictures.push_back({"checkerboard", 40, 32, checker});
    pictures.push_back({"stripes", 48, 24, stripes});
    return pictures;
}

// A job resumed from a middle row: arrays and best errors as some earlier
// run might have left them, a mix of small and large errors.
Outcome Prefilled(int W, int H) {
    Outcome o = FreshStart(W, H);
    std::mt19937 random(5);
    for (std::size_t k = 0; k < o.arrays.size(); ++k) {
        // A damaged checkpoint may hold any error at all.
        o.bestError[k] = k % 3 == 0 ? encoder::kInitialBestError : k % 5 == 1 ? 0xffffffffu : random() % 3000;
        o.arrays.scales[k] = static_cast<std::int8_t>(static_cast<int>(random() % 31) - 15);
        o.arrays.offsets[k] = static_cast<std::uint8_t>(random() % 128);
        o.arrays.isometries[k] = static_cast<std::uint8_t>(random() % 8);
        o.arrays.domainX[k] = static_cast<std::uint16_t>(random() % (W - 15));
        o.arrays.domainY[k] = static_cast<std::uint16_t>(random() % (H - 15));
    }
    return o;
}

const char* MethodName(Method m) { return m == Method::Classical ? "classical" : m == Method::Fast ? "fast" : "M.C."; }

void ExpectSame(const Outcome& fast, const Outcome& ref, const std::string& what) {
    EXPECT_EQ(fast.arrays.scales, ref.arrays.scales) << what;
    EXPECT_EQ(fast.arrays.offsets, ref.arrays.offsets) << what;
    EXPECT_EQ(fast.arrays.isometries, ref.arrays.isometries) << what;
    EXPECT_EQ(fast.arrays.domainX, ref.arrays.domainX) << what;
    EXPECT_EQ(fast.arrays.domainY, ref.arrays.domainY) << what;
    EXPECT_EQ(fast.bestError, ref.bestError) << what;
    EXPECT_EQ(fast.meanSquaredError, ref.meanSquaredError) << what;
    EXPECT_EQ(fast.result, ref.result) << what;
    EXPECT_EQ(fast.state, ref.state) << what;
    EXPECT_EQ(fast.progress, ref.progress) << what;
    EXPECT_EQ(fast.currentRow, ref.currentRow) << what;
}

TEST(EncoderEquivalence, CodecEncodersMatchTheReference) {
    for (const Picture& picture : Pictures()) {
        for (const auto& [cb, bb] : std::vector<std::pair<int, int>>{{5, 7}, {6, 8}}) {
            for (const std::uint16_t startRow : {std::uint16_t{0}, static_cast<std::uint16_t>((picture.H - 15) / 2)}) {
                for (const Method method : {Method::Classical, Method::Fast, Method::MC}) {
                    Settings settings;
                    settings.contrastBits = cb;
                    settings.brightnessBits = bb;
                    settings.range = 60;
                    // An M.C. start row counts W samples a row.
                    const std::uint16_t start =
                        method == Method::MC ? static_cast<std::uint16_t>(startRow / 3) : startRow;
                    const Outcome begin = start == 0 ? FreshStart(picture.W, picture.H)
                                                     : Prefilled(picture.W, picture.H);
                    FractalCodec referenceCodec;
                    referenceCodec.seed = 1234;
                    const Outcome ref = Encode(Engine::Reference, method, referenceCodec, picture.pixels, picture.W,
                                               picture.H, settings, start, begin);
                    for (const int threads : {1, 2, 3, 7}) {
                        FractalCodec codec;
                        codec.seed = 1234;
                        codec.threads = threads;
                        codec.meanSquaredError = referenceCodec.meanSquaredError.load();
                        const Outcome fast = Encode(Engine::Codec, method, codec, picture.pixels, picture.W,
                                                    picture.H, settings, start, begin);
                        ExpectSame(fast, ref,
                                   picture.name + " " + MethodName(method) + " bits " + std::to_string(cb) + "/" +
                                       std::to_string(bb) + " start " + std::to_string(start) + " threads " +
                                       std::to_string(threads));
                    }
                }
            }
        }
    }
}

TEST(EncoderEquivalence, LargerPictureOnAllCores) {
    // Big enough that every thread gets many blocks of every class.
    const int W = 96, H = 80;
    const auto picture = fixtures::NaturalPicture(W, H, 31).pixels;
    for (const Method method : {Method::Classical, Method::Fast, Method::MC}) {
        FractalCodec referenceCodec, codec;
        referenceCodec.seed = codec.seed = 8;
        codec.threads = 0;
        codec.userCpuMicroseconds = 1'000'000'000'000ull;  // a previous call's: reset on entry
        Settings settings;
        settings.range = 30;
        const Outcome ref = Encode(Engine::Reference, method, referenceCodec, picture, W, H, settings);
        const Outcome fast = Encode(Engine::Codec, method, codec, picture, W, H, settings);
        ExpectSame(fast, ref, MethodName(method));
        EXPECT_GT(codec.userCpuMicroseconds.load(), 0u);
        EXPECT_LT(codec.userCpuMicroseconds.load(), 1'000'000'000'000ull);
    }
}

TEST(EncoderEquivalence, TooSmallPicturesMatchTheReference) {
    for (const auto& [W, H] : std::vector<std::pair<int, int>>{{16, 16}, {15, 40}, {5, 40}, {40, 16}, {8, 8}, {5, 5}, {0, 0}}) {
        const auto picture = fixtures::NaturalPicture(std::max(W, 1), std::max(H, 1), 2).pixels;
        for (const Method method : {Method::Classical, Method::Fast, Method::MC}) {
            FractalCodec referenceCodec, codec;
            referenceCodec.seed = codec.seed = 3;
            Settings settings;
            settings.range = 100;
            const Outcome ref = Encode(Engine::Reference, method, referenceCodec, picture, W, H, settings);
            const Outcome fast = Encode(Engine::Codec, method, codec, picture, W, H, settings);
            ExpectSame(fast, ref, std::to_string(W) + "x" + std::to_string(H) + " " + MethodName(method));
        }
    }
}

TEST(EncoderEquivalence, StartRowsPastTheEndOnlyMeasure) {
    // Past the last domain row, or (M.C.) W * startRow not below N: no search.
    const int W = 40, H = 40;
    const auto picture = fixtures::NaturalPicture(W, H, 4).pixels;
    for (const Method method : {Method::Classical, Method::Fast, Method::MC}) {
        for (const std::uint16_t startRow : {std::uint16_t{25}, std::uint16_t{30}}) {
            FractalCodec referenceCodec, codec;
            referenceCodec.seed = codec.seed = 3;
            Settings settings;
            settings.range = 100;  // N = 625 < 40 * 25
            const Outcome begin = Prefilled(W, H);
            const Outcome ref = Encode(Engine::Reference, method, referenceCodec, picture, W, H, settings, startRow, begin);
            const Outcome fast = Encode(Engine::Codec, method, codec, picture, W, H, settings, startRow, begin);
            ExpectSame(fast, ref, std::string(MethodName(method)) + " from " + std::to_string(startRow));
            EXPECT_TRUE(fast.SameTransformSet(begin));
            EXPECT_EQ(fast.currentRow, startRow);
            EXPECT_EQ(fast.progress, 0);
        }
    }
}

TEST(Dot8, KernelsMatchThePlainVersion) {
    std::mt19937 random(9);
    std::vector<std::uint8_t> domain(64), variants(512);
    std::int32_t expected[8], actual[8];
    std::vector<dsp::Dot8Fn> kernels = {dsp::Dot8Kernel()};
#if defined(__x86_64__) || defined(__i386__)
    if (__builtin_cpu_supports("avx2")) kernels.push_back(dsp::Dot8Avx2);
    if (__builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512bw") &&
        __builtin_cpu_supports("avx512vnni"))
        kernels.push_back(dsp::Dot8Avx512Vnni);
#endif
    for (int trial = 0; trial < 300; ++trial) {
        // The first trials hold the extremes: every value 255, or 0.
        const int ceiling = trial < 2 ? 255 * (1 - trial) : static_cast<int>(random() % 256);
        for (auto& d : domain) d = static_cast<std::uint8_t>(trial < 2 ? ceiling : random() % (ceiling + 1));
        for (auto& v : variants) v = static_cast<std::uint8_t>(trial < 2 ? ceiling : random() % 256);
        std::int32_t domainSum = 0;
        for (const auto d : domain) domainSum += d;
        const std::int32_t base = static_cast<std::int32_t>(random() % (64 * 255 * 64 * 255 + 1));
        dsp::Dot8Plain(domain.data(), variants.data(), domainSum, base, -1, expected);
        // Thresholds around the squares themselves, where the screen flips.
        const std::int64_t C = 64 * static_cast<std::int64_t>(expected[trial % 8]) - base;
        for (const std::int64_t threshold : {std::int64_t{-1}, std::int64_t{0}, C * C - 1, C * C, C * C + 1,
                                             std::int64_t{1} << 56}) {
            const unsigned want = dsp::Dot8Plain(domain.data(), variants.data(), domainSum, base, threshold, expected);
            for (const dsp::Dot8Fn kernel : kernels) {
                ASSERT_EQ(kernel(domain.data(), variants.data(), domainSum, base, threshold, actual), want) << trial;
                for (int l = 0; l < 8; ++l) ASSERT_EQ(actual[l], expected[l]) << trial << " " << l;
            }
        }
    }
}

}  // namespace
