// The main window: command states with and without a document window, the
// routing of commands, the toolbar, the status bar's panes, the menu bar and
// the notification icon.

#include <gtest/gtest.h>

#include <QDropEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QMimeData>
#include <QPointer>
#include <QProgressBar>
#include <QScreen>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <thread>

#include "generated/Version.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "shell/CommandState.h"
#include "shell/MainWindow.h"
#include "shell/StatusBar.h"
#include "shell/StatusPanes.h"
#include "shell/ToolbarButtons.h"
#include "shell/ViewMenu.h"
#include "support/Fixtures.h"
#include "support/Wait.h"
#include "views/CommandSource.h"
#include "views/EncodingView.h"
#include "views/OpenDocumentWindow.h"

namespace {

// A document window that decides like a decoding view at iteration 0 and
// runs Save As itself.
class FakeView : public QWidget, public CommandSource {
public:
    // Previous and Start / Stop are refused by id and everything else is allowed, so ids this view
    // knows nothing of, such as the window commands, also count as enabled.
    bool IsEnabled(int id) const override { return id != ID_PREVIOUS_ITERATION && id != ID_START_STOP; }
    // The check ignores whether the command is enabled: with running set, Start / Stop is checked
    // although IsEnabled refuses it.
    bool IsChecked(int id) const override { return id == ID_START_STOP && running; }
    bool Execute(int id) override {
        // The id is noted before the answer is given, so the list also holds commands the view was
        // offered and declined. Returning false leaves the command to the main window.
        executed.push_back(id);
        return id == ID_FILE_SAVE_AS;
    }
    bool running = false;
    std::vector<int> executed;
};

// A desktop with a notification area, whatever the test platform has.
class TrayFrame : public MainWindow {
public:
    using MainWindow::MainWindow;
    // Read anew at each TrayAvailable call, so a test can take the notification area away in the
    // middle of its run.
    bool tray = true;
    // The platform's drag machinery delivers drops only to a drag it started.
    void Drop(QDropEvent* event) { dropEvent(event); }

protected:
    bool TrayAvailable() const override { return tray; }
};

// Each test gets its own window over its own empty in-memory profile, so options set by one test
// cannot reach the next.
class MainWindowTest : public ::testing::Test {
protected:
    // MenuEnabled and the menu tests search the icon menu, so it has to be loaded before a test
    // body runs.
    void SetUp() override {
        frame.LoadIconMenu();
        frame.LoadSettingsAtStartUp();
    }
    // One event's handler may post further events, such as a layout after a resize or a hide after
    // a minimize. Several rounds give those their turn before the test looks.
    void Settle() {
        for (int i = 0; i < 5; ++i) QApplication::processEvents();
    }
    bool MenuEnabled(int id) {
        // An id is expected on exactly one item. A failed EXPECT does not leave the helper, so the
        // check for an empty list is what keeps actions[0] in range; a missing item then reads as
        // disabled.
        const auto actions = frame.iconMenu().FindActions(static_cast<unsigned>(id));
        EXPECT_EQ(actions.size(), 1u) << id;
        return !actions.empty() && actions[0]->isEnabled();
    }

