// The pause and stop protocol of the encoders, driven from a second thread
// as the encoding view drives it: for the reference loops and for the fast
// encoders on one and several threads.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <ostream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "codec/EncoderCommon.h"
#include "codec/quadtree/QuadtreeEncoder.h"
#include "encode_support.h"
#include "support/Fixtures.h"
#include "support/Wait.h"

using namespace encode_support;
using namespace std::chrono_literals;

namespace {

// A request is answered at the next boundary the search's threads agree on,
// within milliseconds on an idle machine: the caller's next look, then the
// threads behind catch up to the boundary, a few groups at most. The margin
// is for a loaded one (a sanitizer build with more threads than cores, other
// tests beside it).
constexpr auto kAnswerTime = 3000ms;

struct ProtocolCase {
    Engine engine;
    Method method;
    int threads;
};

// "Reference_classical_1thread", "Fast_mc_3threads": the test's name and,
// through PrintTo, the value ctest shows.
std::string CaseName(const ProtocolCase& c) {
    const char* engine = c.engine == Engine::Reference ? "Reference" : "Fast";
    return std::string(engine) + "_" + FindMethod(c.method)->cliName + "_" + std::to_string(c.threads) +
           (c.threads == 1 ? "thread" : "threads");
}
void PrintTo(const ProtocolCase& c, std::ostream* out) { *out << CaseName(c); }
std::string Name(const testing::TestParamInfo<ProtocolCase>& info) { return CaseName(info.param); }

// Every method on the reference loops, and on the fast search with one and
// several threads; with only, when set, the methods that classify.
std::vector<ProtocolCase> Cases(bool classifyingOnly) {
    std::vector<ProtocolCase> cases;
    for (const MethodInfo& m : Methods())
        if (!m.adaptive && (m.classifies || !classifyingOnly)) cases.push_back({Engine::Reference, m.code, 1});
    for (const MethodInfo& m : Methods())
        if (!m.adaptive && (m.classifies || !classifyingOnly))
            for (const int threads : {1, 3, 7, 15}) cases.push_back({Engine::Fast, m.code, threads});
    return cases;
}

// Every method on the fast search alone, with one and several threads.
std::vector<ProtocolCase> FastCases() {
    std::vector<ProtocolCase> cases;
    for (const ProtocolCase& c : Cases(false))
        if (c.engine == Engine::Fast) cases.push_back(c);
    return cases;
}

using fixtures::WaitUntil;

// How long the search may take to get going: generous, for sanitizer builds
// on a loaded machine; the answer times below are what the tests measure.
constexpr auto kStartLimit = 60s;

// Stops and joins the worker when a failed assertion leaves a test early, so
// the failure is reported rather than ending the program in std::terminate.
struct JoinOnExit {
    EncoderControl& control;
    std::thread& worker;
    ~JoinOnExit() {
        if (!worker.joinable()) return;
        control.state.store(StopRequested);
        worker.join();
    }
};

class EncoderProtocol : public testing::TestWithParam<ProtocolCase> {
protected:
    // Big enough that the search lasts while the test thread acts on it.
    int W() const { return GetParam().engine == Engine::Reference ? 96 : 320; }
    int H() const { return W(); }

    void SetUp() override {
        picture_ = fixtures::NaturalPicture(W(), H(), 12).pixels;
        settings_.range = 100;
        settings_.seed = 5;
    }

    void Configure(EncoderControl& control) const {
        control.threads = GetParam().threads;
        control.pauseStep = 5ms;
    }

    // Starts an encoding into out on its own thread.
    std::thread Start(EncoderControl& control, Outcome& out, std::uint16_t startRow = 0) {
        Configure(control);
        control.state.store(Running);
        return std::thread([this, &control, &out, startRow] {
            EncodeInPlace(GetParam().engine, GetParam().method, control, picture_, W(), H(), settings_, startRow, out);
        });
    }

    // Some work is done: a few domain rows (M.C.: samples) are behind us.
    bool Underway(const EncoderControl& control) const {
        if (GetParam().method == Method::MC) return control.progress.load() >= 2;
        return control.currentRow.load() >= 2;
    }

