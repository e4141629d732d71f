// What the Compare window stands on, without a window: the stop that reaches
// a search in hand, a comparison of one picture run on workers, the point
// beside a picked one, and the viewport two panes share.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <mutex>
#include <thread>

#include "codec/EncoderControl.h"
#include "rd/Comparison.h"
#include "rd/StopSignal.h"
#include "workbench/SharedViewport.h"

namespace {

rd::Picture Sample(int w, int h) {
    rd::Picture p;
    p.path = "sample";
    p.width = w;
    p.height = h;
    p.pixels.resize(static_cast<std::size_t>(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p.pixels[y * w + x] = static_cast<std::uint8_t>(128 + 60 * std::sin(x / 9.0) * std::cos(y / 13.0) +
                                                            ((x / 32 + y / 32) % 2) * 40 - 20);
    return p;
}

// An encoder that keeps to the control's protocol and runs until stopped:
// its entry writes Running, as every encoder's does.
bool EncodeUntilStopped(EncoderControl& control, std::atomic<int>& polls) {
    control.state.store(Running);
    control.progress.store(0);
    while (control.state.load() != StopRequested) {
        polls.fetch_add(1);
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    control.state.store(Finished);
    return false;
}

TEST(StopSignal, AStopReachesTheSearchInHandWhenEverItComes) {
    // Asked at once (perhaps before the encoder has entered and written
    // Running), or once it polls: the search ends either way, never hangs.
    for (int waitPolls : {0, 1, 50}) {
        SCOPED_TRACE(waitPolls);
        rd::StopSignal stop;
        EncoderControl control;
        std::atomic<int> polls{0};
        std::atomic<bool> returned{false};
        bool result = true;
        std::thread search([&] {
            result = stop.RunSearch(control, [&] { return EncodeUntilStopped(control, polls); });
            returned.store(true);
        });
        while (polls.load() < waitPolls) std::this_thread::yield();
        stop.Request();
        search.join();
        EXPECT_TRUE(returned.load());
        EXPECT_FALSE(result);
    }
    // What the encoder throws, even before its entry, comes out of
    // RunSearch as from a call.
    {
        rd::StopSignal stop;
        EncoderControl control;
        EXPECT_THROW(stop.RunSearch(control, []() -> bool { throw std::bad_alloc(); }), std::bad_alloc);
    }
    // Once asked, a later search is not begun.
    rd::StopSignal stop;
    stop.Request();
    bool called = false;
    EncoderControl control;
    EXPECT_FALSE(stop.RunSearch(control, [&] { return called = true; }));
    EXPECT_FALSE(called);
}

TEST(StopSignal, EndsARealFractalSearchAndItsPointReportsTheStop) {
    // A 512 x 512 classical search on one thread takes seconds; the stop comes
    // while it runs and ends it at its next row.
    const rd::Picture picture = Sample(512, 512);
    rd::StopSignal stop;
    rd::Row row;
    std::thread point([&] { row = rd::MeasurePoint(picture, *rd::FindContender("classical"), "5/7", 1, &stop); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop.Request();
    point.join();
    EXPECT_EQ(row.error, rd::kStoppedText);
}

TEST(Comparison, CodesEverySettingOnceHandsOnDecodingsAndSkipsWhatIsDone) {
    const rd::Picture picture = Sample(256, 256);
    rd::ComparisonPlan plan;
    plan.sweeps = {{rd::FindContender("fast"), {"5/7", "6/8"}}, {rd::FindContender("quadtree"), {"6"}}};
    if (const rd::Contender* jpeg = rd::FindContender("jpeg")) plan.sweeps.push_back({jpeg, {"q20", "q80"}});
    plan.jobs = 3;
    plan.searchThreads = 1;
    rd::StopSignal stop;
    std::vector<rd::ComparedPoint> points;
    std::size_t lastDone = 0;
    rd::RunComparison(picture, plan, {{"sample", "fast", "6/8"}}, stop,
                      [&](rd::ComparedPoint&& p, const rd::ComparisonProgress& progress) {
                          EXPECT_EQ(progress.done, lastDone + 1);
                          EXPECT_EQ(progress.total, rd::PointCount(plan.sweeps) - 1);
                          lastDone = progress.done;
                          points.push_back(std::move(p));
                      });
    ASSERT_EQ(points.size(), rd::PointCount(plan.sweeps) - 1);
    for (const rd::ComparedPoint& p : points) {
        SCOPED_TRACE(p.row.codec + " " + p.row.setting);
        EXPECT_TRUE(p.row.ok()) << p.row.error;
        EXPECT_NE(p.row.codec + p.row.setting, "fast6/8");
        ASSERT_EQ(p.decoded.size(), picture.pixels.size());
        EXPECT_GT(p.row.psnr, 15.0);
    }
    // A picture too small for the compressed file is refused, saying so.
    EXPECT_EQ(rd::MeasurePoint(Sample(128, 128), *rd::FindContender("fast"), "5/7", 1).error,
              "the fractal methods need a picture of 256 to 65535 pixels a side");
    // A stop before the start codes nothing.
    rd::StopSignal stopped;
    stopped.Request();
    std::size_t handed = 0;
    rd::RunComparison(picture, plan, {}, stopped,
                      [&](rd::ComparedPoint&&, const rd::ComparisonProgress&) { ++handed; });
    EXPECT_EQ(handed, 0u);
}

rd::ComparedPoint Point(const std::string& codec, std::uint64_t bytes, double psnr, const std::string& error = {}) {
    rd::ComparedPoint p;
    p.row.codec = codec;
    p.row.setting = std::to_string(bytes);
    p.row.bytes = bytes;
    p.row.psnr = psnr;
    p.row.error = error;
    return p;
}

TEST(Comparison, ThePointBesideIsTheOtherCodecsLargestAtOrUnderTheBytes) {
    const std::vector<rd::ComparedPoint> points = {
        Point("jpeg", 900, 30), Point("jpeg", 400, 25),          Point("jpeg", 1200, 33),    Point("webp", 700, 31),
        Point("webp", 700, 32), Point("webp", 500, 0, "failed"), Point("classical", 800, 29)};
    struct Case {
        const char* codec;
        std::uint64_t bytes;
        std::optional<std::size_t> expected;
    } cases[] = {
        {"jpeg", 900, 0},             // exactly at the bytes
        {"jpeg", 899, 1},             // under them
        {"jpeg", 5000, 2},            // the largest of all
        {"jpeg", 399, std::nullopt},  // every point above
        {"webp", 800, 4},             // of equal bytes, the better one
        {"webp", 600, std::nullopt},  // the failed point is no point
        {"avif", 5000, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.codec) + " " + std::to_string(c.bytes));
        EXPECT_EQ(rd::NearestAtOrUnder(points, c.codec, c.bytes), c.expected);
    }
    EXPECT_EQ(rd::CurveOf(points, "jpeg"), (std::vector<std::size_t>{1, 0, 2}));
    EXPECT_EQ(rd::Smallest(points, "webp"), 3u);

    const std::vector<std::string> names = {"classical", "fast", "jpeg", "webp"};
    EXPECT_EQ(rd::OtherContender(names, "classical", ""), "jpeg");
    EXPECT_EQ(rd::OtherContender(names, "classical", "webp"), "webp");
    EXPECT_EQ(rd::OtherContender(names, "jpeg", "jpeg"), "classical");  // never beside itself
    EXPECT_EQ(rd::OtherContender(names, "jpeg", "avif"), "classical");  // not in this comparison
    EXPECT_EQ(rd::OtherContender({"jpeg"}, "jpeg", ""), "");
}

TEST(SharedViewport, ZoomKeepsThePointUnderThePointerAndStaysOnThePicture) {
    workbench::SharedViewport v(400, 300);
    v.Fit(200, 200);
    EXPECT_DOUBLE_EQ(v.scale(), 0.5);
    EXPECT_DOUBLE_EQ(v.centre().x, 200);
    const auto under = v.ToPicture(150, 60, 200, 200);
    v.ZoomAt(4, 150, 60, 200, 200);
    EXPECT_DOUBLE_EQ(v.scale(), 2);
    const auto after = v.ToPicture(150, 60, 200, 200);
    EXPECT_NEAR(after.x, under.x, 1e-9);
    EXPECT_NEAR(after.y, under.y, 1e-9);
    // A pane of another size shows the same place at the same scale.
    const auto a = v.Visible(200, 200), b = v.Visible(100, 100);
    EXPECT_NEAR(a.x + a.width / 2, b.x + b.width / 2, 1e-9);
    EXPECT_NEAR(a.width, 2 * b.width, 1e-9);

    // Dragged far away, the centre stays on the picture; the scale keeps
    // to its bounds; an area fills the pane.
    v.Pan(1e6, -1e6);
    EXPECT_EQ(v.centre().x, 0);
    EXPECT_EQ(v.centre().y, 300);
    v.ZoomAt(1e9, 0, 0, 200, 200);
    EXPECT_EQ(v.scale(), workbench::SharedViewport::kLargestScale);
    v.SetScale(0);
    EXPECT_EQ(v.scale(), workbench::SharedViewport::kSmallestScale);
    v.ZoomToArea({150, 100, -50, -25}, 200, 100);  // corners either way round
    EXPECT_DOUBLE_EQ(v.scale(), 4);
    EXPECT_DOUBLE_EQ(v.centre().x, 125);
    EXPECT_DOUBLE_EQ(v.centre().y, 87.5);
    const auto seen = v.Visible(200, 100);
    EXPECT_DOUBLE_EQ(seen.x, 100);
    EXPECT_DOUBLE_EQ(seen.width, 50);
}

}  // namespace