    // Declared before the frame that is built on it: members go in reverse order, so the profile
    // is still there while the frame is destroyed.
    platform::MemoryProfile profile;
    TrayFrame frame{profile};
};

TEST(FrameDefaults, WithNoWindowOnlyOpenAndAboutAreEnabled) {
    struct Case {
        int id;
        bool enabled;
    };
    const Case cases[] = {
        {ID_FILE_NEW, false},   {ID_FILE_SAVE_AS, false}, {ID_PREVIOUS_ITERATION, false}, {ID_NEXT_ITERATION, false},
        {ID_START_STOP, false}, {ID_FILE_OPEN, true},     {ID_APP_ABOUT, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DefaultCommandState(c.id), (CommandState{c.enabled, false})) << c.id;
        // A null source stands for "no document window" and must give the same answer as asking
        // for the default directly.
        EXPECT_EQ(ResolveCommandState(nullptr, c.id), (CommandState{c.enabled, false})) << c.id;
    }
    // A command without a toolbar button, enabled by default as well.
    EXPECT_EQ(DefaultCommandState(ID_BASIC_OPTIONS), (CommandState{true, false}));
}

TEST(FrameDefaults, StatusPanesEndAt210And420And630) {
    // The edges are left, top, right and bottom. The bottom is the bar's height less one, so 22
    // gives 21 and 30 gives 29. Each later pane starts two pixels after the one before ends: 210 +
    // 2 = 212 and 420 + 2 = 422.
    EXPECT_EQ(StatusPaneEdges(0, 22), (PaneEdges{0, 2, 210, 21}));
    EXPECT_EQ(StatusPaneEdges(1, 22), (PaneEdges{212, 2, 420, 21}));
    EXPECT_EQ(StatusPaneEdges(2, 30), (PaneEdges{422, 2, 630, 29}));
    // The panes are 0 to 2; an index past them gives empty edges instead of a fourth pane.
    EXPECT_EQ(StatusPaneEdges(3, 22), PaneEdges{});
}

TEST_F(MainWindowTest, ToolbarAndMenuFollowTheDefaultsWithNoWindow) {
    for (int id : kViewCommands) {
        QAction* action = frame.toolbarAction(id);
        // Stops the test here, because the next lines use the pointer.
        ASSERT_NE(action, nullptr) << id;
        EXPECT_EQ(action->isEnabled(), DefaultCommandState(id).enabled) << id;
        EXPECT_FALSE(action->isChecked()) << id;
    }
    EXPECT_TRUE(MenuEnabled(ID_FILE_OPEN));
    EXPECT_FALSE(MenuEnabled(ID_FILE_SAVE_AS));
    EXPECT_TRUE(MenuEnabled(ID_APP_ABOUT));
    EXPECT_TRUE(MenuEnabled(ID_APP_EXIT));
    EXPECT_TRUE(MenuEnabled(ID_BASIC_OPTIONS));
    EXPECT_FALSE(MenuEnabled(ID_WINDOW_CASCADE));  // nothing to arrange
}

TEST_F(MainWindowTest, TheActiveWindowDecidesAndRunsCommandsFirst) {
    auto* view = new FakeView;
    // The subwindow takes the view over, so deleting the child further down deletes the view with
    // it.
    QMdiSubWindow* child = frame.mdiArea()->addSubWindow(view);
    frame.show();
    child->show();
    // The states come from the active subwindow, so the child is made active explicitly before
    // they are refreshed.
    frame.mdiArea()->setActiveSubWindow(child);
    // Called directly so that the checks need not wait for the periodic update.
    frame.UpdateCommandStates();
    EXPECT_TRUE(frame.toolbarAction(ID_FILE_NEW)->isEnabled());
    EXPECT_TRUE(frame.toolbarAction(ID_FILE_SAVE_AS)->isEnabled());
    EXPECT_FALSE(frame.toolbarAction(ID_PREVIOUS_ITERATION)->isEnabled());
    EXPECT_TRUE(MenuEnabled(ID_FILE_SAVE_AS));
    EXPECT_TRUE(MenuEnabled(ID_WINDOW_CASCADE));

    view->running = true;
    frame.UpdateCommandStates();
    EXPECT_TRUE(frame.toolbarAction(ID_START_STOP)->isChecked());  // checked though disabled

    QSignalSpy saveAs(&frame, &MainWindow::saveAsRequested);
    QSignalSpy next(&frame, &MainWindow::nextIterationRequested);
    QSignalSpy previous(&frame, &MainWindow::previousIterationRequested);
    frame.OnCommand(ID_FILE_SAVE_AS);        // the view runs it
    frame.OnCommand(ID_NEXT_ITERATION);      // the view leaves it
    frame.OnCommand(ID_PREVIOUS_ITERATION);  // disabled: nobody runs it
    // Save As and Next reached the view, in that order. Previous is missing because the enabled
    // state is tested before the view is offered a command.
    EXPECT_EQ(view->executed, (std::vector<int>{ID_FILE_SAVE_AS, ID_NEXT_ITERATION}));
    // The view answered true for Save As, which ends the routing, so no signal follows. For Next
    // it answered false, and the frame emitted its signal once.
    EXPECT_EQ(saveAs.count(), 0);
    EXPECT_EQ(next.count(), 1);
    EXPECT_EQ(previous.count(), 0);

    // The view goes with its window and must not be used from here on. The states then fall back
    // to the defaults: Save As is disabled and the check on Start / Stop is cleared.
    delete child;
    frame.UpdateCommandStates();
    EXPECT_FALSE(frame.toolbarAction(ID_FILE_SAVE_AS)->isEnabled());
    EXPECT_FALSE(frame.toolbarAction(ID_START_STOP)->isChecked());
}

TEST_F(MainWindowTest, CommandsWithNoWindowBecomeSignalsWhenEnabled) {
    QSignalSpy open(&frame, &MainWindow::openRequested);
    QSignalSpy about(&frame, &MainWindow::aboutRequested);
    QSignalSpy help(&frame, &MainWindow::helpTopicsRequested);
    QSignalSpy fresh(&frame, &MainWindow::newRequested);
    frame.OnCommand(ID_FILE_OPEN);
    frame.OnCommand(ID_APP_ABOUT);
    frame.OnCommand(ID_HELP_FINDER);
    frame.OnCommand(ID_FILE_NEW);
    EXPECT_EQ(open.count(), 1);
    EXPECT_EQ(about.count(), 1);
    EXPECT_EQ(help.count(), 1);
    // New is disabled without a document window, so the command is dropped without a signal.
    EXPECT_EQ(fresh.count(), 0);
    // The menu's items and the toolbar's buttons lead to the same commands.
    frame.iconMenu().FindActions(ID_FILE_OPEN)[0]->trigger();
    frame.toolbarAction(ID_FILE_OPEN)->trigger();
    // One signal from OnCommand, one from the menu item and one from the button: three in all.
    EXPECT_EQ(open.count(), 3);
}

TEST_F(MainWindowTest, ToolbarHasItsSevenButtonsTooltipsAndSizes) {
    frame.show();
    // The buttons get their final sizes from the layout, which needs the shown window and a few
    // turns of the event loop.
    Settle();
    const QList<QAction*> actions = frame.toolBar()->actions();
    // The loop below indexes seven entries, so another count has to stop the test first.
    ASSERT_EQ(actions.size(), 7);
    const char* tips[] = {"New",           "Open", "Save As", "Previous iteration", "Start / Stop", "Next  iteration",
                          "About Tessaran"};
    // Written as numbers, so renumbering a command shows up here. The order is that of the
    // toolbar, with 103 after 104 and 105: Previous, Start / Stop, Next.
    const int ids[] = {57600, 57601, 57604, 104, 105, 103, 57664};
    for (int i = 0; i < 7; ++i) {
        // The command id travels in the action's data.
        EXPECT_EQ(actions[i]->data().toInt(), ids[i]);
        EXPECT_EQ(actions[i]->toolTip(), QString::fromLatin1(tips[i]));
        EXPECT_EQ(frame.toolBar()->widgetForAction(actions[i])->size(), QSize(45, 32)) << i;
    }
    EXPECT_EQ(frame.toolBar()->iconSize(), QSize(26, 24));
    EXPECT_EQ(frame.toolbarAction(ID_FILE_NEW)->shortcut(), QKeySequence(QStringLiteral("Ctrl+N")));
    EXPECT_EQ(frame.toolbarAction(ID_FILE_OPEN)->shortcut(), QKeySequence(QStringLiteral("Ctrl+O")));

    // Every activation sets the sizes again.
    frame.toolBar()->setIconSize(QSize(16, 16));
    // Both sizes are spoiled on purpose; otherwise the checks below would pass even if activation
    // did nothing.
    frame.toolBar()->widgetForAction(actions[0])->setFixedSize(20, 20);
    QApplication::setActiveWindow(&frame);
    QEvent activation(QEvent::ActivationChange);
    // sendEvent runs the handler before it returns, so the sizes can be checked at once without
    // Settle.
    QApplication::sendEvent(&frame, &activation);
    EXPECT_EQ(frame.toolBar()->iconSize(), QSize(26, 24));
    EXPECT_EQ(frame.toolBar()->widgetForAction(actions[0])->size(), QSize(45, 32));
}

TEST_F(MainWindowTest, ProgressBarCoversTheMiddlePaneAtEveryWidth) {
    frame.show();
    QProgressBar* bar = frame.CreateProgressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->minimum(), 0);
    EXPECT_EQ(bar->maximum(), 100);
    EXPECT_EQ(bar->value(), 0);
    // The last width, 300, is less than the middle pane's right edge at 420. The panes and the bar
    // must keep their places and run past the window's edge, not shrink.
    for (int width : {1000, 700, 300}) {
        frame.resize(width, 400);
        Settle();
        EXPECT_EQ(bar->geometry().left(), 212) << width;
        // Left plus width is the edge just past the last pixel, here 212 + 208 = 420.
        // QRect::right() would give one less.
        EXPECT_EQ(bar->geometry().left() + bar->geometry().width(), 420) << width;
        const QRect pane0 = frame.frameStatusBar()->pane(0)->geometry();
        const QRect pane2 = frame.frameStatusBar()->pane(2)->geometry();
        EXPECT_EQ(pane0.left() + pane0.width(), 210);
        EXPECT_EQ(pane2.left() + pane2.width(), 630);
    }
    frame.SetProgress(37);
    EXPECT_EQ(bar->value(), 37);
}

