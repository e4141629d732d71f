#pragma once
// The engine object of a view: decodes a transform set pass by pass and runs
// the three encoders.
//
// The encoding view and the encoder's thread share state, progress,
// currentRow and meanSquaredError without a lock; each is an atomic word that
// one side writes and the other reads whole. The protocol on state:
//   view:    Running before the start, StopRequested to stop, PauseRequested
//            (while Running) before a checkpoint, Running again after it;
//   encoder: polls at the start of every row of range blocks, answers a pause
//            request with Paused and sleeps in steps until Running or
//            StopRequested, and ends with Finished.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>

enum CodecState : std::int32_t {
    Running = 0,
    StopRequested = 1,
    PauseRequested = 2,
    Paused = 3,
    Finished = 4,
};

class FractalCodec {
public:
    FractalCodec() = default;
    virtual ~FractalCodec();
    FractalCodec(const FractalCodec&) = delete;
    FractalCodec& operator=(const FractalCodec&) = delete;

    std::atomic<std::int32_t> state{Running};
    std::atomic<std::int32_t> progress{0};
    std::atomic<std::int32_t> meanSquaredError{0};
    std::atomic<std::uint16_t> currentRow{0};
    double outputScale = 1.0;  // F of decoding: 1.0, 2.0 or 0.5

    // Runs passes passes of every map over picture (pictureWidth x
    // pictureHeight = floor(F * width) x floor(F * height)), in place.
    // Always returns 1.
    int DecodeIterations(int passes, std::uint8_t* picture, int pictureWidth, int pictureHeight, int width,
                         int height, const std::int8_t* scales, const std::uint8_t* offsets,
                         const std::uint8_t* isometries, const std::uint16_t* domainX,
                         const std::uint16_t* domainY, double scaleStep, double offsetStep);
};