    std::vector<std::uint8_t> picture_;
    Settings settings_;
};

TEST_P(EncoderProtocol, StopEndsWithZeroAndKeepsTheBestMapsSoFar) {
    EncoderControl control;
    Outcome out = FreshStart(W(), H());
    std::thread worker = Start(control, out);
    JoinOnExit joinOnExit{control, worker};
    ASSERT_TRUE(WaitUntil([&] { return Underway(control); }, kStartLimit));
    control.state.store(StopRequested);
    const auto asked = std::chrono::steady_clock::now();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, kAnswerTime);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.state, StopRequested);
    int found = 0;
    for (std::size_t k = 0; k < out.arrays.size(); ++k) {
        if (out.bestError[k] == encoder::kInitialBestError) continue;
        ++found;
        ASSERT_NEAR(MapError(picture_, W(), H(), out, k, settings_), out.bestError[k] + 0.5, 0.5001) << k;
    }
    EXPECT_GT(found, 0);
}

TEST_P(EncoderProtocol, PauseIsAnsweredAndNothingIsWrittenWhilePaused) {
    EncoderControl control;
    Outcome out = FreshStart(W(), H());
    std::thread worker = Start(control, out);
    JoinOnExit joinOnExit{control, worker};
    ASSERT_TRUE(WaitUntil([&] { return Underway(control); }, kStartLimit));
    std::int32_t expected = Running;
    ASSERT_TRUE(control.state.compare_exchange_strong(expected, PauseRequested));
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitUntil([&] { return control.state.load() == Paused; }, 2s));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, kAnswerTime);
    const Outcome snapshot = out;
    const int row = control.currentRow.load();
    std::this_thread::sleep_for(60ms);
    EXPECT_TRUE(out.SameTransformSet(snapshot));
    EXPECT_EQ(control.currentRow.load(), row);
    EXPECT_EQ(control.state.load(), Paused);
    control.state.store(Running);
    worker.join();
    EXPECT_EQ(out.result, 1);
    EXPECT_EQ(out.state, Finished);
    EXPECT_EQ(out.progress, 100);

    if (GetParam().method == Method::MC) return;  // a resumed M.C. run draws anew
    // The snapshot is a checkpoint: resumed from its row it ends where an
    // uninterrupted run ends, and so does the paused run.
    EncoderControl again, whole;
    Configure(again);
    Configure(whole);
    const Outcome resumed = Encode(GetParam().engine, GetParam().method, again, picture_, W(), H(), settings_,
                                   static_cast<std::uint16_t>(row), snapshot);
    const Outcome uninterrupted = Encode(GetParam().engine, GetParam().method, whole, picture_, W(), H(), settings_);
    EXPECT_TRUE(resumed.SameTransformSet(uninterrupted));
    EXPECT_TRUE(out.SameTransformSet(uninterrupted));
    EXPECT_EQ(resumed.meanSquaredError, uninterrupted.meanSquaredError);
}

TEST_P(EncoderProtocol, StopWhilePausedIsHonoured) {
    EncoderControl control;
    Outcome out = FreshStart(W(), H());
    std::thread worker = Start(control, out);
    JoinOnExit joinOnExit{control, worker};
    ASSERT_TRUE(WaitUntil([&] { return Underway(control); }, kStartLimit));
    control.state.store(PauseRequested);
    ASSERT_TRUE(WaitUntil([&] { return control.state.load() == Paused; }, 2s));
    control.state.store(StopRequested);
    const auto asked = std::chrono::steady_clock::now();
    worker.join();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1s);
    EXPECT_EQ(out.result, 0);
    EXPECT_EQ(out.state, StopRequested);
}

// The methods that classify the blocks before they search.
class ClassifyingEncoder : public EncoderProtocol {};

