// The View menu's views in the picture windows: off until asked for, what
// they show against the codec's own answers, and their refusals.

#include <QAction>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTest>
#include <algorithm>
#include <set>

#include <QChart>
#include <QLabel>
#include "codec/EncoderCommon.h"
#include "codec/EncoderControl.h"
#include "codec/Methods.h"
#include "codec/quadtree/QuadtreeEncoder.h"
#include "platform/File.h"
#include "resources/CommandIds.h"

#include "shell/MainWindow.h"
#include "shell/PanelDocks.h"
#include "shell/ViewMenu.h"
#include "views/BlockOverlay.h"
#include "views/ConvergencePlot.h"
#include "views/DecodingView.h"
#include "views/DifferencePanel.h"
#include "views/EncodingView.h"
#include "views_support.h"
#include "workbench/PictureError.h"

using namespace views_test;

namespace {

// The main window as the application shows it, with its menus: the View
// menu's commands go through it as the user's do.
class WorkbenchViewTest : public ::testing::Test {
protected:
    // The menus and the progress bar are made before the window shows, and the events are worked
    // off before a test begins, so commands find a complete and active window. The source picture
    // is the one reference for all later comparisons of pixels and errors.
    void SetUp() override {
        frame = std::make_unique<MainWindow>(profile);
        frame->resize(1200, 900);
        frame->CreateProgressBar();
        frame->LoadIconMenu();
        frame->show();
        frame->activateWindow();
        Settle();
        source = fixtures::NaturalPicture(256, 256, 5);
        // The picture and its compressed file side by side.
        picturePath = temporary.path() + "/lena.bmp";
        platform::DiskFile out(picturePath, platform::DiskFile::Mode::Create);
        source.WriteBmp(out);
    }
    // The windows close while the main window still exists, since it is their host, and their
    // pending events run before it is destroyed. No close waits for an answer, because every
    // window opened here has its question answered beforehand.
    void TearDown() override {
        frame->mdiArea()->closeAllSubWindows();
        Settle();
        frame.reset();
    }

    // Goes through the same opening function as HostFixture but with the real main window as host,
    // so docks and menus take part. Null means that no window was opened or that its view is not a
    // View. Each call leaves the new window active, and the docks follow the active one.
    template <class View>
    View* Open(OpenKind kind, std::unique_ptr<Document> document, const ViewOptions& options = {}) {
        OpenResult opened;
        opened.kind = kind;
        opened.document = std::move(document);
        // No question waits for a click: Stop discards.
        QMdiSubWindow* child = OpenDocumentWindowWith(*frame, std::move(opened), views_test::Unasked(options));
        if (!child) return nullptr;
        Settle();
        return dynamic_cast<View*>(static_cast<DocumentWindow*>(child)->view());
    }

    // Takes the picture by value, so a test that passes source still has its own copy to compare
    // with.
    static std::unique_ptr<Document> PictureDocument(RasterImage picture) {
        auto document = std::make_unique<Document>();
        document->rasterImage = std::move(picture);
        document->path = "/pictures/lena.bmp";
        document->title = "lena.bmp";
        return document;
    }

    // Encodes the source picture in the test itself, which gives real maps whose errors are known.
    // The sizes come first, then the steps, then the arrays, whose size in turn sets that of best.
    // With blocks of 8 pixels in 256 x 256 there are 32 x 32 = 1024 of them, numbered row by row.
    // Nothing is written to disk; the path only says where the file would be.
    std::unique_ptr<Document> CompressedDocument() {
        auto document = std::make_unique<Document>();
        CompressedImage& set = document->compressedImage;
        set.width = set.height = 256;
        set.ComputeSteps();
        set.AllocateArrays();
        TransformArrays& a = *set.arrays;
        best.assign(a.size(), 0);
        EncoderControl codec;
        EncodeRequest request;
        // The request holds plain pointers to the picture, the maps and the errors, so all three
        // must stay where they are until the encoder returns.
        request.picture = source.pixels.data();
        request.width = request.height = 256;
        request.arrays = &a;
        request.bestError = best.data();
        FindMethod(Method::Fast)->fast(codec, request);
        set.meanSquaredError = static_cast<std::uint16_t>(codec.meanSquaredError.load());
        document->path = temporary.path() + "/lena.tsi";
        document->title = "lena.tsi";
        return document;
    }

    // The picture as a quadtree file, and the tolerance's share of each block.
    std::unique_ptr<Document> QuadtreeDocument() {
        // The encoder fills the tiles, and Assemble joins them into the image with its leaves. The
        // leaves have different sides, so a block number here is an index into that list and not
        // row * 32 + column.
        auto document = std::make_unique<Document>();
        quadtree::Request request;
        request.picture = source.pixels.data();
        request.width = request.height = 256;
        request.tolerance = 5.0;
        quadtree::Control control;
        quadtree::Tiles tiles;
        quadtree::EncodeFast(control, request, tiles);
        document->quadtreeImage = quadtree::Assemble(request, tiles);
        // Set after Assemble, which is not given the control: the assignment above replaces the
        // whole image and would wipe an error stored earlier.
        document->quadtreeImage.meanSquaredError = static_cast<std::uint16_t>(control.meanSquaredError.load());
        document->path = temporary.path() + "/lena.tsq";
        document->title = "lena.tsq";
        return document;
    }

