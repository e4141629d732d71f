#pragma once
// What the caller of an encoder and the encoder's threads share while it
// runs: its state, its progress figures and the settings of the run that are
// not the job's (threads, the pause step, the benchmarks' and the
// workbench's hooks).
//
// The caller and the encoder share state, progress, currentRow and
// meanSquaredError without a lock; each is an atomic word that one side
// writes and the other reads whole. The protocol on state:
//   caller:  Running before the start, StopRequested to stop, PauseRequested
//            (while Running) before a checkpoint, Running again after it;
//   encoder: polls at the start of every row of range blocks, answers a pause
//            request with Paused and sleeps in steps until Running or
//            StopRequested, and ends with Finished.

#include <atomic>
#include <chrono>
#include <cstdint>

class SearchSnapshot;

enum EncoderState : std::int32_t {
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
    std::uint64_t fitted = 0;       // left by the exact tests, fitted and tried
};

// Where the time of a fast encoder's call goes; for benchmarks. Wall
// times of its stages, and over the search's threads the time they ran and
// the part of it they spent waiting at meetings; the thread counts the
// stages ran on.
struct EncoderStageTimes {
    std::uint64_t classifyMicroseconds = 0;  // classes of domain and range blocks
    std::uint64_t prepareMicroseconds = 0;   // the search's set-up, before its threads start
    std::uint64_t searchMicroseconds = 0;    // its threads' start to their end
    std::uint64_t finalMicroseconds = 0;     // the final measurement
    std::uint64_t threadMicroseconds = 0;    // summed over the search's threads
    std::uint64_t meetingMicroseconds = 0;   // of that, at meetings
    int classifyThreads = 0;
    int searchThreads = 0;
};

struct EncoderControl {
    std::atomic<std::int32_t> state{Running};  // an EncoderState
    std::atomic<std::int32_t> progress{0};
    std::atomic<std::int32_t> meanSquaredError{0};
    std::atomic<std::uint16_t> currentRow{0};
    // User-mode CPU time of every thread working on the current call;
    // reset on entry, refreshed at least once per domain row and at the end.
    std::atomic<std::uint64_t> userCpuMicroseconds{0};

    // How long a paused encoder sleeps between two looks at state.
    std::chrono::milliseconds pauseStep{1000};
    // Threads of the search, as many as asked; 0 = at most one for each CPU
    // this process may run on, and no more than the picture's work keeps
    // busy.
    int threads = 0;

    // For benchmarks: the dense search in place of the pruned one (every
    // candidate's dot products computed; the same result, slower); and,
    // when set, counts of the candidates reaching each stage of the pruned
    // search's bounds are added here.
    bool denseSearch = false;
    SearchStageCounts* stageCounts = nullptr;
    // When set, the fast encoders add the times of their stages here.
    EncoderStageTimes* stageTimes = nullptr;
    // Where the search leaves a copy of its maps when one is wanted; set
    // before a call and left alone while it runs.
    SearchSnapshot* snapshot = nullptr;
};