TEST_P(ClassifyingEncoder, StopDuringTheClassificationLeavesEverythingUntouched) {
    // A stop standing on entry is overwritten by Running (the caller writes
    // Running before the start); one that comes during the classification
    // ends the call before bestError is touched.
    // Large, so that the classification lasts long after the stop came.
    const int side = 512;
    const auto picture = fixtures::NaturalPicture(side, side, 3).pixels;
    EncoderControl control;
    Outcome out = FreshStart(side, side);
    for (auto& e : out.bestError) e = 7;
    const Outcome before = out;
    Configure(control);
    std::atomic<bool> done{false};
    std::thread stopper([&] {
        while (!done.load()) control.state.store(StopRequested);
    });
    EncodeInPlace(GetParam().engine, GetParam().method, control, picture, side, side, settings_, 0, out);
    done = true;
    stopper.join();
    EXPECT_EQ(out.result, 0);
    EXPECT_TRUE(out.SameTransformSet(before));
}

// The fast search with groups of one unit (a domain row; M.C.: W samples)
// on several threads, which walk the groups apart: a pause is answered where
// every block has searched the same units, no more and no fewer, as the
// reference leaves them at the start of the unit currentRow names, with
// progress as the reference has it there.
class GroupedProtocol : public EncoderProtocol {};

TEST_P(GroupedProtocol, EveryPauseHoldsTheBlocksAtOneUnitAndResumesToTheSameFile) {
    const Method method = GetParam().method;
    const auto configure = [&](EncoderControl& control) {
        Configure(control);
        control.groupPositions = 1;
    };
    EncoderControl control;
    configure(control);
    // As the search starts from it: a pause during the classes finds it so.
    Outcome out = FreshStart(W(), H());
    std::fill(out.bestError.begin(), out.bestError.end(), encoder::kInitialBestError);
    control.state.store(Running);
    std::atomic<bool> done{false};
    std::thread worker([&] {
        EncodeInPlace(Engine::Fast, method, control, picture_, W(), H(), settings_, 0, out);
        done = true;
    });
    JoinOnExit joinOnExit{control, worker};
    const std::int64_t samples = encoder::SampleCount(W(), H(), settings_.range);
    struct Held {
        Outcome state;
        std::uint16_t row;
    };
    std::vector<Held> held;
    while (!done.load() && held.size() < 6) {
        std::this_thread::sleep_for(2ms);
        std::int32_t expected = Running;
        if (!control.state.compare_exchange_strong(expected, PauseRequested)) continue;
        ASSERT_TRUE(WaitUntil([&] { return control.state.load() != PauseRequested || done.load(); }, 2s));
        // The encoder's entry writes Running over a request made before it.
        if (control.state.load() != Paused) continue;
        const auto row = static_cast<std::uint16_t>(control.currentRow.load());
        const int progress = control.progress.load();
        const Outcome state = out;
        if (row > 0) {
            EXPECT_EQ(progress, method == Method::MC
                                    ? encoder::ProgressAfterSample(std::min<std::int64_t>(row * W(), samples), samples)
                                    : encoder::ProgressAfterRow(row - 1, H()))
                << "row " << row;
        }
        // No block holds a map of a row that not every block has searched
        // (once all are searched, currentRow names the last).
        if (method != Method::MC && row < H() - 16) {
            for (std::size_t k = 0; k < state.arrays.size(); ++k) {
                if (state.bestError[k] != encoder::kInitialBestError) {
                    ASSERT_LT(state.arrays.domainY[k], row) << "block " << k;
                }
            }
        }
        std::this_thread::sleep_for(5ms);
        EXPECT_TRUE(out.SameTransformSet(state)) << "written while paused";
        EXPECT_EQ(control.currentRow.load(), row);
        held.push_back({state, row});
        control.state.store(Running);
        // Asked again before the search went on, the pause would hold it where it is.
        ASSERT_TRUE(WaitUntil([&] { return control.currentRow.load() > row || done.load(); }, kStartLimit));
    }
    // A stop leaves a checkpoint too, at the row of the slowest block.
    control.state.store(StopRequested);
    worker.join();
    if (out.result == 0) held.push_back({out, static_cast<std::uint16_t>(out.currentRow)});
    EXPECT_GE(held.size(), 2u);

    // Every checkpoint resumes to the uninterrupted run's file (M.C., which
    // draws anew from its row, to what another thread count makes of the
    // checkpoint). The resumed runs take the search's own groups and every
    // CPU: what is tested is the checkpoint.
    EncoderControl whole;
    whole.threads = 0;
    const Outcome uninterrupted = Encode(Engine::Fast, method, whole, picture_, W(), H(), settings_);
    for (const Held& h : held) {
        EncoderControl again, other;
        again.threads = 0;
        other.threads = 3;
        const Outcome resumed = Encode(Engine::Fast, method, again, picture_, W(), H(), settings_, h.row, h.state);
        const Outcome expected =
            method == Method::MC ? Encode(Engine::Fast, method, other, picture_, W(), H(), settings_, h.row, h.state)
                                 : uninterrupted;
        EXPECT_TRUE(resumed.SameTransformSet(expected)) << "row " << h.row;
        EXPECT_EQ(resumed.meanSquaredError, expected.meanSquaredError) << "row " << h.row;
    }
}

