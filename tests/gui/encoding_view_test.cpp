// The encoding window: its command states in every state, an encoding run to
// its end with its texts, the Start / Stop races, checkpoints and their
// names, resuming, closing during an encoding, and Save As.

#include <filesystem>

#include "codec/EncoderThread.h"
#include "files/Checkpoint.h"
#include "files/CompressedFile.h"
#include "job/CheckpointNames.h"
#include "platform/File.h"
#include "platform/SafeFile.h"
#include "resources/CommandIds.h"
#include "support/FaultyWriteCalls.h"
#include "support/TransformSets.h"
#include "views/EncodingView.h"
#include "views_support.h"

using namespace views_test;
namespace fs = std::filesystem;

namespace {

struct Expected {
    bool saveAs;
    bool start;
    bool startChecked;
};

// The commands that never change here are checked against constants, so Expected carries only the
// three that do, in the order save-as, start, checked: {false, true, true} is a running encoding.
// The checks are EXPECT so that one call reports every wrong command, and the trace text names the
// state, since a failure is reported at a line of this helper shared by all callers.
void ExpectCommands(const EncodingView& view, Expected e, const char* state) {
    SCOPED_TRACE(state);
    EXPECT_FALSE(view.IsEnabled(ID_FILE_NEW));
    EXPECT_TRUE(view.IsEnabled(ID_FILE_OPEN));
    EXPECT_EQ(view.IsEnabled(ID_FILE_SAVE_AS), e.saveAs);
    EXPECT_FALSE(view.IsEnabled(ID_NEXT_ITERATION));
    EXPECT_FALSE(view.IsEnabled(ID_PREVIOUS_ITERATION));
    EXPECT_EQ(view.IsEnabled(ID_START_STOP), e.start);
    EXPECT_EQ(view.IsChecked(ID_START_STOP), e.startChecked);
    EXPECT_TRUE(view.IsEnabled(ID_APP_ABOUT));
}

// Both halves are asked for: the thread must be gone and the view must have stopped its timers, so
// no later tick can change the texts. Tests that go on to read signals or texts call Settle()
// after it.
bool Ended(EncodingView* view) { return !view->WorkerAlive() && !view->TimersActive(); }

// The same job run straight through, on the core alone.
TransformArrays Uninterrupted(const RasterImage& picture, Method method, int contrastBits, int brightnessBits,
                              std::uint32_t seed) {
    // The task holds plain pointers to the picture, the arrays and the errors, so all of them have
    // to stay alive until RunEncoder returns. Both vectors have one entry per block. Callers
    // compare the result for exact equality, which also demands that it depend neither on pauses
    // nor on the thread count they set for their own run.
    EncoderControl codec;
    TransformArrays arrays(BlockCount(picture.width, picture.height));
    std::vector<std::uint32_t> best(arrays.size());
    EncodingTask task;
    task.picture = picture.pixels.data();
    task.width = picture.width;
    task.height = picture.height;
    task.arrays = &arrays;
    task.bestError = best.data();
    task.method = method;
    task.contrastBits = contrastBits;
    task.brightnessBits = brightnessBits;
    task.seed = seed;
    // This function returns a value, so ASSERT, which returns nothing, would not compile here.
    // After a failed run the arrays are still handed back and the caller's comparison is made as
    // well.
    EXPECT_TRUE(RunEncoder(codec, task));
    return arrays;
}

}  // namespace

class EncodingViewTest : public HostFixture {
protected:
    // The main window's own text, shared by all document windows: pane 0 shows progress or the
    // final error, pane 2 the time. view->statusText() is what one window keeps for itself, and
    // the two differ while that window is in the background.
    QString Pane(int index) { return host.panes[index]; }
};