    // The size has to be in the settings before the window opens, since the view takes its output
    // factor from it. Each call encodes the picture anew.
    DecodingView* OpenDecoding(ImageSize size = ImageSize::Original, const ViewOptions& options = {}) {
        frame->settings().imageSize = size;
        return Open<DecodingView>(OpenKind::Compressed, CompressedDocument(), options);
    }

    // Declared before the main window, which is built on it, so that it is still there when the
    // window goes.
    platform::MemoryProfile profile;
    TemporaryFolder temporary;
    // A pointer, so that SetUp can build the window once the temporary folder is in force and
    // TearDown can destroy it at a chosen moment.
    std::unique_ptr<MainWindow> frame;
    RasterImage source;
    std::string picturePath;
    // The error the encoder stored for each block, kept outside the document so a test can compare
    // the view's own calculation with it.
    std::vector<std::uint32_t> best;
};

}  // namespace

TEST_F(WorkbenchViewTest, TheViewMenuIsOffByDefaultAndFollowsTheActiveWindow) {
    const QList<QAction*> titles = frame->menuBar()->actions();
    ASSERT_GE(titles.size(), 2);
    ASSERT_EQ(titles[titles.size() - 2]->text(), QStringLiteral("&View"));  // before Help
    ViewMenu& menu = *frame->viewMenu();
    // The states are not kept up to date by themselves here, so they are refreshed before each
    // look.
    const auto enabled = [&](int id) {
        frame->UpdateCommandStates();
        return menu.menu().FindActions(static_cast<unsigned>(id)).at(0)->isEnabled();
    };
    // No picture window is open yet, and without one none of these commands has a target.
    for (int id : kWorkbenchCommands) EXPECT_FALSE(enabled(id)) << id;
    EXPECT_EQ(menu.shortcutAction(ID_VIEW_CONVERGENCE)->shortcut(), QKeySequence(QStringLiteral("Ctrl+Shift+C")));

    auto* encoding = Open<EncodingView>(OpenKind::Picture, PictureDocument(source));
    EXPECT_TRUE(enabled(ID_VIEW_INSPECTOR));
    EXPECT_TRUE(enabled(ID_VIEW_ERROR_MAP));
    // A window that encodes has no iterations and no decoded picture, so these two stay disabled
    // while it is the active one.
    EXPECT_FALSE(enabled(ID_VIEW_CONVERGENCE));
    EXPECT_FALSE(enabled(ID_VIEW_DIFFERENCE));
    for (int id : kWorkbenchCommands) EXPECT_FALSE(encoding->IsChecked(id)) << id;

    auto* decoding = OpenDecoding();
    for (int id : kWorkbenchCommands) {
        EXPECT_TRUE(enabled(id)) << id;
        EXPECT_FALSE(decoding->IsChecked(id)) << id;
    }
    // The panels are docks of the main window, hidden until asked for: the
    // picture keeps all of its window.
    const auto belowPicture = [&] {
        // The rows between the bottom of the picture and that of the window's contents. Anything
        // but 0 would mean that a panel or a bar had taken room inside the window.
        return decoding->contentsRect().bottom() - decoding->viewport()->geometry().bottom();
    };
    PanelDock* inspector = frame->panelDocks()->dock(ID_VIEW_INSPECTOR);
    for (int id : kPanelCommands) EXPECT_FALSE(frame->panelDocks()->dock(id)->isVisible()) << id;
    menu.shortcutAction(ID_VIEW_INSPECTOR)->trigger();
    EXPECT_TRUE(decoding->IsChecked(ID_VIEW_INSPECTOR));
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_EQ(inspector->shownPanel(), decoding->overlay()->inspectorPanel());
    EXPECT_EQ(belowPicture(), 0);
    // The command went to the active window only; the other one gets its panels when it becomes
    // active itself.
    EXPECT_FALSE(encoding->IsChecked(ID_VIEW_INSPECTOR));
    // The same command a second time turns the panel off, and its dock hides with it.
    menu.shortcutAction(ID_VIEW_INSPECTOR)->trigger();
    EXPECT_FALSE(decoding->IsChecked(ID_VIEW_INSPECTOR));
    EXPECT_FALSE(inspector->isVisible());
}

