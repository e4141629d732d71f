// The control's encoders against the reference loops: the same arrays,
// bestError, error figure, result and final state for every picture,
// setting, start row and thread count.

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <limits>
#include "codec/EncoderCommon.h"
#include "codec/dsp/Chunk.h"
#include "codec/dsp/Kernels.h"
#include "codec/dsp/TurnSpectrum.h"
#include "codec/quadtree/QuadtreeEncoder.h"
#include "encode_support.h"
#include "support/Fixtures.h"
#include "support/TransformSets.h"

using namespace encode_support;

namespace {

struct Picture {
    std::string name;
    int W;
    int H;
    std::vector<std::uint8_t> pixels;
};

std::vector<std::uint8_t> Noise(int W, int H, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> p(static_cast<std::size_t>(W) * H);
    for (auto& v : p) v = static_cast<std::uint8_t>(random() % 256);
    return p;
}

// A gentle slope with a slow wave on it: every block nearly a plane.
std::vector<std::uint8_t> Smooth(int W, int H) {
    std::vector<std::uint8_t> p(static_cast<std::size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            p[static_cast<std::size_t>(y) * W + x] =
                static_cast<std::uint8_t>(40 + 2 * x + y + static_cast<int>(20 * std::sin(0.2 * x + 0.1 * y)));
    return p;
}

// Texture with flat patches of 0, 255 and 128: flat domain blocks (the
// offset-only fit, lowered below 256) and flat range blocks (sigma 0, an
// offset of 256 refused with 7 brightness bits).
std::vector<std::uint8_t> FlatPatches(int W, int H, unsigned seed) {
    std::vector<std::uint8_t> p = fixtures::NaturalPicture(W, H, seed).pixels;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            std::uint8_t& v = p[static_cast<std::size_t>(y) * W + x];
            if (x < 20 && y < 20)
                v = 255;
            else if (x >= W - 18 && y < 24)
                v = 0;
            else if (y >= H - 17 && x < W / 2)
                v = 128;
        }
    return p;
}

// Every range block of the lower half is exactly a shrunk, turned domain
// block of the upper half plus an offset (scale 1, offset a multiple of 4,
// so the copy keeps its class and the offset its step for either width):
// such candidates fit with an error of exactly 0.
std::vector<std::uint8_t> AffineCopies(int W, int H, unsigned seed) {
    std::vector<std::uint8_t> p = fixtures::NaturalPicture(W, H, seed).pixels;
    std::mt19937 random(seed);
    const BlockGrid grid(W, H);
    const int half = H / 2;
    for (int row = 0; row < grid.rows; ++row) {
        const int y = grid.RowStart(row);
        if (y < half) continue;
        for (int column = 0; column < grid.columns; ++column) {
            const int x = grid.ColumnStart(column);
            const int j = static_cast<int>(random() % (W - 15));
            const int i = static_cast<int>(random() % (half - 15));
            std::uint8_t shrunk[64], turned[64];
            Downsample(p.data(), W, 16, j, i, shrunk);
            ApplyIsometry(shrunk, turned, 8, static_cast<int>(random() % 8));
            int top = 0;
            for (const auto v : turned) top = std::max<int>(top, v);
            const int offset = 4 * static_cast<int>(random() % ((255 - top) / 4 + 1));
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c)
                    p[static_cast<std::size_t>(y + r) * W + x + c] =
                        static_cast<std::uint8_t>(turned[r * 8 + c] + offset);
        }
    }
    return p;
}

// A picture enlarged twice by repeating pixels, as photos often are: many
// range blocks are exact copies of shrunk domain blocks (errors of 0) and
// many are flat, where the rounding of the offset costs more than the
// block's own variance.
std::vector<std::uint8_t> Enlarged(int W, int H, unsigned seed) {
    const std::vector<std::uint8_t> small = fixtures::NaturalPicture((W + 1) / 2, (H + 1) / 2, seed).pixels;
    std::vector<std::uint8_t> p(static_cast<std::size_t>(W) * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) p[static_cast<std::size_t>(y) * W + x] = small[(y / 2) * ((W + 1) / 2) + x / 2];
    return p;
}

// Nearly flat: a grey of 100 with a few pixels one or two above: blocks whose
// best error is the rounding of the offset, and ends at 0 for some.
std::vector<std::uint8_t> NearlyFlat(int W, int H, unsigned seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> p(static_cast<std::size_t>(W) * H, 100);
    for (auto& v : p)
        if (random() % 11 == 0) v = static_cast<std::uint8_t>(100 + random() % 3);
    return p;
}