TEST_F(EncodingViewTest, FirstUpdateSharesOneArrayPerBlockBetweenSetAndJob) {
    // Neither side is a multiple of 8, so partial blocks at the edges must count: 257 / 8 rounds
    // up to 33 and 100 / 8 to 13, which makes 429 entries.
    EncodingView* view = Open<EncodingView>(OpenKind::Picture, PictureDocument(fixtures::NaturalPicture(257, 100)));
    ASSERT_NE(view, nullptr);
    Document& doc = view->document();
    EXPECT_EQ(doc.resumeState.blockCount(), 33u * 13u);
    ASSERT_TRUE(doc.resumeState.holdsArrays());
    EXPECT_EQ(doc.resumeState.arrays->size(), 33u * 13u);
    EXPECT_EQ(doc.resumeState.bestError.size(), 33u * 13u);
    // The pointers are compared, not the contents: what the worker writes for the job has to be
    // the very array that Save As later reads.
    EXPECT_EQ(doc.compressedImage.arrays, doc.resumeState.arrays);
    EXPECT_EQ(doc.compressedImage.width, 257);
    EXPECT_EQ(doc.resumeState.height, 100);
    EXPECT_EQ(view->scrollSize(), QSize(257, 100));
    ExpectCommands(*view, {false, true, false}, "Ready");
}

TEST_F(EncodingViewTest, WorkerRunsToTheEndAndShowsRmseWithSaveAsEnabled) {
    // Set before the window opens and starts so that the job takes them over; 6 and 8 are looked
    // for again in the saved file at the end.
    host.settings().compressionMethod = Method::Fast;
    host.settings().contrastBits = 6;
    host.settings().brightnessBits = 8;
    RasterImage picture = fixtures::NaturalPicture(256, 256);
    const std::string path = temporary.path() + "/out";  // no extension is added
    ViewOptions options;
    // Takes the place of the save dialog. It captures path by reference and is called only at the
    // Save As below, so path has to live that long. The file is then read back under exactly this
    // name.
    options.chooseSaveFile = [&](QWidget*, const QString& filter) {
        EXPECT_EQ(filter, QStringLiteral("Tessaran Images (*.tsi)"));
        return QString::fromStdString(path);
    };
    EncodingView* view = Open<EncodingView>(OpenKind::Picture, PictureDocument(picture), options);
    ASSERT_NE(view, nullptr);
    // Starts as false, so the check below passes only if the signal came and carried true.
    bool finished = false;
    QObject::connect(view, &EncodingView::encodingEnded, [&](bool f) { finished = f; });

    ASSERT_TRUE(view->Execute(ID_START_STOP));
    ExpectCommands(*view, {false, true, true}, "Encoding");
    // Calling the tick by hand frees the test from waiting for the real timer. The worker is
    // running meanwhile, so the percentage cannot be foretold and only the text around it is
    // compared.
    view->OnTimer(EncodingView::kStatusTimer);  // a tick shows the texts of this moment
    EXPECT_TRUE(Pane(0).startsWith(QStringLiteral("  Encoded :   ")));
    EXPECT_TRUE(Pane(0).endsWith(QStringLiteral("%")));
    EXPECT_TRUE(Pane(2).startsWith(QStringLiteral("  Elapsed Time :   ")));

    ASSERT_TRUE(WaitUntil([&] { return Ended(view); }));
    Settle();
    EXPECT_TRUE(finished);
    EXPECT_EQ(view->codec().state.load(), Finished);
    const int mse = view->codec().meanSquaredError.load();
    EXPECT_EQ(Pane(0), QStringLiteral("  RMSE :   %1").arg(mse));
    EXPECT_EQ(view->statusText(0), QStringLiteral("  RMSE :   %1").arg(mse));
    // The bar and the time show the end, not the last tick before it.
    EXPECT_EQ(host.progress, 100);
    EXPECT_EQ(Pane(2), QStringLiteral("  Elapsed Time :   %1").arg(view->ElapsedSeconds()));
    ExpectCommands(*view, {true, true, false}, "Finished");
    // The main window is asked to show the states that changed at the end.
    const int refreshes = host.commandRefreshes;
    ASSERT_GT(refreshes, 0);

    // The result is the encoder's own, and Save As writes it with its widths.
    EXPECT_EQ(*view->document().compressedImage.arrays, Uninterrupted(picture, Method::Fast, 6, 8, 0));
    ASSERT_TRUE(view->Execute(ID_FILE_SAVE_AS));
    platform::DiskFile file(path, platform::DiskFile::Mode::Read);
    CompressedImage saved;
    ASSERT_TRUE(ReadCompressed(saved, file));
    EXPECT_EQ(saved.width, 256);
    EXPECT_EQ(saved.contrastBits, 6);
    EXPECT_EQ(saved.brightnessBits, 8);
    // The file keeps the low 16 bits of the error: 70000 would come back as 4464. Masking the
    // expected value keeps the test right for large errors too.
    EXPECT_EQ(saved.meanSquaredError, static_cast<std::uint16_t>(mse & 0xFFFF));
    EXPECT_EQ(*saved.arrays, *view->document().compressedImage.arrays);
}

