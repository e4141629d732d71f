#include <gtest/gtest.h>

#include <algorithm>

#include "codec/CompressedImage.h"
#include "codec/Decoder.h"
#include "codec/reference/ReferenceDecoder.h"
#include "support/Fixtures.h"

namespace {

// A transform set of w x h whose every block has the same map.
CompressedImage UniformSet(int w, int h, int s, int o, int iso, int dx, int dy, int cb = 5, int bb = 7) {
    CompressedImage set;
    set.width = static_cast<std::uint16_t>(w);
    set.height = static_cast<std::uint16_t>(h);
    set.contrastBits = cb;
    set.brightnessBits = bb;
    set.ComputeSteps();
    set.AllocateArrays();
    auto& a = *set.arrays;
    std::fill(a.scales.begin(), a.scales.end(), static_cast<std::int8_t>(s));
    std::fill(a.offsets.begin(), a.offsets.end(), static_cast<std::uint8_t>(o));
    std::fill(a.isometries.begin(), a.isometries.end(), static_cast<std::uint8_t>(iso));
    std::fill(a.domainX.begin(), a.domainX.end(), static_cast<std::uint16_t>(dx));
    std::fill(a.domainY.begin(), a.domainY.end(), static_cast<std::uint16_t>(dy));
    return set;
}

// passes passes of set at output scale F over picture (pw x ph).
void Decode(double F, const CompressedImage& set, std::vector<std::uint8_t>& picture, int pw, int ph, int passes) {
    Decoder(set, F, pw, ph).Run(passes, picture.data());
}

}  // namespace

TEST(Decoder, ZeroPassesLeaveThePicture) {
    auto set = UniformSet(256, 256, 3, 40, 2, 5, 7);
    auto picture = fixtures::NaturalPicture(256, 256).pixels;
    const auto before = picture;
    Decode(1.0, set, picture, 256, 256, 0);
    EXPECT_EQ(picture, before);
}

TEST(Decoder, PixelFormulaRoundsAndClamps) {
    struct Case {
        int s, o, start;
        std::uint8_t expect;
    };
    const Case cases[] = {
        {0, 127, 17, 254},    // flat: RoundHalfAway(127 * 2)
        {-15, 0, 200, 0},     // S = -1: -200 clamps to 0
        {15, 10, 200, 220},   // S = 1, O = 20
        {15, 127, 200, 255},  // 454 clamps to 255
        {1, 0, 200, 13},      // 200 / 15 = 13.33
        {-1, 5, 45, 7},       // -3 + 10 = 7 exactly
    };
    for (const Case& c : cases) {
        auto set = UniformSet(256, 256, c.s, c.o, 0, 0, 0);
        std::vector<std::uint8_t> picture(256 * 256, static_cast<std::uint8_t>(c.start));
        Decode(1.0, set, picture, 256, 256, 1);
        // The first block reads the untouched start picture.
        EXPECT_EQ(picture[0], c.expect) << "s=" << c.s << " o=" << c.o;
    }
}

TEST(Decoder, OutputScalesPlaceBlocksAndDomains) {
    // One bright 8x8 spot at (8, 8) of the source; every block maps the
    // domain at (8, 8) with S = 1 and O = 0, so only its shrunk copy is kept.
    for (double F : {0.5, 1.0, 2.0}) {
        auto set = UniformSet(256, 256, 15, 0, 0, 8, 8);
        const int pw = static_cast<int>(256 * F);
        std::vector<std::uint8_t> picture(static_cast<std::size_t>(pw) * pw, 0);
        const int b = static_cast<int>(8 * F);
        // Light the domain square's top-left quarter, which shrinks into the
        // block's top-left quarter.
        const int dx = static_cast<int>(8 * F);
        for (int y = dx; y < dx + b; ++y)
            for (int x = dx; x < dx + b; ++x) picture[static_cast<std::size_t>(y) * pw + x] = 200;
        Decode(F, set, picture, pw, pw, 1);
        // Block 0 (at 0, 0) is written first from the untouched domain.
        EXPECT_EQ(picture[0], 200) << F;
        EXPECT_EQ(picture[static_cast<std::size_t>(b / 2 - 1) * pw + (b / 2 - 1)], 200) << F;
        EXPECT_EQ(picture[static_cast<std::size_t>(b / 2) * pw + b / 2], 0) << F;
    }
}

TEST(Decoder, HalfSizeRoundsOddDomainsDown) {
    auto odd = UniformSet(256, 256, 7, 30, 3, 9, 13);
    auto even = UniformSet(256, 256, 7, 30, 3, 8, 12);
    auto p = fixtures::NaturalPicture(128, 128).pixels;
    auto q = p;
    Decode(0.5, odd, p, 128, 128, 3);
    Decode(0.5, even, q, 128, 128, 3);
    EXPECT_EQ(p, q);
}