// Exact copies at scales other than 1: the upper half is made of 2x2
// squares of multiples of 31, so its shrunk blocks are too, and every range
// block of the lower half is such a block, turned, times s / 31 plus an
// offset. With 6 contrast bits (u = 1/31) the fit is exact, and its error,
// computed from the sums, comes out as 0 or a hair either side of it; the
// copies are chosen so that most of them come out below 0 with 7
// brightness bits. negatives counts those.
std::vector<std::uint8_t> ScaledCopies(int W, int H, unsigned seed, int* negatives = nullptr) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> p(static_cast<std::size_t>(W) * H, 0);
    const int half = H / 2;
    for (int y = 0; y < half; y += 2)
        for (int x = 0; x < W; x += 2) {
            const auto v = static_cast<std::uint8_t>(31 * (random() % 9));
            for (int dy = 0; dy < 2 && y + dy < half; ++dy)
                for (int dx = 0; dx < 2 && x + dx < W; ++dx) p[static_cast<std::size_t>(y + dy) * W + x + dx] = v;
        }
    if (negatives) *negatives = 0;
    const BlockGrid grid(W, H);
    for (int row = 0; row < grid.rows; ++row) {
        const int y = grid.RowStart(row);
        if (y < half) continue;
        for (int column = 0; column < grid.columns; ++column) {
            const int x = grid.ColumnStart(column);
            std::uint8_t block[64];
            for (int attempt = 0; attempt < 400; ++attempt) {
                // Even positions, where the shrunk block is exactly the squares.
                const int j = 2 * static_cast<int>(random() % ((W - 15) / 2 + 1));
                const int i = 2 * static_cast<int>(random() % ((half - 15) / 2 + 1));
                std::uint8_t shrunk[64], turned[64];
                Downsample(p.data(), W, 16, j, i, shrunk);
                ApplyIsometry(shrunk, turned, 8, static_cast<int>(random() % 8));
                const int offset = 2 * static_cast<int>(random() % 8);
                const int s = 1 + static_cast<int>(random() % ((255 - offset) / 8));
                std::int32_t sumD = 0, sumD2 = 0, sumR = 0, sumR2 = 0, dot = 0;
                for (int q = 0; q < 64; ++q) {
                    block[q] = static_cast<std::uint8_t>(turned[q] / 31 * s + offset);
                    sumD += turned[q];
                    sumD2 += turned[q] * turned[q];
                    sumR += block[q];
                    sumR2 += block[q] * block[q];
                    dot += turned[q] * block[q];
                }
                if (encoder::FitCandidate(dot, sumR, sumR2, sumD, sumD2, ScaleStep(6), OffsetStep(7)).error < 0.0) {
                    if (negatives) ++*negatives;
                    break;
                }
            }
            for (int r = 0; r < 8; ++r)
                for (int c = 0; c < 8; ++c) p[static_cast<std::size_t>(y + r) * W + x + c] = block[r * 8 + c];
        }
    }
    return p;
}

std::vector<Picture> Pictures() {
    std::vector<Picture> pictures;
    pictures.push_back({"natural", 40, 40, fixtures::NaturalPicture(40, 40, 21).pixels});
    pictures.push_back({"noise", 40, 32, Noise(40, 32, 6)});
    pictures.push_back({"smooth", 48, 40, Smooth(48, 40)});
    pictures.push_back({"flat patches", 48, 48, FlatPatches(48, 48, 8)});
    pictures.push_back({"flat", 32, 24, fixtures::FlatPicture(32, 24, 77).pixels});
    pictures.push_back({"affine copies", 48, 64, AffineCopies(48, 64, 9)});
    pictures.push_back({"scaled copies", 48, 64, ScaledCopies(48, 64, 10)});
    pictures.push_back({"enlarged", 48, 48, Enlarged(48, 48, 11)});
    pictures.push_back({"nearly flat", 40, 40, NearlyFlat(40, 40, 12)});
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
    EXPECT_EQ(fast.arrays, ref.arrays) << what;
    EXPECT_EQ(fast.bestError, ref.bestError) << what;
    EXPECT_EQ(fast.meanSquaredError, ref.meanSquaredError) << what;
    EXPECT_EQ(fast.result, ref.result) << what;
    EXPECT_EQ(fast.state, ref.state) << what;
    EXPECT_EQ(fast.progress, ref.progress) << what;
    EXPECT_EQ(fast.currentRow, ref.currentRow) << what;
}