TEST_F(EncodingViewTest, StatusTickKeepsSixteenBitsOfTheSecondsAndWritesOnlyInTheActiveWindow) {
    // Two windows are needed: the second is opened last and is therefore active, which leaves the
    // first in the background for its tick.
    EncodingView* first =
        Open<EncodingView>(OpenKind::Picture, PictureDocument(fixtures::NaturalPicture(64, 64), "a.bmp"));
    EncodingView* second =
        Open<EncodingView>(OpenKind::Picture, PictureDocument(fixtures::NaturalPicture(64, 64), "b.bmp"));
    ASSERT_TRUE(first && second);
    ASSERT_TRUE(second->IsActiveView());
    // A marker in the shared pane: had the background window written its text there, the marker
    // would be gone.
    host.SetStatusText(0, QStringLiteral("mine"));
    // No encoding is started, so the base is the whole elapsed time and the numbers are exact.
    // 65536 + 7 is shown in full as 65543, while the image keeps 65543 modulo 65536, which is 7.
    // The progress is likewise stored by hand.
    first->SetBaseSeconds(65536 + 7);
    first->codec().progress.store(37);
    first->OnTimer(EncodingView::kStatusTimer);
    EXPECT_EQ(first->statusText(0), QStringLiteral("  Encoded :   37%"));
    EXPECT_EQ(first->statusText(2), QStringLiteral("  Elapsed Time :   65543"));
    EXPECT_EQ(first->progress(), 37);
    EXPECT_EQ(first->document().compressedImage.encodingSeconds, 7u);
    EXPECT_EQ(Pane(0), QStringLiteral("mine"));

    // Getting the focus back shows the window's own texts.
    host.mdiArea()->setActiveSubWindow(first->documentWindow());
    Settle();
    EXPECT_EQ(Pane(0), QStringLiteral("  Encoded :   37%"));
    EXPECT_EQ(Pane(2), QStringLiteral("  Elapsed Time :   65543"));
    EXPECT_EQ(host.progress, 37);
}

TEST_F(EncodingViewTest, StopRightAfterStartIsNotLostAndWritesNothing) {
    host.settings().compressionMethod = Method::Classical;
    EncodingView* view = Open<EncodingView>(OpenKind::Picture, PictureDocument(fixtures::NaturalPicture(256, 256)));
    ASSERT_NE(view, nullptr);
    // Both start with the opposite of what is expected, so neither check can pass without the
    // signal having set them.
    bool ended = false, finished = true;
    QObject::connect(view, &EncodingView::encodingEnded, [&](bool f) { ended = true, finished = f; });
    // The two calls follow each other with no turn of the event loop between, so the stop may
    // arrive before the worker has begun. A worker that then set its own running state over the
    // request would encode to the end; the StopRequested expected after it has ended rules that
    // out.
    view->OnStartStop();
    view->OnStartStop();
    EXPECT_EQ(Pane(0), QString());
    EXPECT_EQ(host.progress, 0);
    // Start is offered again at once, while the stopped worker may still be winding down; the next
    // test relies on this.
    ExpectCommands(*view, {false, true, false}, "Stopping");
    ASSERT_TRUE(WaitUntil([&] { return ended; }));
    EXPECT_FALSE(finished);
    EXPECT_EQ(view->codec().state.load(), StopRequested);
    ExpectCommands(*view, {false, true, false}, "Stopped");
    EXPECT_EQ(Pane(0), QString());
    // Documents made without a name get checkpoints called lena, so this is the file a stopped job
    // would have left.
    EXPECT_FALSE(fs::exists(temporary.checkpointFolder() + "/lena.tmp"));
}

