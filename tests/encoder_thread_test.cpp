/*
 * Runs an encoder on its own thread and checks what starting, pausing, stopping and joining it do.
 * A Job owns the picture and the arrays the encoder writes, an EncoderThread works on the Job's
 * task, and the EncoderControl between them carries the state the tests read back. Both Job and
 * control are declared before the worker that uses them, so they are destroyed after it.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "codec/CompressedImage.h"
#include "codec/EncoderControl.h"
#include "codec/EncoderThread.h"
#include "encode_support.h"
#include "support/Fixtures.h"
#include "support/TransformSets.h"
#include "support/Wait.h"

namespace {

// The task holds raw pointers into the other members, so a Job must outlive its run and stay where
// it was built: a copy's task would still point at the original.
struct Job {
    RasterImage picture;
    TransformArrays arrays;
    std::vector<std::uint32_t> bestError;
    EncodingTask task;

    Job(int w, int h, Method method)
        : picture(fixtures::NaturalPicture(w, h)), arrays(BlockCount(w, h)), bestError(BlockCount(w, h), 0) {
        task.picture = picture.pixels.data();
        task.width = static_cast<std::uint16_t>(w);
        task.height = static_cast<std::uint16_t>(h);
        task.arrays = &arrays;
        task.bestError = bestError.data();
        task.method = method;
    }
};

}  // namespace

TEST(EncoderWorker, StopRightAfterStartIsNotLost) {
    // Large enough that no encoder can finish before it looks at the stop.
    for (const Method method : encode_support::AllMethods()) {
        Job job(320, 320, method);
        job.task.range = 100;
        EncoderControl control;
        control.threads = 1;
        EncoderThread worker(control);
        ASSERT_TRUE(worker.Start(job.task));
        worker.RequestStop();
        // Join answers false for a run that was stopped and true for one that reached its end.
        EXPECT_FALSE(worker.Join()) << static_cast<int>(method);
        EXPECT_EQ(control.state.load(), StopRequested);
    }
}

TEST(EncoderWorker, PauseRightAfterStartHoldsTheMapsStill) {
    Job job(256, 256, Method::Classical);
    EncoderControl control;
    control.threads = 2;
    control.pauseStep = std::chrono::milliseconds(5);
    EncoderThread worker(control);
    ASSERT_TRUE(worker.Start(job.task));
    bool paused = false;
    EXPECT_TRUE(worker.WhilePaused([&] {
        // Noted inside the callback, because the encoder has moved on by the time WhilePaused
        // returns.
        paused = control.state.load() == Paused;
        const TransformArrays before = job.arrays;
        const auto errors = job.bestError;
        // Sixty milliseconds are twelve pause steps of 5 ms, time enough for a thread that was
        // still writing to change the arrays.
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        EXPECT_EQ(job.arrays, before);
        EXPECT_EQ(job.bestError, errors);
    }));
    EXPECT_TRUE(paused);
    EXPECT_TRUE(worker.Join());
    EXPECT_EQ(control.state.load(), Finished);
}

TEST(EncoderWorker, PauseWorkThatThrowsNeverLeavesTheEncoderPaused) {
    Job job(64, 64, Method::Fast);
    EncoderControl control;
    control.pauseStep = std::chrono::milliseconds(5);
    EncoderThread worker(control);
    ASSERT_TRUE(worker.Start(job.task));
    // The exception has to reach the caller and the encoder has to be let go as well; were it left
    // paused, the Join below would not return.
    EXPECT_THROW(worker.WhilePaused([] { throw std::runtime_error("disk full"); }), std::runtime_error);
    EXPECT_TRUE(worker.Join());
    EXPECT_EQ(control.state.load(), Finished);
}

TEST(EncoderWorker, FinishedSurvivesAndNoSecondWorkerStarts) {
    Job job(32, 32, Method::Fast);
    EncoderControl control;
    EncoderThread worker(control);
    ASSERT_TRUE(worker.Start(job.task));
    EXPECT_TRUE(worker.Join());
    // A finished encoder is not paused, and a stop leaves it finished.
    EXPECT_FALSE(worker.WhilePaused([] { FAIL() << "paused a finished encoder"; }));
    worker.RequestStop();
    EXPECT_EQ(control.state.load(), Finished);

    Job longer(128, 128, Method::Classical);
    ASSERT_TRUE(worker.Start(longer.task));
    // Relies on the 128 x 128 Classical run still being at work when the second Start comes.
    EXPECT_FALSE(worker.Start(longer.task));  // the first is still alive
    worker.RequestStop();
    EXPECT_FALSE(worker.Join());
}

TEST(EncoderWorker, BackToBackPausesAreBothAnswered) {
    // Let go and asked again before the sleeping encoder looked: the second
    // request must be answered too, not wait for ever.
    Job job(320, 320, Method::Classical);
    EncoderControl control;
    control.threads = 1;
    control.pauseStep = std::chrono::milliseconds(200);
    EncoderThread worker(control);
    ASSERT_TRUE(worker.Start(job.task));
    std::atomic<int> answered{0};
    std::thread asker([&] {
        for (int i = 0; i < 3; ++i)
            if (worker.WhilePaused([] {})) ++answered;
    });
    fixtures::WaitUntil([&] { return answered.load() >= 3 || !worker.Alive(); }, std::chrono::seconds(20));
    // An encoder that ends early may answer fewer than three requests, so it counts as hung only
    // while it is alive.
    const bool hung = answered.load() < 3 && worker.Alive();
    // The stop comes before the join because the asker may still be waiting inside WhilePaused.
    worker.RequestStop();
    asker.join();
    EXPECT_FALSE(hung) << "a pause request went unanswered";
    worker.Join();
}