const std::vector<std::pair<int, int>> kBitWidths = {{5, 7}, {5, 8}, {6, 7}, {6, 8}};

// Start rows of a resumed job: the first, the second, one in the middle and
// the last (M.C.: rows of W samples, the last one partly filled).
std::vector<std::uint16_t> StartRows(Method method, int W, int H, int range) {
    const int last = method == Method::MC ? static_cast<int>(encoder::SampleCount(W, H, range) / W) : H - 16;
    std::vector<std::uint16_t> rows = {0};
    for (const int r : {1, last / 2, last})
        if (r > 0 && r != rows.back()) rows.push_back(static_cast<std::uint16_t>(r));
    return rows;
}

std::string Describe(const std::string& picture, Method method, int cb, int bb, int start, int threads) {
    return picture + " " + MethodName(method) + " bits " + std::to_string(cb) + "/" + std::to_string(bb) + " start " +
           std::to_string(start) + " threads " + std::to_string(threads);
}

// The reference's run against the control's on every thread count, from the
// same start; the reference's outcome is returned.
Outcome CompareRuns(const Picture& picture, Method method, const Settings& settings, std::uint16_t start,
                    const std::vector<int>& threadCounts) {
    const Outcome begin = start == 0 ? FreshStart(picture.W, picture.H) : Prefilled(picture.W, picture.H);
    EncoderControl referenceControl;
    Settings seeded = settings;
    seeded.seed = 1234;
    const Outcome ref =
        Encode(Engine::Reference, method, referenceControl, picture.pixels, picture.W, picture.H, seeded, start, begin);
    for (const int threads : threadCounts) {
        EncoderControl control;
        control.threads = threads;
        control.meanSquaredError = referenceControl.meanSquaredError.load();
        const Outcome fast =
            Encode(Engine::Fast, method, control, picture.pixels, picture.W, picture.H, seeded, start, begin);
        ExpectSame(fast, ref,
                   Describe(picture.name, method, settings.contrastBits, settings.brightnessBits, start, threads));
    }
    return ref;
}

TEST(EncoderEquivalence, CodecEncodersMatchTheReference) {
    for (const Picture& picture : Pictures()) {
        for (const auto& [cb, bb] : kBitWidths) {
            for (const Method method : AllMethods()) {
                Settings settings;
                settings.contrastBits = cb;
                settings.brightnessBits = bb;
                settings.range = 60;
                for (const std::uint16_t start : StartRows(method, picture.W, picture.H, settings.range)) {
                    const Outcome ref = CompareRuns(picture, method, settings, start, {1, 2, 3, 7, 15});
                    // The exact copies are really met, by the exhaustive searches.
                    if (picture.name == "affine copies" && start == 0 && method != Method::MC) {
                        EXPECT_NE(std::count(ref.bestError.begin(), ref.bestError.end(), 0u), 0)
                            << Describe(picture.name, method, cb, bb, start, 0);
                    }
                }
            }
        }
    }
}

TEST(EncoderEquivalence, DenseSearchMatchesThePrunedOneAndTheReference) {
    // The dense step, the benchmarks' yardstick, leaves what the reference
    // and the pruned step leave, from a fresh start and from a middle row.
    for (const Picture& picture : Pictures()) {
        for (const MethodInfo& info : Methods()) {
            if (info.adaptive) continue;
            Settings settings;
            settings.range = 60;
            settings.seed = 77;
            const std::vector<std::uint16_t> rows = StartRows(info.code, picture.W, picture.H, settings.range);
            for (const std::uint16_t start : {rows.front(), rows[rows.size() / 2]}) {
                const Outcome begin = start == 0 ? FreshStart(picture.W, picture.H) : Prefilled(picture.W, picture.H);
                EncoderControl referenceControl;
                const Outcome ref = Encode(Engine::Reference, info.code, referenceControl, picture.pixels, picture.W,
                                           picture.H, settings, start, begin);
                for (const bool dense : {false, true}) {
                    EncoderControl control;
                    control.threads = 3;
                    control.denseSearch = dense;
                    const Outcome fast = Encode(Engine::Fast, info.code, control, picture.pixels, picture.W, picture.H,
                                                settings, start, begin);
                    ExpectSame(fast, ref,
                               Describe(picture.name, info.code, 5, 7, start, 3) + (dense ? " dense" : " pruned"));
                }
            }
        }
    }
}

