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

class SearchSnapshot;

enum CodecState : std::int32_t {
    Running = 0,
    StopRequested = 1,
    PauseRequested = 2,
    Paused = 3,
    Finished = 4,
};

// Candidates of an encoding (range block, domain position, isometry) that
// reach each stage of the search's bounds; for benchmarks.
struct SearchStageCounts {
    std::uint64_t pairs = 0;        // range block and domain position pairs met
    std::uint64_t afterNorms = 0;   // candidates left by the tests on spreads and norms (8 a pair)
    std::uint64_t afterLimits = 0;  // of the domain blocks the screen on the products lets through
    std::uint64_t fitted = 0;       // left by the exact bound, fitted and tried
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

    // User-mode CPU time of every thread working on the current Encode call;
    // reset on entry, refreshed at least once per domain row and at the end.
    std::atomic<std::uint64_t> userCpuMicroseconds{0};
    // Fixes the M.C. generator's seed for repeatable runs; otherwise it is
    // seeded from the calendar time in whole seconds.
    std::optional<std::uint32_t> seed;
    // How long a paused encoder sleeps between two looks at state.
    std::chrono::milliseconds pauseStep{1000};
    // Threads of the search; 0 = one for each CPU this process may run on.
    int threads = 0;
    // For benchmarks: the search without its bounds, every candidate's dot
    // products computed (the same result, slower); and, when set, counts of
    // the candidates reaching each stage of the bounds are added here.
    bool denseSearch = false;
    SearchStageCounts* stageCounts = nullptr;
    // Where the search leaves a copy of its maps when one is wanted; set
    // before an Encode call and left alone while it runs.
    SearchSnapshot* snapshot = nullptr;

    // The three encoders. Each returns 1 when the search ran to its end and
    // the final measurement is in meanSquaredError, 0 when it was stopped.
    // The arrays and bestError hold one entry per range block; with
    // startRow 0 bestError is reset, otherwise the search resumes from that
    // domain row (M.C.: from W * startRow samples) with what they hold.
    int EncodeClassical(const std::uint8_t* picture, std::uint16_t W, std::uint16_t H, std::int8_t* scales,
                        std::uint8_t* offsets, std::uint8_t* isometries, std::uint16_t* domainX, std::uint16_t* domainY,
                        int contrastBits, int brightnessBits, std::uint32_t* bestError, std::uint16_t startRow);
    // Compares only blocks of the same class (ClassifyBlock).
    int EncodeFast(const std::uint8_t* picture, std::uint16_t W, std::uint16_t H, std::int8_t* scales,
                   std::uint8_t* offsets, std::uint8_t* isometries, std::uint16_t* domainX, std::uint16_t* domainY,
                   int contrastBits, int brightnessBits, std::uint32_t* bestError, std::uint16_t startRow);
    // Like EncodeFast over range percent (10..100) of the domain positions,
    // drawn at random with replacement.
    int EncodeMC(const std::uint8_t* picture, std::uint16_t W, std::uint16_t H, std::int8_t* scales,
                 std::uint8_t* offsets, std::uint8_t* isometries, std::uint16_t* domainX, std::uint16_t* domainY,
                 int contrastBits, int brightnessBits, int range, std::uint32_t* bestError, std::uint16_t startRow);

    // Runs passes passes of every map over picture (pictureWidth x
    // pictureHeight = floor(F * width) x floor(F * height)), in place.
    // Always returns 1.
    int DecodeIterations(int passes, std::uint8_t* picture, int pictureWidth, int pictureHeight, int width, int height,
                         const std::int8_t* scales, const std::uint8_t* offsets, const std::uint8_t* isometries,
                         const std::uint16_t* domainX, const std::uint16_t* domainY, double scaleStep,
                         double offsetStep);
};
