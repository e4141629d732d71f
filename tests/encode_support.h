#pragma once
// Running one encoder on a picture for the encoder tests: its reference
// loops or its fast version (Methods.h), from scratch or resumed from a
// saved state, and everything an encoding leaves behind.

#include <cstdint>
#include <optional>
#include <vector>

#include "codec/BlockGrid.h"
#include "codec/BlockOps.h"
#include "codec/CompressedImage.h"
#include "codec/EncoderControl.h"
#include "codec/Methods.h"

namespace encode_support {

// Which version of an encoder runs: the reference loops or the fast search.
enum class Engine { Reference, Fast };

struct Settings {
    int contrastBits = 5;
    int brightnessBits = 7;
    int range = 10;
    std::optional<std::uint32_t> seed;  // M.C.: the clock's when empty
};

// What an encoding leaves: the five arrays, bestError and the control's figures.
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

// The codes of every encoder of the table (Methods.h), in its order.
// The fixed-grid encoders of the table (the adaptive partition has tables
// of its own).
inline std::vector<Method> AllMethods() {
    std::vector<Method> codes;
    for (const MethodInfo& method : Methods())
        if (!method.adaptive) codes.push_back(method.code);
    return codes;
}

// A fresh job: arrays at the map domain (0, 0) and bestError all zero (a
// fresh run must set it itself).
inline Outcome FreshStart(int W, int H) {
    Outcome o;
    o.arrays = TransformArrays(BlockCount(W, H));
    o.bestError.assign(BlockCount(W, H), 0);
    return o;
}

// Runs method on control from start (arrays and bestError are copied in)
// and returns what it left. The control's threads and pauseStep are used as
// set. Encodes into o's own arrays, so another thread can watch them.
inline void EncodeInPlace(Engine engine, Method method, EncoderControl& control,
                          const std::vector<std::uint8_t>& picture, int W, int H, const Settings& settings,
                          std::uint16_t startRow, Outcome& o) {
    EncodeRequest request;
    request.picture = picture.data();
    request.width = static_cast<std::uint16_t>(W);
    request.height = static_cast<std::uint16_t>(H);
    request.arrays = &o.arrays;
    request.bestError = o.bestError.data();
    request.contrastBits = settings.contrastBits;
    request.brightnessBits = settings.brightnessBits;
    request.range = settings.range;
    request.seed = settings.seed;
    request.startRow = startRow;
    const MethodInfo& info = *FindMethod(method);
    o.result = (engine == Engine::Reference ? info.reference : info.fast)(control, request) ? 1 : 0;
    o.meanSquaredError = control.meanSquaredError.load();
    o.state = control.state.load();
    o.progress = control.progress.load();
    o.currentRow = control.currentRow.load();
}

inline Outcome Encode(Engine engine, Method method, EncoderControl& control, const std::vector<std::uint8_t>& picture,
                      int W, int H, const Settings& settings, std::uint16_t startRow, const Outcome& start) {
    Outcome o = start;
    EncodeInPlace(engine, method, control, picture, W, H, settings, startRow, o);
    return o;
}

inline Outcome Encode(Engine engine, Method method, EncoderControl& control, const std::vector<std::uint8_t>& picture,
                      int W, int H, const Settings& settings = {}) {
    return Encode(engine, method, control, picture, W, H, settings, 0, FreshStart(W, H));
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