TEST_F(MainWindowTest, PaneTextsComeFromAnyThread) {
    frame.SetStatusText(0, QStringLiteral("  Encoded :   12"));
    std::thread worker([this] { frame.SetStatusText(2, QStringLiteral("  RMSE :   7")); });
    // The join comes before the event loop runs again, so SetStatusText must hand its text over
    // and return. If it waited for this thread, both would wait forever.
    worker.join();
    // The user-interface thread sets the worker's text at its next turn.
    ASSERT_TRUE(fixtures::WaitUntil([&] { return !frame.frameStatusBar()->PaneText(2).isEmpty(); },
                                    std::chrono::seconds(10), [] { QApplication::processEvents(); }));
    // The text set directly on this thread is still there after the worker's text has arrived in
    // the other pane.
    EXPECT_EQ(frame.frameStatusBar()->PaneText(0), QStringLiteral("  Encoded :   12"));
    EXPECT_EQ(frame.frameStatusBar()->PaneText(2), QStringLiteral("  RMSE :   7"));
}

TEST_F(MainWindowTest, DroppedFilesAreHandedOnAsPaths) {
    // The spy has to be connected before the drop, since it counts only signals emitted after it
    // was made.
    QSignalSpy dropped(&frame, &MainWindow::filesDropped);
    QMimeData data;
    data.setUrls({QUrl::fromLocalFile(QStringLiteral("/pictures/lena.bmp")),
                  QUrl(QStringLiteral("https://example.org/x.bmp")),
                  QUrl::fromLocalFile(QStringLiteral("/pictures/lena.tsi"))});
    // The event keeps a pointer to the mime data and does not own it, so data has to outlive the
    // event.
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    frame.Drop(&drop);
    // One drop gives one signal, however many files it carries.
    ASSERT_EQ(dropped.count(), 1);
    // The first index picks the signal and the second its argument. The web address is left out
    // because it has no local path, and the two files keep their order.
    EXPECT_EQ(dropped[0][0].toStringList(),
              (QStringList{QStringLiteral("/pictures/lena.bmp"), QStringLiteral("/pictures/lena.tsi")}));
}

