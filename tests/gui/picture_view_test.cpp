// The display copy, scrolling, captions and the rule of the seven commands.

#include <QKeyEvent>
#include <QScrollBar>

#include "resources/CommandIds.h"
#include "shell/MainWindow.h"
#include "views/DisplayCopy.h"
#include "views/EncodingView.h"
#include "views/PictureView.h"
#include "views_support.h"

using namespace views_test;

TEST(DisplayCopy, RowsArePaddedToFourBytesWithZerosAndTopRowFirst) {
    // A width of 257 is one past a multiple of four, so each row needs the most padding there can
    // be: three bytes, giving 260.
    RasterImage picture = fixtures::NaturalPicture(257, 3);
    picture.pixels[0] = 201;             // top left
    // Row 2, column 256 is index 770, the last of 771 pixels. Marking two opposite corners would
    // reveal a picture turned upside down.
    picture.pixels[2 * 257 + 256] = 77;  // bottom right
    QImage copy;
    BuildDisplayCopy(picture, copy);
    ASSERT_EQ(copy.width(), 257);
    ASSERT_EQ(copy.height(), 3);
    EXPECT_EQ(DisplayRowBytes(257), 260);
    EXPECT_EQ(copy.bytesPerLine(), 260);
    for (int y = 0; y < 3; ++y) {
        const uchar* row = copy.constScanLine(y);
        // Source rows follow each other every 257 bytes and rows of the copy every 260, so the two
        // need separate offsets.
        for (int x = 0; x < 257; ++x) ASSERT_EQ(row[x], picture.pixels[y * 257 + x]) << x << "," << y;
        for (int x = 257; x < 260; ++x) EXPECT_EQ(row[x], 0);
    }
    EXPECT_EQ(copy.constScanLine(0)[0], 201);
    EXPECT_EQ(copy.constScanLine(2)[256], 77);
    EXPECT_EQ(qGray(copy.pixel(0, 0)), 201);  // grey level i shows as (i, i, i)
}

TEST(DisplayCopy, ScrollStepsAreATenthAndATenthOfThat) {
    // Both divisions drop the remainder: 512 / 10 is 51, and 51 / 10 is 5.
    EXPECT_EQ(DefaultScrollSteps(512).page, 51);
    EXPECT_EQ(DefaultScrollSteps(512).line, 5);
    EXPECT_EQ(DefaultScrollSteps(100).page, 10);
    EXPECT_EQ(DefaultScrollSteps(100).line, 1);
}

class PictureViewTest : public HostFixture {};

TEST_F(PictureViewTest, ArrowKeysScrollALineAndSmallPicturesHaveNoScrollRange) {
    EncodingView* view = Open<EncodingView>(OpenKind::Picture, PictureDocument(fixtures::NaturalPicture(512, 512)));
    ASSERT_NE(view, nullptr);
    // Smaller than the picture both ways, so that both scroll bars get a range.
    view->documentWindow()->resize(300, 300);
    Settle();
    QScrollBar* across = view->horizontalScrollBar();
    QScrollBar* down = view->verticalScrollBar();
    EXPECT_EQ(across->pageStep(), 51);
    EXPECT_EQ(across->singleStep(), 5);
    // The largest offset is the one that puts the picture's last column at the viewport's right
    // edge.
    EXPECT_EQ(across->maximum(), 512 - view->viewport()->width());
    QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
    QApplication::sendEvent(view, &right);
    QKeyEvent downKey(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(view, &downKey);
    QApplication::sendEvent(view, &downKey);
    // One press of Right moves 5 pixels and two of Down move 10, each press being one line step.
    EXPECT_EQ(across->value(), 5);
    EXPECT_EQ(down->value(), 10);
    QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::NoModifier);
    QApplication::sendEvent(view, &left);
    // The first press already brings the value from 5 back to 0; the second must stop there and
    // not go negative.
    QApplication::sendEvent(view, &left);
    EXPECT_EQ(across->value(), 0);

    // The picture fills the top left of the viewport; the display copy is
    // built by the first paint, not before.
    QImage shown = view->viewport()->grab().toImage();
    // The view is scrolled down by 10 and not sideways, so its top left pixel is row 10, column 0
    // of the picture: index 5120.
    EXPECT_EQ(qGray(shown.pixel(0, 0)), view->document().rasterImage.pixels[10 * 512]);

    EncodingView* small =
        Open<EncodingView>(OpenKind::Picture, PictureDocument(fixtures::NaturalPicture(64, 48), "small.bmp"));
    ASSERT_NE(small, nullptr);
    small->documentWindow()->resize(400, 400);
    Settle();
    EXPECT_EQ(small->horizontalScrollBar()->maximum(), 0);
    EXPECT_EQ(small->verticalScrollBar()->maximum(), 0);
    QImage smallShown = small->viewport()->grab().toImage();
    // The picture's bottom right pixel, index 47 * 64 + 63 = 3071, appears at its own coordinates:
    // the picture is neither scaled nor centred.
    EXPECT_EQ(qGray(smallShown.pixel(63, 47)), small->document().rasterImage.pixels[47 * 64 + 63]);
    // The point lies outside the 64 by 48 picture, where the background must show.
    EXPECT_EQ(smallShown.pixel(200, 200), small->viewport()->palette().color(QPalette::Window).rgb());
}