// Each dock shows the panel of the active window, follows it to the next
// one (which turns its panels on where it can without a question), and
// says in a few words why it has nothing when it has nothing.
TEST_F(WorkbenchViewTest, TheDocksShowThePanelsOfTheActiveWindowAndFollowIt) {
    PanelDocks& docks = *frame->panelDocks();
    auto* encoding = Open<EncodingView>(OpenKind::Picture, PictureDocument(source));
    QMdiSubWindow* encodingWindow = encoding->documentWindow();
    auto* decoding = OpenDecoding();
    // Given in advance: the error map and the difference need a reference, and without one the
    // commands below would have to ask for it.
    ASSERT_TRUE(decoding->SetReferenceFrom(picturePath));
    for (int id : kPanelCommands) frame->OnCommand(id);
    Settle();
    for (int id : kPanelCommands) {
        EXPECT_TRUE(docks.dock(id)->isVisible()) << id;
        EXPECT_TRUE(decoding->IsChecked(id)) << id;
        EXPECT_EQ(docks.dock(id)->shownPanel(), decoding->PanelWidget(id)) << id;
        // Keeps the comparison above from passing with null on both sides.
        EXPECT_NE(docks.dock(id)->shownPanel(), nullptr) << id;
    }
    // Remembered as an address, to see after two changes of window that the plot was kept and not
    // made again.
    ConvergencePlot* plot = decoding->convergencePlot();

    // An encoding window can show the inspector and the error map and takes them over by itself.
    // The other two docks stay open and say why they are empty, so the layout does not jump with
    // each change of window.
    frame->mdiArea()->setActiveSubWindow(encodingWindow);
    Settle();
    EXPECT_TRUE(encoding->IsChecked(ID_VIEW_INSPECTOR));
    EXPECT_TRUE(encoding->IsChecked(ID_VIEW_ERROR_MAP));
    EXPECT_EQ(docks.dock(ID_VIEW_INSPECTOR)->shownPanel(), encoding->overlay()->inspectorPanel());
    EXPECT_EQ(docks.dock(ID_VIEW_ERROR_MAP)->shownPanel(), encoding->overlay()->errorMapPanel());
    EXPECT_EQ(docks.dock(ID_VIEW_CONVERGENCE)->absenceText(), "Only a decoding window has a convergence plot.");
    EXPECT_EQ(docks.dock(ID_VIEW_DIFFERENCE)->absenceText(), "Only a decoding window has a difference view.");
    EXPECT_TRUE(docks.dock(ID_VIEW_CONVERGENCE)->isVisible());

    // Back: the same plot, with what it had worked out.
    frame->mdiArea()->setActiveSubWindow(decoding->documentWindow());
    Settle();
    EXPECT_EQ(docks.dock(ID_VIEW_CONVERGENCE)->shownPanel(), plot);

    // A window without a reference: what needs one waits for it, without a
    // question, and comes once it is there.
    ViewOptions never;
    // Answers like a user who cancels the choice, so no file can come from a question and
    // SetReferenceFrom is the only way to a reference.
    never.chooseReference = [](QWidget*, const QString&, const QString&) { return QString(); };
    auto* other = OpenDecoding(ImageSize::Original, never);
    Settle();
    EXPECT_TRUE(other->IsChecked(ID_VIEW_INSPECTOR));
    // The plot needs no reference to exist: the change from one iteration to the next can be
    // measured without one.
    ASSERT_NE(other->convergencePlot(), nullptr);
    EXPECT_EQ(docks.dock(ID_VIEW_CONVERGENCE)->shownPanel(), other->convergencePlot());
    EXPECT_FALSE(other->IsChecked(ID_VIEW_ERROR_MAP));
    EXPECT_EQ(docks.dock(ID_VIEW_ERROR_MAP)->absenceText(),
              "Choose a reference picture to measure against (View, Reference Picture).");
    // No command is given here. The error map was still wanted, and the reference alone brings it
    // on.
    ASSERT_TRUE(other->SetReferenceFrom(picturePath));
    Settle();
    EXPECT_TRUE(other->IsChecked(ID_VIEW_ERROR_MAP));
    EXPECT_EQ(docks.dock(ID_VIEW_ERROR_MAP)->shownPanel(), other->overlay()->errorMapPanel());

    // The dock's own close button turns the panel off.
    docks.dock(ID_VIEW_ERROR_MAP)->close();
    Settle();
    EXPECT_FALSE(other->IsChecked(ID_VIEW_ERROR_MAP));

    // A panel whose window goes leaves the dock with it.
    QPointer<QWidget> otherPlot(other->convergencePlot());
    other->documentWindow()->close();
    decoding->documentWindow()->close();
    encodingWindow->close();
    ASSERT_TRUE(WaitUntil([&] {
        // Objects given to deleteLater are not destroyed by processEvents, so their events are
        // sent by hand; without this the wait could run to its limit.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return frame->mdiArea()->subWindowList().isEmpty() && otherPlot.isNull();
    }));
    frame->UpdateCommandStates();
    EXPECT_EQ(docks.dock(ID_VIEW_INSPECTOR)->absenceText(), "No picture window is active.");
    // The dock outlives the last window: it is shown because the user asked for it, not because
    // there is something to show.
    EXPECT_TRUE(docks.dock(ID_VIEW_INSPECTOR)->isVisible());
}

