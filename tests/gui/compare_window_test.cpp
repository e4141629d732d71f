// The Compare window on pictures made here: a small comparison run to its
// end, a point picked on the chart and shown beside the other codec's at the
// same bytes with one zoom for both, a cancel that stops the run and a
// Continue that codes the rest, and the View menu's command on the active
// picture window.

#include <gtest/gtest.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QWheelEvent>
#include <chrono>

#include "compare/CompareWindow.h"
#include "compare/RdChartView.h"
#include "compare/SideBySide.h"
#include "compare/ZoomedPicture.h"
#include "platform/Profile.h"
#include "rd/Comparison.h"
#include "resources/CommandIds.h"
#include "shell/MainWindow.h"
#include "shell/ViewMenu.h"
#include "support/Fixtures.h"
#include "support/Wait.h"
#include "views/OpenDocumentWindow.h"

namespace {

bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(180)) {
    return fixtures::WaitUntil(done, limit, [] { QApplication::processEvents(); });
}

rd::Picture Picture(int side) {
    const RasterImage natural = fixtures::NaturalPicture(side, side);
    rd::Picture p;
    p.path = "natural.bmp";
    p.width = natural.width;
    p.height = natural.height;
    p.pixels = natural.pixels;
    return p;
}

std::optional<std::size_t> Find(const std::vector<rd::ComparedPoint>& points, const std::string& codec,
                                const std::string& setting) {
    for (std::size_t i = 0; i < points.size(); ++i)
        if (points[i].row.codec == codec && points[i].row.setting == setting) return i;
    return std::nullopt;
}