TEST_F(EncodingViewTest, StartWhileTheStoppedWorkerRunsStartsNoSecondWorker) {
    host.settings().compressionMethod = Method::Fast;
    EncodingView* view = Open<EncodingView>(OpenKind::Picture, PictureDocument(fixtures::NaturalPicture(128, 128)));
    ASSERT_NE(view, nullptr);
    // The slot adds the bool to finishes, so ends counts all reports and finishes only those of
    // completed runs.
    int ends = 0, finishes = 0;
    QObject::connect(view, &EncodingView::encodingEnded, [&](bool f) { ++ends, finishes += f; });
    // The loop never returns to the event loop, so each start may meet a worker that is still
    // stopping. Ten toggles leave the job stopped and the eleventh, below, starts it; a second
    // worker would write to the same arrays or report an end of its own.
    for (int round = 0; round < 5; ++round) {
        view->OnStartStop();  // start
        view->OnStartStop();  // stop
    }
    view->OnStartStop();  // the last start runs to its end
    // Waiting for ends as well makes sure the report has been delivered, not only that the thread
    // is gone. Settle() then gives a surplus report the chance to arrive before the count is
    // checked.
    ASSERT_TRUE(WaitUntil([&] { return Ended(view) && ends > 0; }));
    Settle();
    // Only the last start's end is reported, and it finished.
    EXPECT_EQ(ends, 1);
    EXPECT_EQ(finishes, 1);
    EXPECT_EQ(view->codec().state.load(), Finished);
    EXPECT_TRUE(view->IsEnabled(ID_FILE_SAVE_AS));
}

TEST_F(EncodingViewTest, PauseForACheckpointWritesThePairAndTheEncoderGoesOn) {
    host.settings().compressionMethod = Method::Classical;
    EncodingView* view =
        Open<EncodingView>(OpenKind::Picture, PictureDocument(fixtures::NaturalPicture(256, 256), "my.photo.bmp"));
    ASSERT_NE(view, nullptr);
    // Both are set before the start, so the worker sees them from its first row. The short pause
    // step lets a paused encoder notice quickly that it may go on, which keeps the test fast.
    view->codec().threads = 1;
    view->codec().pauseStep = std::chrono::milliseconds(1);
    view->OnStartStop();
    // The tick must find an encoder that is well under way. Rows only go up, so the checkpoint
    // taken after this wait has to hold a resume row above 2 as well.
    ASSERT_TRUE(WaitUntil([&] { return view->codec().currentRow.load() > 2; }));
    // The tick is called directly, and both files and the state are checked with no wait in
    // between: it has to pause, write and set the encoder going again before it returns.
    view->OnTimer(EncodingView::kCheckpointTimer);
    const std::string folder = temporary.checkpointFolder();
    // The name is cut at its first dot, not its last: my.photo.bmp gives my.tmp and my.bmp.
    ASSERT_TRUE(fs::exists(folder + "/my.tmp"));
    ASSERT_TRUE(fs::exists(folder + "/my.bmp"));
    EXPECT_EQ(view->codec().state.load(), Running);
    const std::uint16_t row = view->document().resumeState.resumeRow;
    EXPECT_GT(row, 2);
    // The state alone could say Running while the worker stood still, so the row has to move
    // beyond the one saved. The sum is computed as int and cannot wrap at 16 bits.
    ASSERT_TRUE(WaitUntil([&] { return view->codec().currentRow.load() > row + 1; }));
    // Stopping and waiting ends the worker before the test does, rather than leaving it to run
    // into the teardown.
    view->OnStartStop();
    ASSERT_TRUE(WaitUntil([&] { return Ended(view); }));
}