// How the fast search is run while a checkpoint test pauses it.
struct PausedSearch {
    int threads;
    int groupPositions;
};

// Runs method's fast search on the picture with pauses asked as early and as
// often as it answers, as run says, until two or more were met; each pause is
// a checkpoint: the arrays, bestError and currentRow as the view would save
// them. Resumed from it by `resume`, the job ends with the transform set of
// `whole`, an uninterrupted run (M.C. draws anew on resuming, so there the
// fast search's resumed run must agree with `resume`'s).
void ExpectCheckpointsResume(Method method, const std::vector<std::uint8_t>& picture, int W, int H,
                             const Settings& settings, const PausedSearch& run, Engine resume, const Outcome& whole) {
    const auto configure = [](EncoderControl& control) {
        control.threads = 3;
        control.pauseStep = 1ms;
    };
    struct Checkpoint {
        Outcome state;
        std::uint16_t row;
    };
    std::vector<Checkpoint> checkpoints;
    // A loaded machine may finish a run before it answers a request: run
    // again until some pauses were met.
    for (int attempt = 0; attempt < 10 && checkpoints.size() < 2; ++attempt) {
        EncoderControl control;
        configure(control);
        control.threads = run.threads;
        control.groupPositions = run.groupPositions;
        Outcome out = FreshStart(W, H);
        control.state.store(Running);
        std::atomic<bool> done{false};
        std::thread worker([&] {
            EncodeInPlace(Engine::Fast, method, control, picture, W, H, settings, 0, out);
            done = true;
        });
        while (!done.load() && checkpoints.size() < 8) {
            std::int32_t expected = Running;
            if (!control.state.compare_exchange_strong(expected, PauseRequested)) continue;
            // The encoder's entry writes Running over a request made before it.
            while (control.state.load() == PauseRequested && !done.load()) std::this_thread::yield();
            if (control.state.load() != Paused) continue;
            const int row = control.currentRow.load();
            checkpoints.push_back({out, static_cast<std::uint16_t>(row)});
            control.state.store(Running);
            // Asked again before the search went on, the pause would hold it
            // where it is.
            while (!done.load() && control.currentRow.load() == row) std::this_thread::yield();
        }
        worker.join();
        ASSERT_EQ(out.result, 1);
        if (method != Method::MC) {
            EXPECT_TRUE(out.SameTransformSet(whole));
        }
    }
    EXPECT_GE(checkpoints.size(), 2u);
    for (const Checkpoint& checkpoint : checkpoints) {
        const std::string what = std::string(FindMethod(method)->cliName) + " threads " + std::to_string(run.threads) +
                                 " groups " + std::to_string(run.groupPositions) + " row " +
                                 std::to_string(checkpoint.row);
        EncoderControl byFast, byOther;
        configure(byFast);
        configure(byOther);
        byOther.threads = 1;
        const Outcome a = Encode(resume, method, byOther, picture, W, H, settings, checkpoint.row, checkpoint.state);
        const Outcome b =
            Encode(Engine::Fast, method, byFast, picture, W, H, settings, checkpoint.row, checkpoint.state);
        EXPECT_TRUE(a.SameTransformSet(b)) << what;
        EXPECT_EQ(a.meanSquaredError, b.meanSquaredError) << what;
        if (method != Method::MC) {
            EXPECT_TRUE(a.SameTransformSet(whole)) << what;
        }
    }
}