// Where the docks are, how large and which are shown is kept with the main
// window's place, and the next run starts with them so.
TEST_F(WorkbenchViewTest, TheDocksAreWhereTheLastRunLeftThem) {
    // Outlives both main windows and is all that passes from the first run to the second.
    platform::MemoryProfile kept;
    {
        MainWindow first(kept);
        first.LoadIconMenu();
        // Loads the settings as a start of the program does, so the first run also leaves their
        // keys in the profile for the check at the end.
        first.LoadSettingsAtStartUp();
        first.ShowAtStartUp();
        Settle();
        PanelDocks& docks = *first.panelDocks();
        OpenResult opened;
        opened.kind = OpenKind::Compressed;
        opened.document = CompressedDocument();
        ASSERT_NE(OpenDocumentWindowWith(first, std::move(opened), views_test::Unasked()), nullptr);
        Settle();
        first.OnCommand(ID_VIEW_INSPECTOR);
        first.OnCommand(ID_VIEW_CONVERGENCE);
        // Moved away from the right-hand side, where the inspector stays, so a restored layout
        // differs from the default and cannot pass by chance.
        first.addDockWidget(Qt::LeftDockWidgetArea, docks.dock(ID_VIEW_CONVERGENCE));
        Settle();
        // The first run must close properly and be gone before the second starts; its layout is
        // looked for in the profile only after that.
        EXPECT_TRUE(first.close());
    }
    ASSERT_TRUE(kept.GetBytes("Window", "Docks"));
    MainWindow next(kept);
    next.LoadIconMenu();
    next.ShowAtStartUp();
    Settle();
    PanelDocks& docks = *next.panelDocks();
    EXPECT_TRUE(docks.dock(ID_VIEW_INSPECTOR)->isVisible());
    EXPECT_TRUE(docks.dock(ID_VIEW_CONVERGENCE)->isVisible());
    EXPECT_FALSE(docks.dock(ID_VIEW_ERROR_MAP)->isVisible());
    EXPECT_FALSE(docks.dock(ID_VIEW_DIFFERENCE)->isVisible());
    EXPECT_EQ(next.dockWidgetArea(docks.dock(ID_VIEW_CONVERGENCE)), Qt::LeftDockWidgetArea);
    EXPECT_EQ(next.dockWidgetArea(docks.dock(ID_VIEW_INSPECTOR)), Qt::RightDockWidgetArea);
    // The dock is restored although no picture is open, and explains itself until one is.
    EXPECT_EQ(docks.dock(ID_VIEW_CONVERGENCE)->absenceText(), "No picture window is active.");
    // The nine settings keep their keys; the layout is one more value.
    for (const SettingKey& k : kSettingKeys) EXPECT_TRUE(kept.Contains(k.section, k.key)) << k.key;
}

TEST_F(WorkbenchViewTest, AReferenceIsOpenedAsAFileIsOrRefusedWithItsReason) {
    // The dialog offers the picture of the same name beside the .tsi.
    QString offered;
    ViewOptions options;
    // Notes the file proposed and accepts it, as a user would who just confirms the dialog.
    options.chooseReference = [&](QWidget*, const QString&, const QString& file) {
        offered = file;
        return file;
    };
    auto* view = OpenDecoding(ImageSize::Original, options);
    // Made after the window is open, so the count below holds the three refusals and nothing from
    // the opening.
    fixtures::MessageRecorder messages;
    RasterImage other = fixtures::NaturalPicture(256, 300);
    const std::string otherPath = temporary.path() + "/other.bmp";
    {
        platform::DiskFile out(otherPath, platform::DiskFile::Mode::Create);
        other.WriteBmp(out);
        platform::DiskFile text(temporary.path() + "/notes.txt", platform::DiskFile::Mode::Create);
        // 13 is the length of the text without its closing zero, so the file holds nothing else.
        text.Write("not a picture", 13);
    }
    // Three different reasons: a readable picture of the wrong size, a file of no known kind and a
    // file that is not there. Each gives one message, in this order, and leaves the view without a
    // reference.
    EXPECT_FALSE(view->SetReferenceFrom(otherPath));
    EXPECT_FALSE(view->SetReferenceFrom(temporary.path() + "/notes.txt"));
    EXPECT_FALSE(view->SetReferenceFrom(temporary.path() + "/missing.bmp"));
    ASSERT_EQ(messages.texts().size(), 3u);
    EXPECT_EQ(messages.texts()[0],
              "The reference picture other.bmp is 256 x 300 pixels, but the compressed picture is 256 x 256 pixels.");
    EXPECT_EQ(messages.texts()[1], "Service unknown for notes.txt");
    // Only the file's name is required here, since the rest of the sentence is not the test's
    // concern.
    EXPECT_NE(messages.texts()[2].find("missing.bmp"), std::string::npos);
    EXPECT_FALSE(view->hasReference());

    view->Execute(ID_VIEW_REFERENCE);
    EXPECT_EQ(offered.toStdString(), picturePath);
    EXPECT_TRUE(view->hasReference());
    EXPECT_TRUE(view->IsChecked(ID_VIEW_REFERENCE));
}