TEST_F(EncodingViewTest, AConvertedPictureSaysSoAndItsCheckpointPictureIsABmp) {
    auto document = PictureDocument(fixtures::NaturalPicture(256, 256), "cam.png");
    // The window title is built from this record: the 16 bits, the colour and the format name all
    // turn up in the text expected below.
    document->origin = PictureOrigin{"PNG", true, 16, true, false};
    // Copied now because the document is moved into the window on the next line; this copy is what
    // the checkpoint's picture is compared with.
    const std::vector<std::uint8_t> pixels = document->rasterImage.pixels;
    EncodingView* view = Open<EncodingView>(OpenKind::Picture, std::move(document));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->documentWindow()->windowTitle(),
              QStringLiteral("cam.png (converted to 8-bit grey from 16-bit colour PNG)"));
    view->codec().threads = 1;
    view->codec().pauseStep = std::chrono::milliseconds(1);
    view->OnStartStop();
    ASSERT_TRUE(WaitUntil([&] { return view->codec().currentRow.load() > 1; }));
    view->OnTimer(EncodingView::kCheckpointTimer);
    // Named by the file, as any checkpoint; the picture beside it is the
    // grey picture as a BMP, so it resumes like any other.
    const std::string folder = temporary.checkpointFolder();
    ASSERT_TRUE(fs::exists(folder + "/cam.tmp"));
    platform::DiskFile picture(folder + "/cam.bmp", platform::DiskFile::Mode::Read);
    RasterImage saved;
    ASSERT_TRUE(saved.ReadBmp(picture));
    EXPECT_EQ(saved.pixels, pixels);
    view->OnStartStop();
    ASSERT_TRUE(WaitUntil([&] { return Ended(view); }));
}

TEST_F(EncodingViewTest, PauseThatFailsToWriteIsShownAndTheEncoderIsNeverLeftPaused) {
    host.settings().compressionMethod = Method::Classical;
    // Has to exist before the failing tick, as it collects the message the view shows.
    fixtures::MessageRecorder messages;
    EncodingView* view = Open<EncodingView>(OpenKind::Picture, PictureDocument(fixtures::NaturalPicture(256, 256)));
    ASSERT_NE(view, nullptr);
    view->codec().threads = 1;
    view->codec().pauseStep = std::chrono::milliseconds(1);
    view->OnStartStop();
    ASSERT_TRUE(WaitUntil([&] { return view->codec().currentRow.load() > 1; }));
    // The first write fails, as on a full disk.
    fixtures::FaultyWriteCalls failing(fixtures::FaultyWriteCalls::Fault::Fail, 1);
    view->SetWriteCalls(failing);
    view->OnTimer(EncodingView::kCheckpointTimer);
    // The real calls go back right after the one tick: failing is a local of this test, and the
    // view is still open and encoding when the remaining steps run.
    view->SetWriteCalls(platform::SystemWriteCalls());
    ASSERT_EQ(messages.texts().size(), 1u);
    // The text of the system error must reach the user, not just a general notice that something
    // failed.
    EXPECT_NE(messages.texts()[0].find("No space left on device"), std::string::npos);
    // Asked as "not Paused" because the worker moves on by itself. A failed write must release the
    // encoder on its way out; otherwise it would wait for ever and the row checked below would
    // never advance.
    EXPECT_NE(view->codec().state.load(), Paused);
    EXPECT_FALSE(fs::exists(temporary.checkpointFolder() + "/lena.tmp"));
    const std::uint16_t row = view->codec().currentRow.load();
    ASSERT_TRUE(WaitUntil([&] { return view->codec().currentRow.load() > row + 1; }));
    view->OnStartStop();
    ASSERT_TRUE(WaitUntil([&] { return Ended(view); }));
}