TEST(CompareWindow, PicksAPointOnTheChartAndShowsTheOtherCodecsBesideItAtTheSameBytesWithOneZoom) {
    const rd::Contender* jpeg = rd::FindContender("jpeg");
    if (!jpeg) GTEST_SKIP() << "JPEG is not in this build";
    std::vector<rd::Sweep> sweeps = {{rd::FindContender("fast"), {"5/7", "6/8"}}, {jpeg, {"q10", "q30", "q60", "q90"}}};
    CompareWindow window(Picture(256), sweeps, 2);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.resize(1200, 700);
    window.show();
    QSignalSpy ended(&window, &CompareWindow::runEnded);
    ASSERT_TRUE(window.Start());
    EXPECT_TRUE(window.status().startsWith("Coding 256 \u00d7 256")) << window.status().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return ended.count() == 1; }));
    ASSERT_EQ(window.points().size(), 6u);
    for (const rd::ComparedPoint& p : window.points()) EXPECT_TRUE(p.row.ok()) << p.row.error;
    EXPECT_TRUE(window.status().startsWith("Done: 6 points measured.")) << window.status().toStdString();

    // A click on the fast search's 5/7 point picks it.
    const std::size_t fast = *Find(window.points(), "fast", "5/7");
    RdChartView* chart = window.chart();
    QTest::mouseClick(chart->viewport(), Qt::LeftButton, {}, chart->PositionOf(fast).toPoint());
    ASSERT_EQ(window.picked(), fast);
    SideBySide* side = window.sideBySide();
    EXPECT_EQ(side->otherContender(), "jpeg");
    const std::uint64_t bytes = window.points()[fast].row.bytes;
    EXPECT_EQ(side->otherPoint(), rd::NearestAtOrUnder(window.points(), "jpeg", bytes));
    EXPECT_TRUE(side->caption(0).startsWith("Fast compression 5/7: ")) << side->caption(0).toStdString();
    if (side->otherPoint()) {
        EXPECT_LE(window.points()[*side->otherPoint()].row.bytes, bytes);
        EXPECT_TRUE(side->caption(1).startsWith("JPEG q")) << side->caption(1).toStdString();
    }
    // Beside a JPEG point, the first other contender; the fewest JPEG bytes
    // has no fast point under it.
    const std::size_t q10 = *Find(window.points(), "jpeg", "q10");
    window.Pick(q10);
    EXPECT_EQ(side->otherContender(), "fast");
    EXPECT_EQ(side->otherPoint(), rd::NearestAtOrUnder(window.points(), "fast", window.points()[q10].row.bytes));

    // Zoomed on one pane with the wheel and scrolled on the other: both show
    // the same place at the same scale.
    workbench::SharedViewport& viewport = side->viewport();
    const double before = viewport.scale();
    ZoomedPicture* left = side->pane(0);
    ZoomedPicture* right = side->pane(1);
    const QPointF at(left->width() / 3.0, left->height() / 3.0);
    QWheelEvent wheel(at, left->mapToGlobal(at), {}, {0, 240}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(left, &wheel);
    EXPECT_NEAR(viewport.scale(), before * 1.5625, 1e-9);
    const workbench::PicturePoint centre = viewport.centre();
    QTest::mousePress(right, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(right, QPoint(80, 90));
    QTest::mouseRelease(right, Qt::LeftButton, {}, QPoint(80, 90));
    EXPECT_GT(viewport.centre().x, centre.x);
    EXPECT_GT(viewport.centre().y, centre.y);
    // Each pane's error map, on one scale.
    side->SetErrorMaps(true);
    EXPECT_TRUE(side->errorMapsOn());
    QApplication::processEvents();
    EXPECT_FALSE(left->grab().isNull());
    // PSNR or SSIM on the chart: the click still finds the points.
    chart->SetMeasure(RdChartView::Measure::Ssim);
    EXPECT_EQ(chart->PointNear(chart->PositionOf(fast), 2), fast);
}

TEST(CompareWindow, CancelStopsTheSearchesInHandAndContinueCodesTheRest) {
    // One point at a time: the cancel comes while the first search is in hand.
    std::vector<rd::Sweep> sweeps = {{rd::FindContender("classical"), {"5/7", "5/8", "6/7", "6/8"}}};
    CompareWindow window(Picture(256), sweeps, 1);
    window.setAttribute(Qt::WA_DeleteOnClose, false);
    window.show();
    QSignalSpy ended(&window, &CompareWindow::runEnded);
    ASSERT_TRUE(window.Start());
    EXPECT_FALSE(window.Start());  // one run at a time
    window.Cancel();
    EXPECT_TRUE(window.status().startsWith("Cancelling")) << window.status().toStdString();
    ASSERT_TRUE(WaitUntil([&] { return ended.count() == 1; }, std::chrono::seconds(60)));
    EXPECT_FALSE(window.Running());
    const std::size_t kept = window.points().size();
    EXPECT_LT(kept, 4u);
    EXPECT_TRUE(window.status().startsWith(QStringLiteral("Cancelled: %1 of 4 points").arg(kept)))
        << window.status().toStdString();

    ASSERT_TRUE(window.Start());
    ASSERT_TRUE(WaitUntil([&] { return ended.count() == 2; }));
    ASSERT_EQ(window.points().size(), 4u);
    for (const char* setting : {"5/7", "5/8", "6/7", "6/8"}) EXPECT_TRUE(Find(window.points(), "classical", setting));
}

TEST(CompareWindow, TheViewMenuOpensOneForTheActivePictureWindow) {
    platform::MemoryProfile profile;
    MainWindow frame(profile);
    frame.LoadIconMenu();
    frame.show();
    const auto compareItem = [&] { return frame.viewMenu()->menu().FindActions(ID_VIEW_COMPARE).at(0); };
    frame.UpdateCommandStates();
    EXPECT_FALSE(compareItem()->isEnabled());

    OpenResult opened;
    opened.kind = OpenKind::Picture;
    opened.document = std::make_unique<Document>();
    opened.document->rasterImage = fixtures::NaturalPicture(256, 256);
    opened.document->title = "lena.bmp";
    ViewOptions options;
    options.askOnClose = [](QWidget*, const CloseQuestion&) { return CloseAnswer::Discard; };
    ASSERT_TRUE(OpenDocumentWindowWith(frame, std::move(opened), options));
    QApplication::processEvents();
    frame.UpdateCommandStates();
    EXPECT_TRUE(compareItem()->isEnabled());

    frame.OnCommand(ID_VIEW_COMPARE);
    const auto windows = [&] { return frame.findChildren<CompareWindow*>(); };
    ASSERT_EQ(windows().size(), 1);
    QPointer<CompareWindow> compare = windows().at(0);
    EXPECT_EQ(compare->windowTitle(), QStringLiteral("Compare \u2013 lena.bmp"));
    EXPECT_TRUE(compare->Running());
    // Asked again, the same window comes up.
    frame.OnCommand(ID_VIEW_COMPARE);
    EXPECT_EQ(windows().size(), 1);
    // Closed while it codes, it stops its searches and goes.
    compare->close();
    ASSERT_TRUE(WaitUntil([&] { return compare.isNull(); }, std::chrono::seconds(60)));
}

}  // namespace