TEST(EncoderEquivalence, ScaledCopiesEndBelowZero) {
    // The fixture really holds fits whose computed error is a hair below 0,
    // and the searches meet them: such a block ends at a stored error of 0.
    int negatives = 0;
    const Picture picture{"scaled copies", 48, 64, ScaledCopies(48, 64, 10, &negatives)};
    EXPECT_GE(negatives, 12);
    Settings settings;
    settings.contrastBits = 6;
    const Outcome ref = CompareRuns(picture, Method::Classical, settings, 0, {1, 3});
    EXPECT_GE(std::count(ref.bestError.begin(), ref.bestError.end(), 0u), negatives);
}

TEST(EncoderEquivalence, OddSizedPictures) {
    // The classical reference takes half a minute on 257 x 263, so it meets
    // a smaller odd picture; the classed searches meet the large one.
    const Picture mid{"odd 129x97", 129, 97, fixtures::NaturalPicture(129, 97, 41).pixels};
    const Picture large{"odd 257x263", 257, 263, AffineCopies(257, 263, 42)};
    for (const auto& [cb, bb] : std::vector<std::pair<int, int>>{{5, 7}, {6, 8}}) {
        Settings settings;
        settings.contrastBits = cb;
        settings.brightnessBits = bb;
        settings.range = 10;
        CompareRuns(mid, Method::Classical, settings, cb == 5 ? 0 : 40, {1, 4, 11, 0});
        CompareRuns(large, Method::MC, settings, cb == 5 ? 0 : 12, {1, 4, 11, 0});
    }
    Settings settings;
    const Outcome ref = CompareRuns(large, Method::Fast, settings, 0, {1, 15, 0});
    EXPECT_NE(std::count(ref.bestError.begin(), ref.bestError.end(), 0u), 0);
}

TEST(EncoderEquivalence, LargerPictureOnAllCores) {
    // Big enough that every thread gets many blocks of every class.
    const int W = 96, H = 80;
    const auto picture = fixtures::NaturalPicture(W, H, 31).pixels;
    for (const Method method : AllMethods()) {
        EncoderControl referenceControl, control;
        control.threads = 0;
        SearchStageCounts counts;
        control.stageCounts = &counts;
        control.userCpuMicroseconds = 1'000'000'000'000ull;  // a previous call's: reset on entry
        Settings settings;
        settings.range = 30;
        settings.seed = 8;
        const Outcome ref = Encode(Engine::Reference, method, referenceControl, picture, W, H, settings);
        const Outcome fast = Encode(Engine::Fast, method, control, picture, W, H, settings);
        ExpectSame(fast, ref, MethodName(method));
        // The bounds really passed over candidates: whole chunks, whole
        // domain blocks, and single turns before the fit.
        EXPECT_LT(counts.afterNorms, 8 * counts.pairs) << MethodName(method);
        EXPECT_LT(counts.afterLimits, counts.afterNorms) << MethodName(method);
        EXPECT_LT(counts.fitted, counts.afterLimits) << MethodName(method);
        EXPECT_GT(control.userCpuMicroseconds.load(), 0u);
        EXPECT_LT(control.userCpuMicroseconds.load(), 1'000'000'000'000ull);
    }
}

TEST(EncoderEquivalence, TooSmallPicturesMatchTheReference) {
    for (const auto& [W, H] :
         std::vector<std::pair<int, int>>{{16, 16}, {15, 40}, {5, 40}, {40, 16}, {8, 8}, {5, 5}, {0, 0}}) {
        const auto picture = fixtures::NaturalPicture(std::max(W, 1), std::max(H, 1), 2).pixels;
        for (const Method method : AllMethods()) {
            EncoderControl referenceControl, control;
            Settings settings;
            settings.range = 100;
            settings.seed = 3;
            const Outcome ref = Encode(Engine::Reference, method, referenceControl, picture, W, H, settings);
            const Outcome fast = Encode(Engine::Fast, method, control, picture, W, H, settings);
            ExpectSame(fast, ref, std::to_string(W) + "x" + std::to_string(H) + " " + MethodName(method));
        }
    }
}