TEST_F(MainWindowTest, MenuBarHasTheThreeTitlesWithViewBeforeHelpAndTheTitleIsTheProgramsName) {
    // The compiler joins the two adjacent literals, which works only while the version macro is
    // itself a string literal.
    EXPECT_EQ(frame.windowTitle(), QStringLiteral("Tessaran " TESSARAN_VERSION));
    const QList<QAction*> titles = frame.menuBar()->actions();
    // The titles are checked by position, so the count is asserted before any index is used.
    ASSERT_EQ(titles.size(), 5);
    EXPECT_EQ(titles[0]->text(), QStringLiteral("&File"));
    EXPECT_EQ(titles[1]->text(), QStringLiteral("&Tessaran"));
    EXPECT_EQ(titles[2]->text(), QStringLiteral("&Picture"));
    EXPECT_EQ(titles[3]->text(), QStringLiteral("&View"));
    EXPECT_EQ(titles[4]->text(), QStringLiteral("&Help"));
}

TEST_F(MainWindowTest, TheToolbarsCommandsHaveMenuItemsAndKeys) {
    struct Case {
        int id;
        const char* keys;
    };
    const Case cases[] = {
        {ID_FILE_NEW, "Ctrl+N"},
        {ID_FILE_OPEN, "Ctrl+O"},
        {ID_FILE_SAVE_AS, "Ctrl+S"},
        {ID_START_STOP, "F5"},
        {ID_PREVIOUS_ITERATION, "Ctrl+Left"},
        {ID_NEXT_ITERATION, "Ctrl+Right"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frame.toolbarAction(c.id)->shortcut(), QKeySequence(QString::fromLatin1(c.keys))) << c.id;
        // The button and CommandShortcut must agree on the key, so both are held to the same
        // table.
        EXPECT_EQ(CommandShortcut(c.id), QKeySequence(QString::fromLatin1(c.keys))) << c.id;
    }
    // Every one but New (which has none, as before) is a menu item too.
    for (int id :
         {ID_FILE_OPEN, ID_FILE_SAVE_AS, ID_START_STOP, ID_PREVIOUS_ITERATION, ID_NEXT_ITERATION, ID_HELP_FINDER}) {
        // The counts of both menus are added, so a sum of 1 means the command sits in one menu and
        // not in the other. A sum of 2 would be a duplicate, 0 a missing item.
        const auto items = frame.iconMenu().FindActions(static_cast<unsigned>(id)).size() +
                           frame.viewMenu()->menu().FindActions(static_cast<unsigned>(id)).size();
        EXPECT_EQ(items, 1u) << id;
    }
    // F1 asks for the help.
    QSignalSpy help(&frame, &MainWindow::helpTopicsRequested);
    bool found = false;
    // The F1 action belongs to the window itself, so it is looked for among the frame's own
    // actions.
    for (QAction* action : frame.actions())
        if (action->shortcut() == QKeySequence(Qt::Key_F1)) {
            found = true;
            action->trigger();
        }
    EXPECT_TRUE(found);
    // Each action with the F1 key is triggered above, so a count of 1 also shows that no second
    // action claims the key.
    EXPECT_EQ(help.count(), 1);
    // The menu items follow the window's states as the buttons do.
    auto* view = new FakeView;
    QMdiSubWindow* child = frame.mdiArea()->addSubWindow(view);
    child->show();
    frame.mdiArea()->setActiveSubWindow(child);
    frame.UpdateCommandStates();
    for (int id : {ID_START_STOP, ID_PREVIOUS_ITERATION, ID_NEXT_ITERATION}) {
        // Of these three, FakeView allows Next alone.
        const bool enabled = id == ID_NEXT_ITERATION;
        EXPECT_EQ(frame.toolbarAction(id)->isEnabled(), enabled) << id;
        EXPECT_EQ(frame.viewMenu()->menu().FindActions(static_cast<unsigned>(id)).at(0)->isEnabled(), enabled) << id;
    }
    delete child;
}

