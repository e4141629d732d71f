// The size and place of a new document window: the rule on its own (a table
// of pictures against one area), then the windows the main window opens with
// it, also for a file opened before the main window shows.

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScrollBar>

#include "views/EncodingView.h"
#include "views/WindowFit.h"
#include "views_support.h"

namespace {

using views_test::Settle;

TEST(WindowFit, WholePictureWhenItFitsElseTheAreaWithTheBarsItNeeds) {
    // An 800 x 600 area, a window that adds 10 x 30 around its picture, bars 16 across.
    struct Case {
        QSize picture;
        QSize window;
        const char* why;
    };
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
        EXPECT_EQ(placed.topLeft(), QPoint(0, 0)) << c.why;
    }
}

TEST(WindowFit, CascadeStepsDownAndStartsAgainBeforeLeavingTheArea) {
    WindowFitInput in;
    in.picture = {451, 300};
    in.frame = {10, 30};
    in.scrollBarExtent = 16;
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
    // A window as large as the area stays in its corner.
    in.picture = {2000, 2000};
    in.cascadeIndex = 4;
    EXPECT_EQ(FitDocumentWindow(in), in.area);
}

class WindowFitFrame : public views_test::HostFixture {
protected:
    EncodingView* OpenPicture(int width, int height) {
        return Open<EncodingView>(OpenKind::Picture, PictureDocument(fixtures::NaturalPicture(width, height)));
    }
    QRect Area() const { return QRect(QPoint(0, 0), host.mdiArea()->viewport()->size()); }
};

TEST_F(WindowFitFrame, PicturesThatFitShowWholeWithoutScrollBars) {
    for (QSize size : {QSize(451, 300), QSize(260, 300), QSize(512, 512)}) {
        EncodingView* view = OpenPicture(size.width(), size.height());
        ASSERT_NE(view, nullptr);
        Settle();
        EXPECT_EQ(view->viewport()->size(), size) << size.width() << " x " << size.height();
        EXPECT_FALSE(view->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(view->verticalScrollBar()->isVisible());
        EXPECT_TRUE(Area().contains(view->documentWindow()->geometry()));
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
        const QPoint step = placed[n].topLeft() - placed[n - 1].topLeft();
        EXPECT_GT(step.x(), 0) << n;
        EXPECT_EQ(step.x(), step.y()) << n;
    }
}

TEST_F(WindowFitFrame, APictureLargerThanTheAreaGetsTheAreaAlsoWhenOpenedBeforeTheWindowShows) {
    host.mdiArea()->hide();
    Settle();
    EncodingView* view = OpenPicture(1448, 1448);
    ASSERT_NE(view, nullptr);
    host.mdiArea()->show();
    views_test::WaitUntil([&] { return view->documentWindow()->size() == Area().size(); }, std::chrono::seconds(5));
    EXPECT_EQ(view->documentWindow()->geometry(), Area());
    Settle();
    EXPECT_GT(view->horizontalScrollBar()->maximum(), 0);
    EXPECT_GT(view->verticalScrollBar()->maximum(), 0);
}

}  // namespace