TEST_F(EncodingViewTest, PauseTicksRacingTheEndOfTheWorkerLeaveItFinished) {
    host.settings().compressionMethod = Method::Fast;
    // A checkpoint at every turn of the event loop, and a paused encoder
    // that looks at its state every millisecond rather than every second.
    ViewOptions shortPeriod;
    // Here the real timer does the work, so that ticks fall at every point of the worker's life,
    // its last moment included. A tick that sets Paused, or Running after it, over a Finished just
    // stored would lose the end of the job, which is why Finished and the final text are checked.
    shortPeriod.checkpointPeriod = std::chrono::milliseconds(1);
    EncodingView* view =
        Open<EncodingView>(OpenKind::Picture, PictureDocument(fixtures::NaturalPicture(96, 96)), shortPeriod);
    ASSERT_NE(view, nullptr);
    view->codec().pauseStep = std::chrono::milliseconds(1);
    view->OnStartStop();
    ASSERT_TRUE(WaitUntil([&] { return Ended(view); }));
    Settle();
    EXPECT_EQ(view->codec().state.load(), Finished);
    EXPECT_TRUE(view->statusText(0).startsWith(QStringLiteral("  RMSE :   ")));

    // Once finished, a checkpoint tick leaves Finished alone and writes nothing.
    const std::string checkpoint = temporary.checkpointFolder() + "/lena.tmp";
    // The timed ticks may or may not have written a checkpoint, depending on speed. Removing it,
    // which is no error if there is none, makes the check below speak of the tick by hand alone.
    fs::remove(checkpoint);
    view->OnTimer(EncodingView::kCheckpointTimer);
    EXPECT_EQ(view->codec().state.load(), Finished);
    EXPECT_FALSE(fs::exists(checkpoint));
}

TEST_F(EncodingViewTest, ResumedWorkerGivesTheSameTransformSetAsAnUninterruptedRun) {
    host.settings().compressionMethod = Method::Fast;
    host.settings().contrastBits = 6;
    host.settings().brightnessBits = 7;
    RasterImage picture = fixtures::NaturalPicture(256, 256, 5);
    EncodingView* view = Open<EncodingView>(OpenKind::Picture, PictureDocument(picture));
    ASSERT_NE(view, nullptr);
    view->codec().threads = 1;
    view->codec().pauseStep = std::chrono::milliseconds(1);
    view->OnStartStop();
    ASSERT_TRUE(WaitUntil([&] { return view->codec().currentRow.load() > 20; }));
    view->OnTimer(EncodingView::kCheckpointTimer);
    // Closing during an encoding stops it and waits for the worker.
    view->documentWindow()->close();
    Settle();
    EXPECT_TRUE(host.mdiArea()->subWindowList().isEmpty());
    EXPECT_EQ(host.panes[0], QString());

    // The settings change before the next start; the job keeps its widths.
    host.settings().contrastBits = 5;
    host.settings().brightnessBits = 8;
    const std::string checkpoint = temporary.checkpointFolder() + "/lena.tmp";
    OpenResult opened = OpenFile(checkpoint);
    ASSERT_EQ(opened.kind, OpenKind::Checkpoint);
    // Read before opened is moved into the new window, as the document belongs to that window
    // afterwards.
    const std::uint32_t seconds = opened.document->resumeState.elapsedSeconds;
    EXPECT_GT(opened.document->resumeState.resumeRow, 20);
    // The dynamic_cast yields null if the checkpoint opened some other kind of view, and the
    // assertion below then stops the test.
    EncodingView* resumed = dynamic_cast<EncodingView*>(
        static_cast<DocumentWindow*>(OpenDocumentWindowWith(host, std::move(opened), views_test::Unasked()))->view());
    ASSERT_NE(resumed, nullptr);
    EXPECT_EQ(resumed->baseSeconds(), seconds);
    // Start / Stop stops a resumed job like any other.
    ExpectCommands(*resumed, {false, true, true}, "Resumed encoding");
    ASSERT_TRUE(WaitUntil([&] { return Ended(resumed); }));
    Settle();
    EXPECT_EQ(resumed->codec().state.load(), Finished);
    ExpectCommands(*resumed, {true, true, false}, "Resumed and finished");
    EXPECT_EQ(resumed->document().compressedImage.contrastBits, 6);
    EXPECT_EQ(resumed->document().compressedImage.brightnessBits, 7);
    // The widths are those of the first session, and the reference run was never paused, closed or
    // read from a file. Equality shows that the checkpoint holds everything that affects the
    // result.
    EXPECT_EQ(*resumed->document().compressedImage.arrays, Uninterrupted(picture, Method::Fast, 6, 7, 0));
}