TEST_F(WorkbenchViewTest, ThePlotFillsAsTheWindowStepsRunsAheadAndGoesWithIt) {
    auto* view = OpenDecoding();
    ASSERT_TRUE(view->SetReferenceFrom(picturePath));
    frame->OnCommand(ID_VIEW_CONVERGENCE);
    ConvergencePlot* plot = view->convergencePlot();
    ASSERT_NE(plot, nullptr);
    EXPECT_TRUE(view->IsChecked(ID_VIEW_CONVERGENCE));
    // Begins with the picture before any step, so the index into shown is the iteration number.
    std::vector<std::vector<std::uint8_t>> shown{view->document().rasterImage.pixels};
    for (int n = 1; n <= 3; ++n) {
        view->OnNextIteration();
        shown.push_back(view->document().rasterImage.pixels);
    }
    const std::size_t n = shown[0].size();
    for (int i = 0; i <= 3; ++i) {
        const workbench::IterationFigures f = plot->trace().Figures(i);
        ASSERT_TRUE(f.referenceMse) << i;
        // Worked out anew from the copies taken above, so the plot is held to what the window
        // really showed at each step.
        EXPECT_DOUBLE_EQ(*f.referenceMse, workbench::MeanSquaredError(shown[i].data(), source.pixels.data(), n));
        // Iteration 0 has nothing before it to be compared with, so the change is checked from 1
        // on.
        if (i > 0) {
            ASSERT_TRUE(f.changeMse) << i;
            EXPECT_DOUBLE_EQ(*f.changeMse, workbench::MeanSquaredError(shown[i - 1].data(), shown[i].data(), n));
        }
    }
    // Runs in the background, which is why Busy has to be waited for. It works on its own copy of
    // the decoding: the trace reaches 25 while the window stays at iteration 3 with the same
    // pixels.
    plot->RunAhead(25);
    ASSERT_TRUE(WaitUntil([&] { return !plot->Busy(); }));
    EXPECT_TRUE(plot->trace().Complete(25));
    EXPECT_EQ(view->iteration(), 3);
    EXPECT_EQ(view->document().rasterImage.pixels, shown[3]);
    EXPECT_EQ(frame->panelDocks()->dock(ID_VIEW_CONVERGENCE)->shownPanel(), plot);

    QPointer<ConvergencePlot> watch(plot);
    view->documentWindow()->close();
    // Waits for the destruction itself; a closed window alone would not show that the plot is
    // gone.
    ASSERT_TRUE(WaitUntil([&] {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        return watch.isNull();
    }));
}

TEST_F(WorkbenchViewTest, TheInspectorNamesTheBlockUnderThePointAtEverySizeAndTheArrowsMoveIt) {
    for (ImageSize size : {ImageSize::Original, ImageSize::Double, ImageSize::Half}) {
        auto* view = OpenDecoding(size);
        // 1, 2 and 0.5 for the three sizes. Places stored in the file are for the original size
        // and are multiplied by it.
        const double factor = view->outputFactor();
        // The dock, once shown, stays: the next window comes with its inspector on.
        if (size == ImageSize::Original) frame->OnCommand(ID_VIEW_INSPECTOR);
        BlockOverlay* overlay = view->overlay();
        ASSERT_TRUE(overlay->inspectorOn());
        // Block 3 * 32 + 5, at any point inside it at this size, clicked on
        // the viewport where the picture shows it.
        const int side = static_cast<int>(8 * factor);
        // PicturePoint of the viewport's corner is the scroll offset. Subtracting it turns a point
        // of the picture into one of the viewport, so the click lands right wherever the window is
        // scrolled.
        const auto click = [&](const QPoint& picturePoint) {
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                              picturePoint - view->PicturePoint(QPoint(0, 0)));
        };
        // The last column and the first row of the block, its very corner: at double size that is
        // 95, 48, still in column 5 and row 3. One pixel further right would be block 102.
        click(QPoint(5 * side + side - 1, 3 * side));
        ASSERT_EQ(overlay->selected(), std::size_t{3 * 32 + 5});
        const TransformArrays& a = *view->document().compressedImage.arrays;
        const QString text = overlay->inspectorText();
        EXPECT_TRUE(text.contains(QString::fromUtf8(workbench::IsometryWords(a.isometries[101]))))
            << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Domain %1, %2")
                                      .arg(static_cast<int>(a.domainX[101] * factor))
                                      .arg(static_cast<int>(a.domainY[101] * factor))))
            << text.toStdString();
        // Unlike the domain's place, the scale is a number from the file and does not change with
        // the size shown.
        EXPECT_TRUE(text.contains(QStringLiteral("Scale %1 = ").arg(a.scales[101])));
        EXPECT_TRUE(text.contains(QStringLiteral("No reference picture")));
        // Arrow keys go to the widget with the focus, and the test should not depend on the click
        // having moved it.
        view->setFocus();
        QTest::keyClick(view, Qt::Key_Right);
        EXPECT_EQ(overlay->selected(), std::size_t{102});
        QTest::keyClick(view, Qt::Key_Down);
        // One row down is 32 blocks on: 102 + 32 = 134.
        EXPECT_EQ(overlay->selected(), std::size_t{134});
        // Clicking the chosen block again lets it go.
        click(QPoint(6 * side, 4 * side));
        EXPECT_FALSE(overlay->selected());
        // Closed before the next size, so each round looks at a single window.
        view->documentWindow()->close();
        Settle();
    }
}