TEST(EncoderEquivalence, StartRowsPastTheEndOnlyMeasure) {
    // Past the last domain row, or (M.C.) W * startRow not below N: no search.
    const int W = 40, H = 40;
    const auto picture = fixtures::NaturalPicture(W, H, 4).pixels;
    for (const Method method : AllMethods()) {
        for (const std::uint16_t startRow : {std::uint16_t{25}, std::uint16_t{30}}) {
            EncoderControl referenceControl, control;
            Settings settings;
            settings.range = 100;  // N = 625 < 40 * 25
            settings.seed = 3;
            const Outcome begin = Prefilled(W, H);
            const Outcome ref =
                Encode(Engine::Reference, method, referenceControl, picture, W, H, settings, startRow, begin);
            const Outcome fast = Encode(Engine::Fast, method, control, picture, W, H, settings, startRow, begin);
            ExpectSame(fast, ref, std::string(MethodName(method)) + " from " + std::to_string(startRow));
            EXPECT_TRUE(fast.SameTransformSet(begin));
            EXPECT_EQ(fast.currentRow, startRow);
            EXPECT_EQ(fast.progress, 0);
        }
    }
}

// The adaptive partition: the fast encoder against the reference, on
// pictures at least as large as the largest block's domain.
struct QuadtreeOutcome {
    quadtree::Tiles tiles;
    int result = -1;
    int meanSquaredError = -1;
    int state = -1;
    int progress = -1;
    int currentRow = -1;
    bool operator==(const QuadtreeOutcome&) const = default;
};

QuadtreeOutcome EncodeQuadtree(bool fast, const Picture& picture, quadtree::Request request, int threads,
                               quadtree::Tiles tiles) {
    quadtree::Control control;
    control.threads = threads;
    request.picture = picture.pixels.data();
    request.width = static_cast<std::uint16_t>(picture.W);
    request.height = static_cast<std::uint16_t>(picture.H);
    QuadtreeOutcome o;
    o.tiles = std::move(tiles);
    o.result =
        fast ? quadtree::EncodeFast(control, request, o.tiles) : quadtree::EncodeReference(control, request, o.tiles);
    o.meanSquaredError = control.meanSquaredError.load();
    o.state = control.state.load();
    o.progress = control.progress.load();
    o.currentRow = control.currentRow.load();
    return o;
}

std::vector<Picture> QuadtreePictures() {
    std::vector<Picture> pictures;
    pictures.push_back({"natural", 96, 80, fixtures::NaturalPicture(96, 80, 21).pixels});
    pictures.push_back({"noise", 64, 72, Noise(64, 72, 6)});
    pictures.push_back({"smooth", 80, 64, Smooth(80, 64)});
    pictures.push_back({"flat patches", 72, 72, FlatPatches(72, 72, 8)});
    pictures.push_back({"flat", 64, 64, fixtures::FlatPicture(64, 64, 255).pixels});
    pictures.push_back({"affine copies", 64, 96, AffineCopies(64, 96, 9)});
    pictures.push_back({"enlarged", 80, 80, Enlarged(80, 80, 11)});
    pictures.push_back({"nearly flat", 64, 64, NearlyFlat(64, 64, 12)});
    // Sides that are not multiples of 32: the last tile column or row overlaps.
    pictures.push_back({"odd 97x67", 97, 67, fixtures::NaturalPicture(97, 67, 22).pixels});
    pictures.push_back({"odd 65x101", 65, 101, fixtures::NaturalPicture(65, 101, 23).pixels});
    std::vector<std::uint8_t> checker(64 * 64);
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) checker[y * 64 + x] = ((x / 2 + y / 2) % 2) ? 220 : 30;
    pictures.push_back({"checkerboard", 64, 64, checker});
    return pictures;
}

// Tiles as a checkpoint of the same job holds them: the first row done,
// the rest anything at all (half done, or left from an earlier run).
quadtree::Tiles Resumed(const Picture& picture, quadtree::Request request) {
    request.startRow = 0;
    quadtree::Tiles tiles = EncodeQuadtree(false, picture, request, 1, {}).tiles;
    for (std::size_t k = quadtree::TileGrid(picture.W, picture.H).columns; k < tiles.size(); ++k) tiles[k].resize(1);
    return tiles;
}