TEST_F(EncodingViewTest, AJobWithAnUnknownMethodRunsNoWorker) {
    auto document = PictureDocument(fixtures::NaturalPicture(64, 64));
    // A value outside the methods the tests use otherwise. Opened as a checkpoint, the job would
    // normally start at once, so here the view has to find out by itself that there is nothing to
    // run and leave its timers off too.
    document->resumeState.method = Method{7};
    EncodingView* view = Open<EncodingView>(OpenKind::Checkpoint, std::move(document));
    ASSERT_NE(view, nullptr);
    EXPECT_FALSE(view->WorkerAlive());
    EXPECT_FALSE(view->TimersActive());
    // Start begins a fresh job of the picture.
    ExpectCommands(*view, {false, true, false}, "Resumed, no encoder");
}

// Windows whose pictures share a name (A/job.tmp and B/job.tmp, or a kept job
// of an earlier session under the same name) keep their jobs apart: each
// under names of its own, none over a pair that is not its job's.
TEST_F(EncodingViewTest, JobsOfPicturesWithOneNameAreKeptApart) {
    host.settings().compressionMethod = Method::Classical;
    const std::string folder = temporary.checkpointFolder();
    // The order matters, as names are given at each job's first checkpoint. The second window has
    // to avoid a pair that only the disk still knows of, the third also the pair of a window that
    // is open. The seeds make the pictures differ, so that a pair overwritten by another job can
    // be told from its pixels.
    const struct {
        const char* path;
        std::uint32_t seed;
        bool closedFirst;  // an earlier session's window: its pair stays behind
    } windows[] = {{"/earlier/job.tmp", 11, true}, {"/A/job.tmp", 12, false}, {"/B/job.tmp", 13, false}};
    std::vector<EncodingView*> open;
    std::vector<RasterImage> pictures;
    for (const auto& w : windows) {
        auto document = PictureDocument(fixtures::NaturalPicture(256, 256, w.seed), "job.tmp");
        document->path = w.path;
        // Kept before the document is moved away, in the order of the names checked below:
        // pictures[1] belongs to job-2.
        pictures.push_back(document->rasterImage);
        EncodingView* view = Open<EncodingView>(OpenKind::Picture, std::move(document));
        ASSERT_NE(view, nullptr);
        view->codec().threads = 1;
        view->codec().pauseStep = std::chrono::milliseconds(1);
        view->OnStartStop();
        ASSERT_TRUE(WaitUntil([&] { return view->codec().currentRow.load() > 2; }));
        view->OnTimer(EncodingView::kCheckpointTimer);
        if (w.closedFirst) {
            view->documentWindow()->close();
            Settle();
        } else {
            open.push_back(view);
        }
    }
    const std::string names[] = {"job", "job-2", "job-3"};
    for (std::size_t i = 0; i < std::size(names); ++i) {
        OpenResult opened = OpenFile(folder + "/" + names[i] + ".tmp");
        ASSERT_EQ(opened.kind, OpenKind::Checkpoint) << names[i];
        EXPECT_EQ(opened.document->rasterImage.pixels, pictures[i].pixels) << names[i];
    }
    // A second checkpoint goes to the same names.
    for (EncodingView* view : open) view->OnTimer(EncodingView::kCheckpointTimer);
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++files;
    EXPECT_EQ(files, 6u);
    for (EncodingView* view : open) {
        view->OnStartStop();
        ASSERT_TRUE(WaitUntil([&] { return Ended(view); }));
    }
}