TEST(EncoderCheckpoints, APauseAnywhereResumesToTheSameFile) {
    // One thread with the search's own groups (two on this small picture),
    // resumed by the reference and by the fast search; then several threads
    // with groups of one unit, which they walk apart, on a picture large
    // enough to meet many pauses, resumed by the fast search on one thread.
    const int side = 96;
    const auto picture = fixtures::NaturalPicture(side, side, 14).pixels;
    const int W = 256, H = 192;
    const auto large = fixtures::NaturalPicture(W, H, 15).pixels;
    Settings settings;
    settings.range = 100;
    settings.seed = 6;
    for (const Method method : AllMethods()) {
        EncoderControl reference, fast;
        reference.threads = fast.threads = 3;
        const Outcome whole = Encode(Engine::Reference, method, reference, picture, side, side, settings);
        ExpectCheckpointsResume(method, picture, side, side, settings, {1, 0}, Engine::Reference, whole);
        const Outcome wholeLarge = Encode(Engine::Fast, method, fast, large, W, H, settings);
        for (const int threads : {3, 7})
            ExpectCheckpointsResume(method, large, W, H, settings, {threads, 1}, Engine::Fast, wholeLarge);
    }
}

// The adaptive partition's job of the protocol tests: slow enough that it
// meets several pauses.
quadtree::Request ProtocolJob(const std::vector<std::uint8_t>& picture, int W, int H) {
    quadtree::Request request;
    request.picture = picture.data();
    request.width = static_cast<std::uint16_t>(W);
    request.height = static_cast<std::uint16_t>(H);
    request.tolerance = 2.0;
    request.domainStep = 3;
    return request;
}

// The protocol tests' picture and job, and its uninterrupted run (the fast
// search gives the reference's set, as the differential tables show).
struct QuadtreeProtocolRun {
    static constexpr int W = 160, H = 128;
    std::vector<std::uint8_t> picture = fixtures::NaturalPicture(W, H, 15).pixels;
    quadtree::Request request = ProtocolJob(picture, W, H);
    quadtree::Control wholeControl;
    quadtree::Tiles whole;
    int result = quadtree::EncodeFast(wholeControl, request, whole);
};

struct QuadtreeCheckpoint {
    quadtree::Tiles tiles;
    std::uint16_t row;
};

struct PausedRun {
    int result = -1;
    quadtree::Tiles tiles;
    std::int32_t meanSquaredError = 0;
    // What the tiles and currentRow were at each pause (up to five).
    std::vector<QuadtreeCheckpoint> checkpoints;
};

// Runs request with pauses asked for every few milliseconds; checks that
// nothing is written while a pause holds.
PausedRun RunWithPauses(const quadtree::Request& request, bool fast, int threads, const std::string& what) {
    PausedRun run;
    quadtree::Control control;
    control.threads = threads;
    control.pauseStep = 1ms;
    std::atomic<bool> done{false};
    std::thread worker([&] {
        run.result = fast ? quadtree::EncodeFast(control, request, run.tiles)
                          : quadtree::EncodeReference(control, request, run.tiles);
        done = true;
    });
    while (!done.load() && run.checkpoints.size() < 5) {
        std::this_thread::sleep_for(2ms);
        std::int32_t expected = Running;
        if (!control.state.compare_exchange_strong(expected, PauseRequested)) continue;
        while (control.state.load() == PauseRequested && !done.load()) std::this_thread::yield();
        if (control.state.load() != Paused) continue;
        QuadtreeCheckpoint checkpoint{run.tiles, control.currentRow.load()};
        std::this_thread::sleep_for(5ms);
        EXPECT_TRUE(run.tiles == checkpoint.tiles) << what << ": written while paused";
        run.checkpoints.push_back(std::move(checkpoint));
        control.state.store(Running);
    }
    worker.join();
    run.meanSquaredError = control.meanSquaredError.load();
    return run;
}