TEST(EncoderEquivalence, QuadtreeMatchesTheReference) {
    for (const Picture& picture : QuadtreePictures()) {
        for (const auto& [cb, bb] : kBitWidths) {
            for (const double tolerance : {1.0, 6.0, 24.0}) {
                const int variant = static_cast<int>(tolerance) + cb + bb;
                quadtree::Request request;
                request.contrastBits = cb;
                request.brightnessBits = bb;
                request.tolerance = tolerance;
                request.classes = variant % 2 == 0;
                request.domainStep = variant % 3 == 0 ? 3 : 0;
                const std::string what = picture.name + " bits " + std::to_string(cb) + "/" + std::to_string(bb) +
                                         " tolerance " + std::to_string(tolerance) +
                                         (request.classes ? " classes" : "") + " step " +
                                         std::to_string(request.domainStep);
                const QuadtreeOutcome ref = EncodeQuadtree(false, picture, request, 1, {});
                ASSERT_EQ(ref.result, 1) << what;
                for (const int threads : {1, 2, 3, 7})
                    EXPECT_TRUE(EncodeQuadtree(true, picture, request, threads, {}) == ref)
                        << what << " threads " << threads;
                // Resumed from the second tile row: the same set as the
                // uninterrupted run.
                request.startRow = 1;
                const quadtree::Tiles begin = Resumed(picture, request);
                const QuadtreeOutcome resumedRef = EncodeQuadtree(false, picture, request, 1, begin);
                EXPECT_TRUE(resumedRef.tiles == ref.tiles) << what;
                EXPECT_TRUE(EncodeQuadtree(true, picture, request, 3, begin) == resumedRef) << what << " resumed";
            }
        }
    }
}

TEST(EncoderEquivalence, QuadtreeTooSmallAndPastTheEnd) {
    for (const auto& [W, H] : std::vector<std::pair<int, int>>{{63, 64}, {64, 63}, {16, 16}, {0, 0}}) {
        const Picture picture{"small", W, H, fixtures::NaturalPicture(std::max(W, 1), std::max(H, 1), 2).pixels};
        const QuadtreeOutcome ref = EncodeQuadtree(false, picture, {}, 1, {});
        EXPECT_TRUE(ref.tiles.empty());
        EXPECT_TRUE(EncodeQuadtree(true, picture, {}, 3, {}) == ref) << W << "x" << H;
    }
    const Picture picture{"natural", 64, 64, fixtures::NaturalPicture(64, 64, 3).pixels};
    quadtree::Request request;
    request.startRow = 2;
    const QuadtreeOutcome ref = EncodeQuadtree(false, picture, request, 1, {});
    EXPECT_TRUE(EncodeQuadtree(true, picture, request, 3, {}) == ref);
    EXPECT_EQ(ref.currentRow, 2);
}

TEST(Dot8, KernelsMatchThePlainVersion) {
    std::mt19937 random(9);
    std::vector<std::uint8_t> domain(64), variants(512);
    std::int32_t expected[8], actual[8];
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
        for (const std::int64_t threshold :
             {std::int64_t{-1}, std::int64_t{0}, C * C - 1, C * C, C * C + 1, std::int64_t{1} << 56}) {
            const unsigned want = dsp::Dot8Plain(domain.data(), variants.data(), domainSum, base, threshold, expected);
            for (const dsp::KernelSet& set : dsp::AvailableKernels()) {
                ASSERT_EQ(set.dot8(domain.data(), variants.data(), domainSum, base, threshold, actual), want)
                    << set.name << " " << trial;
                for (int l = 0; l < 8; ++l) ASSERT_EQ(actual[l], expected[l]) << set.name << " " << trial << " " << l;
            }
        }
    }
}

TEST(TurnSpectrum, ItHoldsAllEightTurnedDotProducts) {
    // 64 times the dot product of the domain block turned by l with the
    // range block, for every l, from one set of spectrum products; the
    // extremes (all 255, a checkerboard of 0 and 255) bound the sums.
    std::mt19937 random(13);
    std::uint8_t d[64], r[64], turned[64];
    alignas(64) std::int16_t sd[dsp::kSpectrum], sr[dsp::kSpectrum];
    for (int trial = 0; trial < 400; ++trial) {
        for (int q = 0; q < 64; ++q) {
            const bool checker = (q / 8 + q % 8) % 2 == 0;
            d[q] = static_cast<std::uint8_t>(trial == 0 ? 255 : trial == 1 ? (checker ? 255 : 0) : random() % 256);
            r[q] = static_cast<std::uint8_t>(trial == 0 ? 255 : trial == 1 ? (checker ? 0 : 255) : random() % 256);
        }
        dsp::ToDomainSpectrum(d, sd);
        dsp::ToRangeSpectrum(r, sr);
        std::int32_t sums[8], dots[8];
        dsp::SpectrumSums(sd, sr, sums);
        dsp::TurnedDots(sums, dots);
        for (int l = 0; l < 8; ++l) {
            ApplyIsometry(d, turned, 8, l);
            std::int32_t direct = 0;
            for (int q = 0; q < 64; ++q) direct += turned[q] * r[q];
            ASSERT_EQ(dots[l], 64 * direct) << trial << " " << l;
        }
    }
}