// No fixture here: several windows in turn have to share one profile, as successive runs of the
// program would.
TEST(MainWindowPlace, TheFirstPlaceIsSizedToTheScreenAndThePlaceOfTheLastRunComesBackWhereItFits) {
    platform::MemoryProfile profile;
    const QRect room = QGuiApplication::primaryScreen()->availableGeometry();
    {
        MainWindow frame(profile);
        // The profile is still empty, so this is the place worked out from the screen alone.
        const QRect first = frame.FirstGeometry();
        EXPECT_TRUE(room.contains(first)) << "never larger than the screen";
        EXPECT_GE(first.width(), room.width() / 2);
        frame.PlaceOnScreen();
        frame.show();
        // A place that fits on the screen and differs from the default. With a free area of 800 by
        // 800 at the origin it is 400 by 400 at (40, 50).
        const QRect chosen(room.topLeft() + QPoint(40, 50), QSize(room.width() / 2, room.height() / 2));
        frame.setGeometry(chosen);
        QApplication::processEvents();
        EXPECT_TRUE(frame.close());
    }
    // Without this check the defaults of 0 below would pass for a stored place.
    ASSERT_TRUE(profile.Contains("Window", "Width"));
    // The comparison uses what was stored, not what was asked for, because the window system may
    // adjust a requested geometry.
    const QRect kept(profile.GetInt("Window", "Left", 0), profile.GetInt("Window", "Top", 0),
                     profile.GetInt("Window", "Width", 0), profile.GetInt("Window", "Height", 0));
    {
        MainWindow again(profile);
        EXPECT_EQ(again.FirstGeometry(), kept);
    }
    // Kept where no screen is now: sized to the screen again.
    profile.WriteInt("Window", "Left", room.right() + 500);
    MainWindow elsewhere(profile);
    EXPECT_TRUE(room.contains(elsewhere.FirstGeometry()));
}