TEST_F(WorkbenchViewTest, AQuadtreeFileDecodesStepByStepWithItsBlocksOfEverySizeInspectedAndMeasured) {
    for (ImageSize size : {ImageSize::Original, ImageSize::Double, ImageSize::Half}) {
        frame->settings().imageSize = size;
        auto* view = Open<DecodingView>(OpenKind::Quadtree, QuadtreeDocument());
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(view->quadtree());
        const quadtree::QuadtreeImage& set = view->document().quadtreeImage;
        const double factor = view->outputFactor();
        const int side = static_cast<int>(256 * factor);
        ASSERT_EQ(view->document().rasterImage.width, side);
        // Each step is one more pass of the decoder over the picture shown.
        std::vector<std::uint8_t> expected = view->document().rasterImage.pixels;
        for (int n = 1; n <= 4; ++n) {
            view->OnNextIteration();
            // Repeats each step outside the view, in place on the previous picture, so an error in
            // any one step shows in that round and is not hidden by later ones converging.
            quadtree::DecodeIterations(set, 1, expected.data(), side, side, factor);
            ASSERT_EQ(view->document().rasterImage.pixels, expected) << n;
        }
        // Going back leaves the window at iteration 3, which the plot is compared with further
        // down.
        view->OnPreviousIteration();
        EXPECT_EQ(view->iteration(), 3);

        // The inspector outlines a block of any size: a leaf of each side.
        // The dock, once shown, stays: the next window comes with its inspector on.
        if (size == ImageSize::Original) frame->OnCommand(ID_VIEW_INSPECTOR);
        BlockOverlay* overlay = view->overlay();
        std::set<int> seen;
        for (std::size_t k = 0; k < set.leaves.size(); ++k) {
            // insert tells whether the side was new, so just the first leaf of each side is
            // inspected and not every one.
            if (!seen.insert(set.leaves[k].side).second) continue;
            const int b = static_cast<int>(set.leaves[k].side * factor);
            // Aims at the middle of the leaf, which is inside it at any side and factor.
            QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier,
                              QPoint(static_cast<int>(set.leaves[k].x * factor) + b / 2,
                                     static_cast<int>(set.leaves[k].y * factor) + b / 2) -
                                  view->PicturePoint(QPoint(0, 0)));
            ASSERT_EQ(overlay->selected(), k);
            const QString text = overlay->inspectorText();
            EXPECT_TRUE(text.startsWith(QStringLiteral("Block %1 (%2 \u00d7 %2)").arg(k).arg(b))) << text.toStdString();
            // The domain shown is twice the block across and down: a leaf of side 8 at double size
            // is 16 x 16, with a domain of 32 x 32.
            EXPECT_TRUE(text.contains(QStringLiteral("(%1 \u00d7 %1)").arg(2 * b))) << text.toStdString();
            // Lets the block go, so the next selection can only come from the next click.
            overlay->Select(std::nullopt);
        }
        // Makes sure the loop met several sizes; with a single one it would prove little about
        // mixed blocks.
        EXPECT_GE(seen.size(), 3u);
        // Only at the original size do the decoded pixels and the source have the same dimensions,
        // which the comparison by index below needs.
        if (size == ImageSize::Original) {
            // Against the picture: the map error the split test saw, the
            // error map of every block, the difference and the plot.
            ASSERT_TRUE(view->SetReferenceFrom(picturePath));
            overlay->Select(0);
            EXPECT_TRUE(
                overlay->inspectorText().contains(QStringLiteral("Map error on the reference: %1 ")
                                                      .arg(workbench::LeafMapError(source.pixels.data(), set, 0))))
                << overlay->inspectorText().toStdString();
            frame->OnCommand(ID_VIEW_ERROR_MAP);
            EXPECT_TRUE(overlay->errorMapOn());
            frame->OnCommand(ID_VIEW_DIFFERENCE);
            EXPECT_TRUE(view->differenceOn());
            frame->OnCommand(ID_VIEW_CONVERGENCE);
            ASSERT_NE(view->convergencePlot(), nullptr);
            view->convergencePlot()->RunAhead(8);
            ASSERT_TRUE(WaitUntil([&] { return !view->convergencePlot()->Busy(); }));
            // Iteration 3 is the one still shown in the window, so its figure can be checked
            // against the visible pixels although the plot has run on to 8.
            const workbench::IterationFigures f = view->convergencePlot()->trace().Figures(3);
            ASSERT_TRUE(f.referenceMse);
            EXPECT_DOUBLE_EQ(*f.referenceMse, workbench::MeanSquaredError(view->document().rasterImage.pixels.data(),
                                                                          source.pixels.data(), source.pixels.size()));
        }
        view->documentWindow()->close();
        Settle();
    }
}