TEST_F(PictureViewTest, TheDocumentWindowIsCaptionedWithTheDocumentTitle) {
    EncodingView* view =
        Open<EncodingView>(OpenKind::Picture, PictureDocument(fixtures::NaturalPicture(64, 64), "my.photo.bmp"));
    ASSERT_NE(view, nullptr);
    // The title is used whole: neither the inner dot nor the extension cuts it short.
    EXPECT_EQ(view->documentWindow()->windowTitle(), QStringLiteral("my.photo.bmp"));
    EXPECT_EQ(host.mdiArea()->currentSubWindow(), view->documentWindow());
    EXPECT_TRUE(view->IsActiveView());
}

// The one test here on the real main window: it asks the active view for
// the command states, and its toolbar shows them.
TEST(ViewInMainWindow, TheFrameTakesTheActiveViewsCommandStates) {
    platform::MemoryProfile profile;
    MainWindow frame(profile);
    frame.show();
    OpenResult opened;
    opened.kind = OpenKind::Picture;
    opened.document = std::make_unique<Document>();
    opened.document->rasterImage = fixtures::NaturalPicture(64, 64);
    opened.document->title = "lena.bmp";
    auto* child = static_cast<DocumentWindow*>(OpenDocumentWindowWith(frame, std::move(opened), views_test::Unasked()));
    ASSERT_NE(child, nullptr);
    Settle();
    auto* view = static_cast<EncodingView*>(child->view());
    EXPECT_EQ(frame.ActiveCommandSource(), static_cast<CommandSource*>(view));
    // The view has just been opened and no encoding has run, so there is nothing to save yet.
    EXPECT_FALSE(frame.toolbarAction(ID_FILE_SAVE_AS)->isEnabled());
    EXPECT_TRUE(frame.toolbarAction(ID_START_STOP)->isEnabled());
    EXPECT_FALSE(frame.toolbarAction(ID_START_STOP)->isChecked());
    // Start and Stop change the view's state; the button follows it.
    frame.OnCommand(ID_START_STOP);
    EXPECT_TRUE(view->running());
    // No event is processed and no refresh is called after OnCommand, so OnCommand itself has to
    // bring the toolbar up to date.
    EXPECT_TRUE(frame.toolbarAction(ID_START_STOP)->isChecked());
    EXPECT_FALSE(frame.toolbarAction(ID_FILE_SAVE_AS)->isEnabled());
    frame.OnCommand(ID_START_STOP);
    EXPECT_FALSE(view->running());
    EXPECT_FALSE(frame.toolbarAction(ID_START_STOP)->isChecked());
    frame.mdiArea()->closeAllSubWindows();
    Settle();
}

TEST_F(PictureViewTest, NothingOpensForNone) {
    // A default result carries no document. Opening it must return null and leave no empty
    // subwindow behind.
    EXPECT_EQ(OpenDocumentWindow(host, OpenResult{}), nullptr);
    EXPECT_TRUE(host.mdiArea()->subWindowList().isEmpty());
}

// A bare view whose flags the test sets as a view would.
class FlagView : public PictureView {
public:
    using PictureView::EnableCommand;
    using PictureView::PictureView;
    using PictureView::SetIteration;
    using PictureView::SetRunning;
};

TEST(CommandRule, PreviousFollowsTheIterationAndStartShowsRunningEvenWhenDisabled) {
    // Declared before the view that is built on it, so it is destroyed after the view.
    FakeViewHost host;
    FlagView view(host, std::make_unique<Document>());
    EXPECT_FALSE(view.IsEnabled(ID_PREVIOUS_ITERATION));
    // Previous needs no EnableCommand: an iteration above 0 is enough to enable it.
    view.SetIteration(3);
    EXPECT_TRUE(view.IsEnabled(ID_PREVIOUS_ITERATION));
    view.EnableCommand(ID_START_STOP, true);
    EXPECT_TRUE(view.IsEnabled(ID_START_STOP));
    view.SetRunning(true);
    // Disabled while running, the state in which the check and the enabled flag must differ.
    view.EnableCommand(ID_START_STOP, false);
    EXPECT_TRUE(view.IsChecked(ID_START_STOP));
    EXPECT_FALSE(view.IsEnabled(ID_START_STOP));
    EXPECT_FALSE(view.IsChecked(ID_FILE_OPEN));
    // Each flag enables its own command and no other.
    for (int id : {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE_AS, ID_NEXT_ITERATION, ID_APP_ABOUT}) {
        // Checked before the flag is set: Save As, third in the list, must still be disabled after
        // New and Open were enabled. That catches flags that share storage.
        EXPECT_FALSE(view.IsEnabled(id)) << id;
        view.EnableCommand(id, true);
        EXPECT_TRUE(view.IsEnabled(id)) << id;
    }
    // Clearing must be as separate as setting, so Open has to stay enabled when New is switched
    // off.
    view.EnableCommand(ID_FILE_NEW, false);
    EXPECT_FALSE(view.IsEnabled(ID_FILE_NEW));
    EXPECT_TRUE(view.IsEnabled(ID_FILE_OPEN));
}
