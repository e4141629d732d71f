// The size and place of a new document window: the rule on its own (a table
// of pictures against one area), then the windows the main window opens with
// it, also for a file opened before the main window shows.

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>
#include <optional>
#include <vector>

#include "resources/CommandIds.h"
#include "views/EncodingView.h"
#include "views/WindowFit.h"
#include "views_support.h"

namespace {

using views_test::Settle;

// Checks the placing rules first as plain arithmetic, then on real windows. FitDocumentWindow,
// FitMainWindow, GrowForPicture, KeepInArea and ZoomFactor take sizes and rectangles and return
// the result, so their tests fill in the input and compare exact numbers, with no window needed.
// The tests built on HostFixture then open pictures in an MDI area and compare the viewport, the
// scroll bars and the geometry with what those rules promise. Expected values depend on the frame,
// bar and decoration sizes set beside each table.
TEST(WindowFit, WholePictureWhenItFitsElseTheAreaWithTheBarsItNeeds) {
    // An 800 x 600 area, a window that adds 10 x 30 around its picture, bars 16 across.
    struct Case {
        QSize picture;
        QSize window;
        const char* why;
    };
    // A bar for one direction takes room from the other. 791 + 10 = 801 is too wide, so the window
    // is 800 wide and 300 + 30 + 16 = 346 high. For 780 x 571 the height 601 needs a bar down;
    // then 780 + 10 + 16 = 806 no longer fits either, and both sides take the whole area.
    const Case cases[] = {
        {{451, 300}, {461, 330}, "fits: the picture and the frame"},
        {{260, 300}, {270, 330}, "fits"},
        {{512, 512}, {522, 542}, "fits"},
        {{790, 570}, {800, 600}, "fits exactly"},
        {{791, 300}, {800, 346}, "too wide: a bar across, which the height makes room for"},
        {{300, 571}, {326, 600}, "too tall: a bar down, which the width makes room for"},
        {{780, 571}, {800, 600}, "the bar down leaves no room across either: both bars"},
        {{1448, 1448}, {800, 600}, "far too large: the whole area"},
        {{8, 8}, {120, 38}, "tiny: the title bar's least"},
    };
    for (const Case& c : cases) {
        WindowFitInput in;
        in.picture = c.picture;
        in.frame = {10, 30};
        in.scrollBarExtent = 16;
        in.minimum = {120, 30};
        in.area = QRect(0, 0, 800, 600);
        const QRect placed = FitDocumentWindow(in);
        EXPECT_EQ(placed.size(), c.window) << c.why;
        // The cascade index is left unset, so every case is placed as a first window, at the
        // area's corner.
        EXPECT_EQ(placed.topLeft(), QPoint(0, 0)) << c.why;
    }
}

TEST(WindowFit, CascadeStepsDownAndStartsAgainBeforeLeavingTheArea) {
    WindowFitInput in;
    in.picture = {451, 300};
    in.frame = {10, 30};
    in.scrollBarExtent = 16;
    // An origin other than 0, 0 shows that steps count from the area's corner and not from the
    // origin of the coordinates.
    in.area = QRect(5, 7, 800, 600);
    in.cascadeStep = 25;
    // 461 x 330 leaves room for ten steps down (270 / 25): the eleventh starts again.
    const int indexes[] = {0, 1, 3, 10, 11, 12, 23};
    const int steps[] = {0, 1, 3, 10, 0, 1, 1};
    for (std::size_t i = 0; i < std::size(indexes); ++i) {
        in.cascadeIndex = indexes[i];
        const QRect placed = FitDocumentWindow(in);
        EXPECT_EQ(placed.topLeft(), QPoint(5, 7) + QPoint(steps[i], steps[i]) * 25) << indexes[i];
        EXPECT_EQ(placed.size(), QSize(461, 330)) << "the cascade never shrinks a window";
        EXPECT_TRUE(in.area.contains(placed)) << indexes[i];
    }
    // A window as large as the area fills it, and the next ones step down
    // the cascade, giving up to a quarter of the area (600 / 4 / 25 = 6
    // steps) rather than cover the one before exactly.
    in.picture = {2000, 2000};
    // Steps 0 to 6 make seven places, so index 7 is back at the corner. The quarter of the height,
    // 150, decides again; the width's 200 would allow 8.
    const int largeIndexes[] = {0, 1, 4, 6, 7, 8};
    const int largeSteps[] = {0, 1, 4, 6, 0, 1};
    for (std::size_t i = 0; i < std::size(largeIndexes); ++i) {
        in.cascadeIndex = largeIndexes[i];
        const QRect placed = FitDocumentWindow(in);
        const int offset = largeSteps[i] * 25;
        // The window loses at the right and bottom what it moved, so its far corner stays on the
        // area's: at step 4 it is 700 x 500, placed 100 in from the corner.
        EXPECT_EQ(placed, QRect(5 + offset, 7 + offset, 800 - offset, 600 - offset)) << largeIndexes[i];
        EXPECT_TRUE(in.area.contains(placed)) << largeIndexes[i];
    }
    // Too wide only: the same.
    in.picture = {2000, 300};
    in.cascadeIndex = 2;
    // Two steps move it by 50. Only the width has to give way, 800 - 50 = 750; the height 300 + 30
    // + 16 = 346 still fits below and is kept.
    EXPECT_EQ(FitDocumentWindow(in), QRect(55, 57, 750, 346));
}

TEST(MainWindowFit, SizedToTheScreenAtEveryScaleAndWhereItWasWhenThatStillFits) {
    // Screens as Qt gives them: device-independent pixels, the panels taken
    // off. A 1920 x 1200 screen at 2x is 960 x 600 of them.
    struct Case {
        std::vector<QRect> screens;
        std::optional<QRect> saved;
        QRect expected;
        const char* why;
    };
    // Left, top, right, bottom: what the window system draws round the window. The rectangles in
    // the table are without it, so a window at the very edge of a screen starts at 5, 30.
    const QMargins decoration(5, 30, 5, 5);
    const QSize minimum(400, 300);
    // Without a usable saved place the window gets 85 percent of the room inside the decoration,
    // cut to whole pixels, and is centred with its decoration. For the first screen that is 1910 *
    // 0.85 = 1623 and 1135 * 0.85 = 964, with the left edge at (1920 - 1633) / 2 + 5 = 148. The
    // minimum raises 284 to 300 on the 683 x 370 screen, but never past the screen itself. A saved
    // place is taken whole or not at all.
    const Case cases[] = {
        {{QRect(0, 0, 1920, 1170)}, std::nullopt, QRect(148, 115, 1623, 964), "1920 x 1200, a panel of 30"},
        {{QRect(0, 0, 1366, 740)}, std::nullopt, QRect(107, 83, 1152, 599), "1366 x 768"},
        {{QRect(0, 0, 960, 585)}, std::nullopt, QRect(76, 71, 807, 467), "1920 x 1200 at 2x"},
        {{QRect(0, 0, 683, 370)}, std::nullopt, QRect(55, 47, 572, 300), "1366 x 768 at 2x: the least height"},
        {{QRect(0, 0, 380, 250)}, std::nullopt, QRect(5, 30, 370, 215), "smaller than the least: the screen"},
        {{QRect(0, 0, 1920, 1170)}, QRect(100, 80, 1200, 900), QRect(100, 80, 1200, 900), "kept, and it fits"},
        {{QRect(0, 0, 960, 585)}, QRect(100, 80, 1200, 900), QRect(76, 71, 807, 467), "kept at 1x, now at 2x"},
        {{QRect(0, 0, 1920, 1170)},
         QRect(0, 0, 1920, 1170),
         QRect(148, 115, 1623, 964),
         "kept without room for the decoration"},
        {{QRect(0, 0, 1920, 1170), QRect(1920, 0, 1366, 740)},
         QRect(2000, 100, 1000, 500),
         QRect(2000, 100, 1000, 500),
         "kept on the second screen"},
        {{QRect(0, 0, 1920, 1170)},
         QRect(2000, 100, 1000, 500),
         QRect(148, 115, 1623, 964),
         "kept on a screen that is gone"},
        {{QRect(0, 0, 1920, 1170)}, QRect(1000, 100, 1000, 500), QRect(148, 115, 1623, 964), "kept half off"},
    };
    for (const Case& c : cases) {
        MainWindowFitInput in;
        in.screens = c.screens;
        in.decoration = decoration;
        in.minimum = minimum;
        in.saved = c.saved;
        const QRect placed = FitMainWindow(in);
        EXPECT_EQ(placed, c.expected) << c.why;
        bool onAScreen = false;
        // Measured with the decoration added, and one single screen has to hold it all: lying
        // across two does not count.
        for (const QRect& screen : c.screens) onAScreen = onAScreen || screen.contains(placed.marginsAdded(decoration));
        EXPECT_TRUE(onAScreen) << c.why << ": never larger than the screen, decoration and all";
    }
}

// Docks beside the area leave a picture window less room: the main window
// grows by what is lacking, as far as the screen goes, and stays on it.
TEST(MainWindowFit, GrowsForThePictureTheDocksLeaveNoRoomForAsFarAsTheScreenGoes) {
    struct Case {
        QRect window;
        QSize area, wanted;
        QRect screen, expected;
        const char* why;
    };
    const QMargins decoration(5, 30, 5, 5);
    const QRect wide(0, 0, 1920, 1170);
    // What the area lacks is added to the window, and then the far edge is brought back. Third
    // case: 156 are missing in height, so 900 becomes 1056; 115 + 1056 + 5 is 6 past 1170, and the
    // top moves from 115 to 109. Fifth case: 467 + 256 = 723 is cut to 585 - 35 = 550. A left edge
    // that was already off the screen is not corrected.
    const Case cases[] = {
        {QRect(148, 115, 1200, 900), QSize(800, 700), QSize(700, 600), wide, QRect(148, 115, 1200, 900), "room enough"},
        {QRect(148, 115, 1200, 900), QSize(500, 700), QSize(532, 556), wide, QRect(148, 115, 1232, 900),
         "32 lacking across"},
        {QRect(148, 115, 1200, 900), QSize(500, 400), QSize(600, 556), wide, QRect(148, 109, 1300, 1056),
         "lacking both ways: moved up onto the screen"},
        {QRect(600, 115, 1200, 900), QSize(500, 700), QSize(700, 556), wide, QRect(515, 115, 1400, 900),
         "past the right edge: moved back"},
        {QRect(76, 71, 807, 467), QSize(400, 300), QSize(532, 556), QRect(0, 0, 960, 585), QRect(16, 30, 939, 550),
         "1920 x 1200 at 2x: as high as the screen, no more"},
        {QRect(-50, 115, 1200, 900), QSize(500, 700), QSize(600, 556), wide, QRect(-50, 115, 1300, 900),
         "the user's place half off the screen is kept"},
    };
    for (const Case& c : cases) {
        const QRect grown = GrowForPicture(c.window, decoration, c.area, c.wanted, c.screen);
        EXPECT_EQ(grown, c.expected) << c.why;
        // The window may only grow: a picture smaller than its area must not shrink what the user
        // has set.
        EXPECT_GE(grown.width(), c.window.width()) << c.why;
        EXPECT_GE(grown.height(), c.window.height()) << c.why;
    }
}

// Moving comes before shrinking. A window 300 wide at 300 ends at 600, so it goes back to 200 and
// keeps its size; only one larger than the area, 524 x 548 in 500 x 400, is cut down, and then it
// fills the area from its corner. A window already inside is left alone.
TEST(WindowFit, AWindowBeyondAnAreaThatShrankComesBackIntoIt) {
    const QSize area(500, 400);
    EXPECT_EQ(KeepInArea(QRect(10, 10, 300, 200), area), QRect(10, 10, 300, 200));
    EXPECT_EQ(KeepInArea(QRect(300, 10, 300, 200), area), QRect(200, 10, 300, 200));
    EXPECT_EQ(KeepInArea(QRect(40, 30, 524, 548), area), QRect(0, 0, 500, 400));
    EXPECT_EQ(KeepInArea(QRect(40, 300, 200, 200), area), QRect(40, 200, 200, 200));
}

class WindowFitFrame : public views_test::HostFixture {
protected:
    // Returns null when no window was opened or its view is of another kind, so callers assert on
    // the result before using it.
    EncodingView* OpenPicture(int width, int height) {
        return Open<EncodingView>(OpenKind::Picture, PictureDocument(fixtures::NaturalPicture(width, height)));
    }
    // In the viewport's coordinates, which are also those of a subwindow's geometry, so the two
    // can be compared directly.
    QRect Area() const { return QRect(QPoint(0, 0), host.mdiArea()->viewport()->size()); }
};

TEST_F(WindowFitFrame, PicturesThatFitShowWholeWithoutScrollBars) {
    for (QSize size : {QSize(451, 300), QSize(260, 300), QSize(512, 512)}) {
        EncodingView* view = OpenPicture(size.width(), size.height());
        ASSERT_NE(view, nullptr);
        Settle();
        // Equality, not just large enough: the frame allowance has to match the real frame to the
        // pixel, or there would be bars or a margin round the picture.
        EXPECT_EQ(view->viewport()->size(), size) << size.width() << " x " << size.height();
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(view->verticalScrollBar()->isVisible());
        EXPECT_TRUE(Area().contains(view->documentWindow()->geometry()));
        // Leaves the area empty, so the next size is again the only window and starts without a
        // predecessor.
        view->documentWindow()->close();
        Settle();
    }
}

TEST_F(WindowFitFrame, FurtherWindowsCascadeAtTheirWholeSizeInsideTheArea) {
    std::vector<QRect> placed;
    for (int n = 0; n < 4; ++n) {
        EncodingView* view = OpenPicture(300, 260);
        ASSERT_NE(view, nullptr);
        Settle();
        EXPECT_EQ(view->viewport()->size(), QSize(300, 260)) << n;
        placed.push_back(view->documentWindow()->geometry());
        EXPECT_TRUE(Area().contains(placed.back())) << n;
    }
    for (std::size_t n = 1; n < placed.size(); ++n) {
        // Only the direction is fixed here, equal steps right and down, because the real step
        // depends on the style's measures.
        const QPoint step = placed[n].topLeft() - placed[n - 1].topLeft();
        EXPECT_GT(step.x(), 0) << n;
        EXPECT_EQ(step.x(), step.y()) << n;
    }
}

TEST_F(WindowFitFrame, APictureLargerThanTheAreaGetsTheAreaAlsoWhenOpenedBeforeTheWindowShows) {
    // While the area is hidden its size need not be the final one, so a fit made at opening has to
    // be made again when the area shows.
    host.mdiArea()->hide();
    Settle();
    EncodingView* view = OpenPicture(1448, 1448);
    ASSERT_NE(view, nullptr);
    host.mdiArea()->show();
    // The result is not looked at: if time runs out, the comparison below fails and prints both
    // rectangles.
    views_test::WaitUntil([&] { return view->documentWindow()->size() == Area().size(); }, std::chrono::seconds(5));
    EXPECT_EQ(view->documentWindow()->geometry(), Area());
    Settle();
    // Both bars have a range, so the parts of the picture outside the window can be reached.
    EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
}

}  // namespace