TEST_F(WorkbenchViewTest, TheInspectorFollowsThePointerOverTheViewportAndOutlinesItsBlockThere) {
    auto* view = OpenDecoding();
    frame->OnCommand(ID_VIEW_INSPECTOR);
    BlockOverlay* overlay = view->overlay();
    ASSERT_TRUE(overlay->inspectorOn());
    // Sends a move with no button held, straight to the viewport, so the place is exact and the
    // real pointer has no say.
    const auto send = [&](QEvent::Type type, const QPoint& at) {
        QMouseEvent event(type, at, view->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view->viewport(), &event);
    };
    // Block 3 * 32 + 5 lies at 40, 24 and is 8 pixels square.
    const QPoint scrolled = view->PicturePoint(QPoint(0, 0));
    // 44 / 8 = 5 and 28 / 8 = 3, so this is column 5, row 3: block 101.
    send(QEvent::MouseMove, QPoint(44, 28) - scrolled);
    ASSERT_EQ(overlay->hovered(), std::size_t{101});
    // Pointing is not choosing: the text follows the pointer, but nothing stays selected when it
    // moves on.
    EXPECT_FALSE(overlay->selected());
    EXPECT_TRUE(overlay->inspectorText().startsWith(QStringLiteral("Block 101 ")));
    // The outline is drawn over the picture, two pixels out from the block.
    const QImage shown = view->viewport()->grab().toImage();
    // Two pixels left of the block's edge at 40, halfway down its side, where a corner cannot
    // confuse the reading.
    const QPoint edge = QPoint(40 - 2, 28) - scrolled;
    EXPECT_EQ(shown.pixelColor(edge), QColor(0, 229, 255));
    // Inside the outline the picture is unchanged. Pixels lie row by row, so the one at 44, 28 has
    // the index 28 * 256 + 44 = 7212.
    EXPECT_EQ(qGray(shown.pixel(QPoint(44, 28) - scrolled)), view->document().rasterImage.pixels[28 * 256 + 44]);

    // With the pointer gone and no block chosen, the inspector falls back to its advice.
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(view->viewport(), &leave);
    EXPECT_FALSE(overlay->hovered());
    EXPECT_TRUE(overlay->inspectorText().startsWith(QStringLiteral("Point at a block")));
}

TEST_F(WorkbenchViewTest, ErrorsAreTheEncodersOwnAndTheDifferenceViewShowsThemMagnified) {
    auto* view = OpenDecoding();
    ASSERT_TRUE(view->SetReferenceFrom(picturePath));
    // Three passes move the decoding well on from the start, yet the map error below must not
    // depend on them, as it is measured on the reference.
    for (int i = 0; i < 3; ++i) view->OnNextIteration();
    frame->OnCommand(ID_VIEW_INSPECTOR);
    view->overlay()->Select(77);
    // The map on the reference gives exactly what the encoder stored.
    EXPECT_TRUE(
        view->overlay()->inspectorText().contains(QStringLiteral("Map error on the reference: %1 ").arg(best[77])))
        << view->overlay()->inspectorText().toStdString();

    frame->OnCommand(ID_VIEW_DIFFERENCE);
    ASSERT_TRUE(view->differenceOn());
    const int m = view->differenceMagnification();
    EXPECT_GE(m, 1);
    Settle();
    view->viewport()->repaint();
    // The difference in its dock, step by step; the window keeps showing
    // the decoding.
    for (int step = 0; step < 2; ++step) {
        // Fetched again in each round, after the step, so the second round checks that the panel
        // has followed the decoding.
        const QImage& difference = view->differencePanel()->picture();
        const RasterImage& decoded = view->document().rasterImage;
        ASSERT_EQ(difference.size(), QSize(256, 256));
        for (int y : {0, 100, 255})
            for (int x : {0, 77, 255}) {
                const int d = std::abs(decoded.pixels[y * 256 + x] - source.pixels[y * 256 + x]);
                // The magnified difference is capped at white: at a magnification of 8 a
                // difference of 40 would be 320 and shows as 255. The factor is asked for anew
                // each time and not taken from m, so the check holds if a step changes it.
                EXPECT_EQ(qGray(difference.pixel(x, y)), std::min(255, d * view->differenceMagnification()))
                    << x << "," << y;
                // The window's own copy keeps the plain decoding; the difference appears in the
                // panel alone.
                EXPECT_EQ(qGray(view->displayCopy().pixel(x, y)), decoded.pixels[y * 256 + x]);
            }
        view->OnNextIteration();
        view->viewport()->repaint();
    }
    EXPECT_FALSE(view->differencePanel()->pictureRect().isEmpty());
    frame->OnCommand(ID_VIEW_DIFFERENCE);
    EXPECT_FALSE(view->differenceOn());
}