TEST(Decoder, PassesWorkInPlaceInBlockOrder) {
    // Block 1 maps the domain at (0, 0), which block 0 rewrites first in the
    // same pass; it must see block 0's new pixels.
    auto set = UniformSet(256, 256, 15, 0, 0, 0, 0);
    auto& a = *set.arrays;
    a.scales[0] = 0;
    a.offsets[0] = 100;  // block 0 becomes flat 200
    std::vector<std::uint8_t> picture(256 * 256, 10);
    Decode(1.0, set, picture, 256, 256, 1);
    // Block 1's shrunk domain: its top-left quarter comes from block 0.
    EXPECT_EQ(picture[8], 200);
    EXPECT_EQ(picture[8 + 4], 10);
}

TEST(Decoder, DamagedDomainsStayInsideThePicture) {
    // Domain positions far outside the picture, on odd sizes and every scale:
    // the pass moves the square inside (checked for reads by the sanitizers)
    // and gives the result of the clamped position.
    for (double F : {0.5, 1.0, 2.0}) {
        auto bad = UniformSet(257, 301, 9, 20, 5, 65535, 60000);
        auto inside = UniformSet(257, 301, 9, 20, 5, 257 - 16, 301 - 16);
        const int pw = static_cast<int>(257 * F), ph = static_cast<int>(301 * F);
        auto p = fixtures::NaturalPicture(pw, ph).pixels;
        auto q = p;
        Decode(F, bad, p, pw, ph, 2);
        Decode(F, inside, q, pw, ph, 2);
        EXPECT_EQ(p, q) << F;
    }
}

TEST(Decoder, PictureSmallerThanTheGridIsLeftAlone) {
    auto set = UniformSet(256, 256, 0, 50, 0, 0, 0);
    std::vector<std::uint8_t> picture(64 * 64, 7);
    Decode(1.0, set, picture, 64, 64, 1);  // the grid reaches past the picture
    // Blocks inside are written, none outside: the buffer is intact.
    EXPECT_EQ(picture[0], 100);
    EXPECT_EQ(picture.size(), 64u * 64u);
}

TEST(Decoder, SameAsThePlainPassForEveryKindOfSet) {
    // Random maps (damaged domain positions among them) on odd sizes, every
    // scale, pass counts on both sides of tabulating the maps, in one call
    // and pass by pass.
    std::uint32_t seed = 99;
    auto next = [&] { return seed = seed * 1664525u + 1013904223u, seed >> 8; };
    for (auto [w, h] : {std::pair{256, 256}, std::pair{257, 263}, std::pair{300, 260}}) {
        for (auto [cb, bb] : {std::pair{5, 7}, std::pair{6, 8}}) {
            CompressedImage set = UniformSet(w, h, 0, 0, 0, 0, 0, cb, bb);
            auto& a = *set.arrays;
            const int top = (1 << (cb - 1)) - 1;
            for (std::size_t k = 0; k < a.size(); ++k) {
                a.scales[k] = static_cast<std::int8_t>(static_cast<int>(next() % (2 * top + 1)) - top);
                a.offsets[k] = static_cast<std::uint8_t>(next() % (1u << bb));
                a.isometries[k] = static_cast<std::uint8_t>(next() % 8);
                a.domainX[k] = static_cast<std::uint16_t>(k % 50 == 0 ? 60000 : next() % (w - 15));
                a.domainY[k] = static_cast<std::uint16_t>(k % 70 == 0 ? 60000 : next() % (h - 15));
            }
            for (double F : {0.5, 1.0, 2.0}) {
                for (int passes : {1, 2, 5}) {
                    const int pw = static_cast<int>(w * F), ph = static_cast<int>(h * F);
                    auto p = fixtures::NaturalPicture(pw, ph, static_cast<unsigned>(passes)).pixels;
                    auto q = p;
                    auto r = p;
                    Decode(F, set, p, pw, ph, passes);
                    reference::Decode(set, F, passes, q.data(), pw, ph);
                    // A decoder kept from pass to pass, as a window steps.
                    Decoder kept(set, F, pw, ph);
                    for (int pass = 0; pass < passes; ++pass) kept.Run(1, r.data());
                    ASSERT_EQ(r, q) << w << "x" << h << " F " << F << " passes " << passes << " one by one";
                    ASSERT_EQ(p, q) << w << "x" << h << " bits " << cb << "/" << bb << " F " << F << " passes "
                                    << passes;
                }
            }
        }
    }
}