TEST(TurnSpectrum, ChunkKernelsMatchThePlainVersion) {
    // The screen of every kernel set against the plain one, with limits at
    // the very |C| of a turn of each place and one step either side, flat
    // and empty places among them. Where the limits are set on turn 0, the
    // place they are set on holds (nearly) the range block itself, of dark
    // and light pixels: its C in turn 0 is then a1 (less the means' part) +
    // a2 + a3 + a4 + b00 + b11 (TurnSpectrum.h) with every term >= 0, so
    // that a bound from the sums' magnitudes is met exactly, and |C| lies
    // above 2^24, where single precision rounds it.
    std::mt19937 random(14), otherRandom(15);
    alignas(64) std::int16_t range[dsp::kSpectrum], chunk[dsp::kChunkValues], spectrum[dsp::kSpectrum];
    std::uint8_t pixels[64], rangePixels[64];
    dsp::ChunkScreen screen;
    for (int trial = 0; trial < 300; ++trial) {
        const int l = trial % 8;
        const int at = 1 + trial % 7;
        const bool copy = l == 0 && trial > 0;
        std::int32_t rangeSum = 0;
        for (auto& v : pixels) {
            v = static_cast<std::uint8_t>(trial == 0 ? 255
                                          : copy     ? (random() % 2 == 0 ? random() % 40 : 255 - random() % 40)
                                                     : random() % 256);
            rangeSum += v;
        }
        std::copy(pixels, pixels + 64, rangePixels);
        dsp::ToRangeSpectrum(pixels, range);
        std::int32_t magnitudes[dsp::kChunk];
        // A flat place in either half, or none; with a copy, not in its half
        // and no place of root 0 either, where they would have every half
        // screened in full.
        screen.flat = copy             ? (trial % 16 == 0 ? 0 : 1u << 11)
                      : trial % 2 == 0 ? 1u << 3
                      : trial % 4 == 1 ? 1u << 11
                                       : 0;
        for (int p = 0; p < dsp::kChunk; ++p) {
            std::int32_t sum = 0, sumSq = 0;
            for (auto& v : pixels) v = static_cast<std::uint8_t>(trial == 0 ? 255 : random() % 256);
            if (copy && p == at) {
                // One pixel changed by 1, so that |C| is not always 0 or 3
                // modulo 4 (as a block's own spread is) and rounds down as
                // often as up.
                std::copy(rangePixels, rangePixels + 64, pixels);
                pixels[trial % 64] = static_cast<std::uint8_t>(pixels[trial % 64] < 128 ? pixels[trial % 64] + 1
                                                                                        : pixels[trial % 64] - 1);
            }
            for (const auto v : pixels) {
                sum += v;
                sumSq += v * v;
            }
            dsp::ToDomainSpectrum(pixels, spectrum);
            dsp::PlaceInChunk(spectrum, p, chunk);
            screen.sum[p] = sum;
            const std::int64_t spread = 64 * std::int64_t{sumSq} - std::int64_t{sum} * sum;
            screen.root[p] =
                !copy && (p == 3 || p == 9) ? 0.0f : static_cast<float>(std::sqrt(static_cast<double>(spread)));
            std::int32_t sums[8], dots[8];
            dsp::SpectrumSums(spectrum, range, sums);
            dsp::TurnedDots(sums, dots);
            const std::int32_t C = dots[l] - rangeSum * sum;
            magnitudes[p] = C < 0 ? -C : C;
            screen.high[p] = p % 3 == 0 ? INT32_MAX : magnitudes[p] + static_cast<std::int32_t>(random() % 5) - 2;
        }
        const float root = screen.root[at] > 0.0f ? screen.root[at] : 1.0f;
        const float exact = static_cast<float>(magnitudes[at]) / root;
        for (const float rootLimit : {-1.0f, 0.0f, exact, std::nextafter(exact, 0.0f), std::nextafter(exact, 1e9f),
                                      exact * 0.999f, exact * 1.001f}) {
            std::int32_t expected[8 * dsp::kChunk], actual[8 * dsp::kChunk];
            const std::uint32_t want = dsp::ChunkTurnsPlain(range, rangeSum, rootLimit, chunk, screen, expected);
            // The products of the places let through, as the plain version has them.
            const auto same = [&](const std::int32_t* got, std::uint32_t pass, const std::string& what) {
                for (int i = 0; i < 8 * dsp::kChunk; ++i)
                    if (pass >> (i % dsp::kChunk) & 1u) {
                        ASSERT_EQ(got[i], expected[i]) << what << " " << i;
                    }
            };
            // The second range block of a pair, with its own limit, so that
            // both meet the chunk with other products and other passes.
            alignas(64) std::int16_t other[dsp::kSpectrum];
            std::uint8_t otherPixels[64];
            std::int32_t otherSum = 0;
            for (auto& v : otherPixels) {
                v = static_cast<std::uint8_t>(otherRandom() % 256);
                otherSum += v;
            }
            dsp::ToRangeSpectrum(otherPixels, other);
            const float otherLimit = rootLimit * 0.5f;
            std::int32_t otherExpected[8 * dsp::kChunk], otherActual[8 * dsp::kChunk];
            const std::uint32_t otherWant =
                dsp::ChunkTurnsPlain(other, otherSum, otherLimit, chunk, screen, otherExpected);
            for (const dsp::KernelSet& set : dsp::AvailableKernels()) {
                const std::string what =
                    std::string(set.name) + " " + std::to_string(trial) + " " + std::to_string(rootLimit);
                ASSERT_EQ(set.chunkTurns(range, rangeSum, rootLimit, chunk, screen, actual), want) << what;
                same(actual, want, what);
                dsp::ScreenedRange a{range, rangeSum, rootLimit, actual, 0};
                dsp::ScreenedRange b{other, otherSum, otherLimit, otherActual, 0};
                set.chunkTurnsTwo(a, b, chunk, screen);
                ASSERT_EQ(a.pass, want) << what << " two";
                ASSERT_EQ(b.pass, otherWant) << what << " two, second";
                same(actual, want, what + " two");
                for (int i = 0; i < 8 * dsp::kChunk; ++i)
                    if (otherWant >> (i % dsp::kChunk) & 1u) {
                        ASSERT_EQ(otherActual[i], otherExpected[i]) << what << " two, second " << i;
                    }
            }
            // The products are the turned dot products, less the means' part.
            const int at2 = trial % dsp::kChunk;
            std::int16_t one[dsp::kSpectrum];
            for (int v = 0; v < 32; ++v) {
                one[2 * v] = chunk[32 * v + 2 * at2];
                one[2 * v + 1] = chunk[32 * v + 2 * at2 + 1];
            }
            std::int32_t sums[8], dots[8];
            dsp::SpectrumSums(one, range, sums);
            dsp::TurnedDots(sums, dots);
            for (int t = 0; t < 8; ++t)
                ASSERT_EQ(expected[dsp::kChunk * t + at2], dots[t] - rangeSum * screen.sum[at2]) << trial << " " << t;
        }
    }
}