TEST_F(WorkbenchViewTest, AnEncodingShowsTheBlocksSearchedSoFarWhileItsWorkerRuns) {
    // Set before the window opens, so the encoding that starts below uses this method.
    frame->settings().compressionMethod = Method::Classical;
    auto* view = Open<EncodingView>(OpenKind::Picture, PictureDocument(source));
    // More than one worker thread fills the maps, and the thread count has to be set before the
    // start.
    view->codec().threads = 2;
    frame->OnCommand(ID_VIEW_ERROR_MAP);
    frame->OnCommand(ID_VIEW_INSPECTOR);
    EXPECT_EQ(view->ShownBestErrors(), nullptr);  // nothing searched yet
    frame->OnCommand(ID_START_STOP);
    // A copy may come before any block has met a candidate; the view takes
    // a new one at each refresh.
    const std::vector<std::uint32_t>* seen = nullptr;
    const auto anySearched = [&] {
        // A block that has met no candidate still has the initial error. One value below it means
        // that at least one block has been searched.
        return seen != nullptr &&
               std::any_of(seen->begin(), seen->end(), [](std::uint32_t e) { return e < encoder::kInitialBestError; });
    };
    // Also ends when the worker does, so an encoding that finishes early is reported by the
    // assertion below at once and not after the whole time limit.
    ASSERT_TRUE(WaitUntil([&] {
        view->RefreshShownMaps();
        seen = view->ShownBestErrors();
        return anySearched() || !view->WorkerAlive();
    }));
    ASSERT_TRUE(view->WorkerAlive()) << "the encoding ended before a copy of searched blocks was seen";
    const TransformArrays* arrays = view->ShownArrays();
    ASSERT_NE(arrays, nullptr);
    int searched = 0;
    for (std::size_t k = 0; k < seen->size(); ++k) {
        // An unsearched block has no map worth measuring, so only blocks with a found error are
        // compared.
        if ((*seen)[k] >= encoder::kInitialBestError) continue;
        ++searched;
        // Measures the copied map again and demands exactly the copied error. That holds only if
        // both were taken at the same moment and the steps for 5 and 7 are those the encoding runs
        // with; a map newer than its error would differ.
        ASSERT_EQ(workbench::MapError(source.pixels.data(), 256, 256, *arrays, ScaleStep(5), OffsetStep(7), k),
                  (*seen)[k]);
    }
    // Guards against a loop that skipped every block and so compared nothing.
    EXPECT_GT(searched, 0);
    frame->OnCommand(ID_START_STOP);  // stop
    // The command only asks the worker to stop. The document's own state is read after the worker
    // has ended, when nothing writes to it any more.
    ASSERT_TRUE(WaitUntil([&] { return !view->WorkerAlive(); }));
    Settle();
    // Stopped: the document's own maps, with their stored errors.
    view->overlay()->Select(40);
    const std::uint32_t stored = view->document().resumeState.bestError[40];
    EXPECT_TRUE(view->overlay()->inspectorText().contains(QStringLiteral("Stored error %1 ").arg(stored)));
}

// The inspector's text grows from its two lines of advice to the block's
// four or five once a block is chosen, and wraps to more in a narrow dock;
// its dock shows every line (scrolling where it is too low for them).
TEST_F(WorkbenchViewTest, TheInspectorsDockShowsAllOfItsText) {
    auto* decoding = OpenDecoding();
    ASSERT_NE(decoding, nullptr);
    frame->OnCommand(ID_VIEW_INSPECTOR);
    Settle();
    QLabel* text = decoding->overlay()->inspectorLabel();
    ASSERT_TRUE(text->isVisible());
    // Choosing a block puts the longer text into the label, the case that needs the most room.
    decoding->overlay()->Select(40);
    PanelDock* dock = frame->panelDocks()->dock(ID_VIEW_INSPECTOR);
    // First wide, then narrow enough for the lines to wrap, which makes the needed height grow.
    for (int width : {420, 160}) {
        frame->resizeDocks({dock}, {width}, Qt::Horizontal);
        Settle();
        // heightForWidth is the height the wrapped text takes at the present width; a label lower
        // than that would cut off its last lines.
        EXPECT_GE(text->height(), text->heightForWidth(text->width())) << width;
        // The text must wrap inside the dock and not run out past its side.
        EXPECT_LE(text->width(), dock->width()) << width;
    }
}

// The plot's left axis title is never cut: a shorter one takes its place
// where the plot is too low for it, at any font size.
TEST_F(WorkbenchViewTest, ThePlotsAxisTitleFitsItsHeight) {
    // In order of preference: the first is the full title, the last is the one used when nothing
    // fits, even if it is too long itself.
    const QStringList titles = ConvergencePlot::MseAxisTitles();
    const QFontMetrics metrics(QApplication::font());
    double previous = 1e9;
    // From much room to none. The order matters, because each title may be no longer than the one
    // before it.
    for (double room : {1000.0, 250.0, 160.0, 60.0, 10.0}) {
        const QString title = FittingTitle(titles, metrics, room);
        const double advance = metrics.horizontalAdvance(title);
        // A title has to leave 8 pixels over. Only the last of the list may break this, as there
        // is nothing shorter to take.
        EXPECT_TRUE(advance + 8 <= room || title == titles.back()) << room;
        EXPECT_LE(advance, previous) << room;
        previous = advance;
    }
    EXPECT_EQ(FittingTitle(titles, metrics, 1000), titles.front());

    auto* view = OpenDecoding();
    frame->OnCommand(ID_VIEW_CONVERGENCE);
    ConvergencePlot* plot = view->convergencePlot();
    ASSERT_NE(plot, nullptr);
    for (int height : {700, 240}) {
        plot->resize(460, height);
        Settle();
        QAbstractAxis* axis = nullptr;
        // The chart can have several vertical axes, so the left one is found by its alignment.
        for (QAbstractAxis* a : plot->chart()->axes(Qt::Vertical))
            if (a->alignment() == Qt::AlignLeft) axis = a;
        ASSERT_NE(axis, nullptr);
        // The title runs upwards along the axis, so it is its length, not its height, that has to
        // fit the plot's height.
        const double room = plot->chart()->plotArea().height();
        EXPECT_TRUE(QFontMetrics(axis->titleFont()).horizontalAdvance(axis->titleText()) + 8 <= room ||
                    axis->titleText() == titles.back())
            << height << ": " << axis->titleText().toStdString();
    }
}