TEST_F(MainWindowTest, TheTrayMenuShowsOrHidesListsTheRunningEncodingsAndQuits) {
    // With nothing running the tooltip is the title alone, without a trailing line break.
    EXPECT_EQ(TrayToolTip(QStringLiteral("Tessaran 1.4"), {}), QStringLiteral("Tessaran 1.4"));
    // Each running encoding adds one line of name, colon and percentage, in the order given.
    EXPECT_EQ(
        TrayToolTip(QStringLiteral("Tessaran 1.4"), {{QStringLiteral("lena.bmp"), 37}, {QStringLiteral("scan"), 5}}),
        QStringLiteral("Tessaran 1.4\nlena.bmp: 37%\nscan: 5%"));
    auto texts = [&] {
        // The menu is filled anew before each reading. The second reading again finds two entries,
        // so filling has to replace the old ones and not append to them.
        frame.FillTrayMenu();
        QStringList list;
        for (QAction* action : frame.trayMenu()->actions())
            if (!action->isSeparator()) list << action->text();
        return list;
    };
    // The frame has not been shown yet, so the first entry offers to show it; once it is visible
    // the same entry reads Hide.
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Show"), QStringLiteral("Quit")}));
    frame.show();
    Settle();
    EXPECT_EQ(texts(), (QStringList{QStringLiteral("Hide"), QStringLiteral("Quit")}));
    EXPECT_EQ(frame.trayIcon()->contextMenu(), frame.trayMenu());
}

TEST_F(MainWindowTest, MinimizingWithMinimizeIconHidesToTheTray) {
    EXPECT_EQ(frame.trayIcon()->toolTip(), QStringLiteral("Tessaran " TESSARAN_VERSION));
    frame.show();
    Settle();
    frame.settings().minimizeIcon = 1;
    frame.showMinimized();
    Settle();
    EXPECT_TRUE(frame.trayIcon()->isVisible());
    // Qt still calls a minimized window visible, so false means that it was really hidden.
    EXPECT_FALSE(frame.isVisible());

    // A second copy brings the window back, restored, and the icon goes.
    frame.OnShowInstance();
    Settle();
    EXPECT_TRUE(frame.isVisible());
    EXPECT_FALSE(frame.isMinimized());
    EXPECT_FALSE(frame.trayIcon()->isVisible());
}

TEST_F(MainWindowTest, OnlyADoubleClickOnTheIconRestores) {
    frame.show();
    // The option is not set here: the settings loaded from an empty profile have to hide the
    // window to the tray by themselves.
    frame.showMinimized();
    Settle();
    // If the window were not hidden, the rest of the test would have nothing to restore.
    ASSERT_FALSE(frame.isVisible());
    for (auto reason : {QSystemTrayIcon::Trigger, QSystemTrayIcon::Context, QSystemTrayIcon::MiddleClick}) {
        // Signals are public members in Qt, so the test can play the desktop's part and emit the
        // click itself.
        emit frame.trayIcon()->activated(reason);
        Settle();
        EXPECT_FALSE(frame.isVisible());
        EXPECT_TRUE(frame.trayIcon()->isVisible());
    }
    emit frame.trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    Settle();
    EXPECT_TRUE(frame.isVisible());
    EXPECT_FALSE(frame.isMinimized());
    EXPECT_FALSE(frame.trayIcon()->isVisible());
}

TEST_F(MainWindowTest, MinimizingStaysOrdinaryWithoutTheOptionOrATray) {
    frame.show();
    frame.settings().minimizeIcon = 0;
    frame.showMinimized();
    Settle();
    EXPECT_FALSE(frame.trayIcon()->isVisible());
    // Still visible in Qt's sense, though minimized: the window was left to the taskbar and not
    // hidden.
    EXPECT_TRUE(frame.isVisible());

    // A second copy must also restore a window that was minimized the ordinary way, with no icon
    // involved.
    frame.OnShowInstance();
    Settle();
    EXPECT_FALSE(frame.isMinimized());

    // Now the option is on but there is no notification area. Hiding the window would leave no way
    // back to it, so it has to minimize as usual.
    frame.tray = false;
    frame.settings().minimizeIcon = 1;
    frame.showMinimized();
    Settle();
    EXPECT_FALSE(frame.trayIcon()->isVisible());
    EXPECT_TRUE(frame.isVisible());
}