TEST(Kernels, TheSwitchNamesOneOrFallsBackToPlain) {
    const std::vector<dsp::KernelSet> sets = dsp::AvailableKernels();
    ASSERT_STREQ(sets.front().name, "plain");
    EXPECT_STREQ(dsp::ChooseKernels(nullptr).set.name, sets.back().name);
    EXPECT_STREQ(dsp::ChooseKernels("").set.name, sets.back().name);
    for (const dsp::KernelSet& set : sets) {
        const dsp::KernelChoice choice = dsp::ChooseKernels(set.name);
        EXPECT_STREQ(choice.set.name, set.name);
        EXPECT_TRUE(choice.warning.empty());
    }
    for (const char* odd : {"sse9", "AVX2", "plain "}) {
        const dsp::KernelChoice choice = dsp::ChooseKernels(odd);
        EXPECT_STREQ(choice.set.name, "plain") << odd;
        EXPECT_NE(choice.warning.find("unknown kernel"), std::string::npos) << odd;
    }
    // "avx2-vnni", the earlier name, names the AVX-512 set, where the CPU has it.
    const bool vnni = std::string(sets.back().name) == "avx512";
    for (const char* name : {"avx512", "avx2-vnni"}) {
        const dsp::KernelChoice wide = dsp::ChooseKernels(name);
        EXPECT_STREQ(wide.set.name, vnni ? "avx512" : "plain") << name;
        EXPECT_EQ(wide.warning.empty(), vnni) << name;
    }
    const std::string line = dsp::KernelDescription();
    EXPECT_EQ(line.rfind("kernels: plain", 0), 0u) << line;
    const dsp::KernelSet& active = dsp::ActiveKernels();
    EXPECT_NE(line.find(std::string("(using ") + active.name + ": search " + active.screenName + ", dense " +
                        active.dot8Name + ")"),
              std::string::npos)
        << line;
}

}  // namespace
