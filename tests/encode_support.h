#pragma once
// Running one encoder on a picture for the encoder tests: the reference
// loops or the codec's own (fast) members, from scratch or resumed from a
// saved state, and everything an encoding leaves behind.

#include <cstdint>
#include <vector>

#include "codec/BlockGrid.h"
#include "codec/BlockOps.h"
#include "codec/CompressedImage.h"
#include "codec/FractalCodec.h"
#include "codec/Method.h"
#include "codec/reference/ReferenceEncoders.h"

namespace encode_support {

enum class Engine { Reference, Codec };

struct Settings {
    int contrastBits = 5;
    int brightnessBits = 7;
    int range = 10;
};

// What an encoding leaves: the five arrays, bestError and the codec's figures.
struct Outcome {
    TransformArrays arrays{0};
    std::vector<std::uint32_t> bestError;
    int result = -1;
    int meanSquaredError = -1;
    int state = -1;
    int progress = -1;
    int currentRow = -1;

    bool SameTransformSet(const Outcome& o) const { return arrays == o.arrays && bestError == o.bestError; }
};

// A fresh job: arrays at the map domain (0, 0) and bestError all zero (a
// fresh run must set it itself).
inline Outcome FreshStart(int W, int H) {
    Outcome o;
    o.arrays = TransformArrays(BlockCount(W, H));
    o.bestError.assign(BlockCount(W, H), 0);
    return o;
}

// Runs method on codec from start (arrays and bestError are copied in) and
// returns what it left. The codec's seed, threads and pauseStep are used as set.
// Encodes into o's own arrays, so another thread can watch them.
inline void EncodeInPlace(Engine engine, Method method, FractalCodec& codec, const std::vector<std::uint8_t>& picture,
                          int W, int H, const Settings& settings, std::uint16_t startRow, Outcome& o) {
    auto& a = o.arrays;
    const auto w = static_cast<std::uint16_t>(W), h = static_cast<std::uint16_t>(H);
    const int cb = settings.contrastBits, bb = settings.brightnessBits;
    if (engine == Engine::Reference) {
        switch (method) {
        case Method::Classical:
            o.result = reference::EncodeClassical(codec, picture.data(), w, h, a.scales.data(), a.offsets.data(),
                                                  a.isometries.data(), a.domainX.data(), a.domainY.data(), cb, bb,
                                                  o.bestError.data(), startRow);
            break;
        case Method::Fast:
            o.result = reference::EncodeFast(codec, picture.data(), w, h, a.scales.data(), a.offsets.data(),
                                             a.isometries.data(), a.domainX.data(), a.domainY.data(), cb, bb,
                                             o.bestError.data(), startRow);
            break;
        case Method::MC:
            o.result = reference::EncodeMC(codec, picture.data(), w, h, a.scales.data(), a.offsets.data(),
                                           a.isometries.data(), a.domainX.data(), a.domainY.data(), cb, bb,
                                           settings.range, o.bestError.data(), startRow);
            break;
        }
    } else {
        switch (method) {
        case Method::Classical:
            o.result =
                codec.EncodeClassical(picture.data(), w, h, a.scales.data(), a.offsets.data(), a.isometries.data(),
                                      a.domainX.data(), a.domainY.data(), cb, bb, o.bestError.data(), startRow);
            break;
        case Method::Fast:
            o.result = codec.EncodeFast(picture.data(), w, h, a.scales.data(), a.offsets.data(), a.isometries.data(),
                                        a.domainX.data(), a.domainY.data(), cb, bb, o.bestError.data(), startRow);
            break;
        case Method::MC:
            o.result = codec.EncodeMC(picture.data(), w, h, a.scales.data(), a.offsets.data(), a.isometries.data(),
                                      a.domainX.data(), a.domainY.data(), cb, bb, settings.range, o.bestError.data(),
                                      startRow);
            break;
        }
    }
    o.meanSquaredError = codec.meanSquaredError.load();
    o.state = codec.state.load();
    o.progress = codec.progress.load();
    o.currentRow = codec.currentRow.load();
}

inline Outcome Encode(Engine engine, Method method, FractalCodec& codec, const std::vector<std::uint8_t>& picture,
                      int W, int H, const Settings& settings, std::uint16_t startRow, const Outcome& start) {
    Outcome o = start;
    EncodeInPlace(engine, method, codec, picture, W, H, settings, startRow, o);
    return o;
}

inline Outcome Encode(Engine engine, Method method, FractalCodec& codec, const std::vector<std::uint8_t>& picture,
                      int W, int H, const Settings& settings = {}) {
    return Encode(engine, method, codec, picture, W, H, settings, 0, FreshStart(W, H));
}

// Squared error of block k's stored map over the picture, straight from the
// pixels: the figure bestError must hold (truncated).
inline double MapError(const std::vector<std::uint8_t>& picture, int W, int H, const Outcome& o, std::size_t k,
                       const Settings& settings) {
    const BlockGrid grid(W, H);
    const int x = grid.ColumnStart(static_cast<int>(k % grid.columns));
    const int y = grid.RowStart(static_cast<int>(k / grid.columns));
    std::uint8_t shrunk[64], turned[64];
    Downsample(picture.data(), W, 16, o.arrays.domainX[k], o.arrays.domainY[k], shrunk);
    ApplyIsometry(shrunk, turned, 8, o.arrays.isometries[k]);
    const double S = o.arrays.scales[k] * ScaleStep(settings.contrastBits);
    const double O = o.arrays.offsets[k] * OffsetStep(settings.brightnessBits);
    double error = 0.0;
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c) {
            const double e = S * turned[r * 8 + c] + O - picture[static_cast<std::size_t>(y + r) * W + x + c];
            error += e * e;
        }
    return error;
}

}  // namespace encode_support