namespace {

// Fit takes the smaller of the two ratios: 256 / 512 = 0.5 against 300 / 512 = 0.59, and for the
// small picture 300 / 100 = 3 against 4. A picture without size gives 1.0 and no division by zero.
TEST(Zoom, FactorsAndFittingBothWays) {
    EXPECT_EQ(ZoomFactor(Zoom::OneToOne, {512, 512}, {300, 300}), 1.0);
    EXPECT_EQ(ZoomFactor(Zoom::TwoToOne, {512, 512}, {300, 300}), 2.0);
    EXPECT_EQ(ZoomFactor(Zoom::OneToTwo, {512, 512}, {300, 300}), 0.5);
    EXPECT_EQ(ZoomFactor(Zoom::Fit, {512, 512}, {256, 300}), 0.5) << "the narrower side decides";
    EXPECT_EQ(ZoomFactor(Zoom::Fit, {2048, 1024}, {1024, 1024}), 0.5);
    EXPECT_EQ(ZoomFactor(Zoom::Fit, {100, 100}, {400, 300}), 3.0) << "a small picture grows to the window";
    EXPECT_EQ(ZoomFactor(Zoom::Fit, {0, 0}, {400, 300}), 1.0);
}

class ZoomedView : public views_test::HostFixture {};

TEST_F(ZoomedView, TheShownPictureThePointerAndTheBarsFollowTheZoom) {
    auto* view = Open<EncodingView>(OpenKind::Picture, PictureDocument(fixtures::NaturalPicture(256, 256)));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->shownSize(), QSize(256, 256));
    view->SetZoom(Zoom::TwoToOne);
    EXPECT_EQ(view->shownSize(), QSize(512, 512));
    // With both bars at their start a point in the viewport is the same point of the shown
    // picture, which leaves only the zoom to account for.
    view->horizontalScrollBar()->setValue(0);
    view->verticalScrollBar()->setValue(0);
    // Divided by two and cut, not rounded: 21 becomes 10 and 9 becomes 4. At half size the same
    // point is multiplied, to 42 and 18.
    EXPECT_EQ(view->PicturePoint(QPoint(21, 9)), QPoint(10, 4));
    EXPECT_TRUE(view->IsChecked(ID_VIEW_ZOOM_2_1));
    EXPECT_FALSE(view->IsChecked(ID_VIEW_ZOOM_1_1));
    view->SetZoom(Zoom::OneToTwo);
    EXPECT_EQ(view->shownSize(), QSize(128, 128));
    EXPECT_EQ(view->PicturePoint(QPoint(21, 9)), QPoint(42, 18));
    EXPECT_EQ(view->horizontalScrollBar()->maximum(), 0) << "half of the picture fits: no bars";
    view->SetZoom(Zoom::Fit);
    // The room without any scroll bars, so the measure does not change with bars coming and going.
    const QSize room = view->maximumViewportSize();
    // One side has to touch the window's edge, and the two checks below keep the other from
    // passing it.
    EXPECT_TRUE(view->shownSize().width() == room.width() || view->shownSize().height() == room.height());
    EXPECT_LE(view->shownSize().width(), room.width());
    EXPECT_LE(view->shownSize().height(), room.height());
    // The picture itself is never touched.
    EXPECT_EQ(view->scrollSize(), QSize(256, 256));
    EXPECT_EQ(view->document().rasterImage.width, 256);
}

}  // namespace