TEST_F(MainWindowTest, StartIconShowsOnlyTheIconWhenThereIsATray) {
    frame.settings().startIcon = 1;
    frame.ShowAtStartUp();
    EXPECT_FALSE(frame.isVisible());
    EXPECT_TRUE(frame.trayIcon()->isVisible());
    frame.OnShowInstance();
    EXPECT_TRUE(frame.isVisible());
    EXPECT_FALSE(frame.trayIcon()->isVisible());

    // With no notification area the window shows: nothing else could bring it.
    platform::MemoryProfile other;
    TrayFrame bare(other);
    bare.tray = false;
    bare.LoadSettingsAtStartUp();
    // Set after the load, so the loaded value cannot replace it.
    bare.settings().startIcon = 1;
    bare.ShowAtStartUp();
    EXPECT_TRUE(bare.isVisible());
    EXPECT_FALSE(bare.trayIcon()->isVisible());
}

}  // namespace

TEST(MainWindowLifetime, DestroyingTheWindowTakesItsDocumentWindowsDownWhileItIsWholeAndLeavesNothingRunning) {
    platform::MemoryProfile profile;
    // Held by a pointer so that the test chooses the moment of destruction and can look at what is
    // left afterwards.
    auto frame = std::make_unique<MainWindow>(profile);
    frame->LoadIconMenu();
    frame->CreateProgressBar();
    frame->show();
    // A picture window whose encoding runs, and plain document windows.
    OpenResult opened;
    opened.kind = OpenKind::Picture;
    opened.document = std::make_unique<Document>();
    opened.document->rasterImage = fixtures::NaturalPicture(256, 256);
    opened.document->title = "lena.bmp";
    ViewOptions options;
    // Answers the question about the running encoding at once; a real box would wait for a user.
    options.askOnClose = [](QWidget*, const CloseQuestion&) { return CloseAnswer::Discard; };
    // A QPointer turns null when its object is destroyed, which is how the end of the test sees
    // what has gone.
    QPointer<QMdiSubWindow> encodingWindow = OpenDocumentWindowWith(*frame, std::move(opened), options);
    ASSERT_TRUE(encodingWindow);
    QPointer<EncodingView> encoding = qobject_cast<EncodingView*>(encodingWindow->widget());
    ASSERT_TRUE(encoding);
    frame->OnCommand(ID_START_STOP);
    // Destruction is to be tested with work and timers under way, so the test stops here if the
    // encoding did not start.
    ASSERT_TRUE(encoding->running());
    ASSERT_TRUE(encoding->TimersActive());
    std::vector<QPointer<QObject>> windows{encodingWindow.data(), encoding.data()};
    // Together with the encoding's window and view this makes eight watched objects: four
    // subwindows and the widget in each.
    for (int i = 0; i < 3; ++i) {
        auto* window = frame->mdiArea()->addSubWindow(new QWidget);
        window->show();
        windows.push_back(window);
        windows.push_back(window->widget());
    }
    QApplication::processEvents();

    // Each window that goes activates the next; that must happen while the
    // main window's own parts (its menu among them) still stand.
    bool menuGone = false;
    QObject::connect(&frame->iconMenu(), &QObject::destroyed, [&] { menuGone = true; });
    int goneAfterTheMenu = 0;
    for (const QPointer<QObject>& window : windows)
        QObject::connect(window.data(), &QObject::destroyed, [&] { goneAfterTheMenu += menuGone ? 1 : 0; });
    std::vector<QPointer<QTimer>> timers;
    // findChildren searches the whole tree below the frame, so timers of views in document windows
    // are included.
    for (QTimer* timer : frame->findChildren<QTimer*>()) timers.emplace_back(timer);
    // With an empty list the loop over the timers at the end would pass without checking anything.
    ASSERT_FALSE(timers.empty());

    frame.reset();
    // Shows that the destroyed signal was seen; without it the count of 0 below would prove
    // nothing.
    EXPECT_TRUE(menuGone);
    EXPECT_EQ(goneAfterTheMenu, 0);
    for (const QPointer<QObject>& window : windows) EXPECT_TRUE(window.isNull());
    for (const QPointer<QTimer>& timer : timers) EXPECT_TRUE(timer.isNull());
    // Nothing queued for the main window or its views is delivered now: the
    // event loop runs past the period of the command-state update.
    QTest::qWait(600);
}