const std::vector<std::pair<bool, int>> kQuadtreeRuns = {{false, 1}, {true, 1}, {true, 3}, {true, 7}};

std::string QuadtreeRunName(bool fast, int threads) {
    return std::string(fast ? "fast" : "reference") + " threads " + std::to_string(threads);
}

TEST(QuadtreeProtocol, PausesAreAnsweredAndAStopEndsTheCall) {
    // The adaptive partition on one and several threads, reference and fast:
    // a pause is answered and nothing is written while paused, the paused run
    // ends in the uninterrupted run's set, and a stop while paused ends the
    // call with 0.
    const QuadtreeProtocolRun job;
    const quadtree::Request& request = job.request;
    const quadtree::Tiles& whole = job.whole;
    ASSERT_EQ(job.result, 1);
    for (const auto& [fast, threads] : kQuadtreeRuns) {
        const std::string what = QuadtreeRunName(fast, threads);
        const PausedRun run = RunWithPauses(request, fast, threads, what);
        ASSERT_EQ(run.result, 1) << what;
        EXPECT_TRUE(run.tiles == whole) << what;
        EXPECT_EQ(run.meanSquaredError, job.wholeControl.meanSquaredError.load()) << what;
        EXPECT_GE(run.checkpoints.size(), 1u) << what;

        // A run that ends before it answers a pause is tried again.
        int stopResult = -1;
        quadtree::Control stopped;
        for (int attempt = 0; attempt < 10 && stopResult != 0; ++attempt) {
            stopped.threads = threads;
            stopped.pauseStep = 1ms;
            quadtree::Tiles partial;
            std::atomic<bool> ended{false};
            std::thread runner([&] {
                stopResult = fast ? quadtree::EncodeFast(stopped, request, partial)
                                  : quadtree::EncodeReference(stopped, request, partial);
                ended = true;
            });
            while (!ended.load()) {
                std::int32_t expected = Running;
                if (stopped.state.compare_exchange_strong(expected, PauseRequested)) {
                    fixtures::WaitUntil([&] { return ended.load() || stopped.state.load() != PauseRequested; });
                    if (stopped.state.load() == Paused) {
                        stopped.state.store(StopRequested);
                        break;
                    }
                }
                std::this_thread::yield();
            }
            runner.join();
        }
        EXPECT_EQ(stopResult, 0) << what;
        EXPECT_EQ(stopped.state.load(), StopRequested) << what;
    }
}

// Named apart from the threaded tests: its resumed runs test results, not
// threads, and take minutes under the thread sanitizer.
TEST(QuadtreeCheckpoints, EveryPauseResumesToTheSameSet) {
    // Every pause is a checkpoint (the tiles and currentRow), and a job
    // resumed from it ends in the uninterrupted run's set.
    const QuadtreeProtocolRun job;
    const quadtree::Request& request = job.request;
    const quadtree::Tiles& whole = job.whole;
    ASSERT_EQ(job.result, 1);
    for (const auto& [fast, threads] : kQuadtreeRuns) {
        const std::string what = QuadtreeRunName(fast, threads);
        const PausedRun run = RunWithPauses(request, fast, threads, what);
        ASSERT_EQ(run.result, 1) << what;
        EXPECT_GE(run.checkpoints.size(), 1u) << what;
        for (const QuadtreeCheckpoint& checkpoint : run.checkpoints) {
            quadtree::Request resumed = request;
            resumed.startRow = checkpoint.row;
            quadtree::Control again;
            again.threads = threads;
            quadtree::Tiles from = checkpoint.tiles;
            ASSERT_EQ(quadtree::EncodeFast(again, resumed, from), 1);
            EXPECT_TRUE(from == whole) << what << " resumed from row " << checkpoint.row;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Encoders, EncoderProtocol, testing::ValuesIn(Cases(false)), Name);
INSTANTIATE_TEST_SUITE_P(Encoders, ClassifyingEncoder, testing::ValuesIn(Cases(true)), Name);
INSTANTIATE_TEST_SUITE_P(Encoders, GroupedProtocol, testing::ValuesIn(FastCases()), Name);

}  // namespace
