// Closing a window or the program loses no work: a finished result not yet
// saved asks Save / Discard / Cancel (Save opens Save As), a running
// encoding asks Close / Cancel and keeps its job as a checkpoint before the
// window goes. The questions and the save dialog are answered in code.

#include <gtest/gtest.h>

#include <QMdiArea>
#include <QMdiSubWindow>
#include <csignal>
#include <filesystem>

#include "files/Checkpoint.h"
#include "files/CheckpointPair.h"
#include "files/CompressedFile.h"
#include "platform/File.h"
#include "platform/Profile.h"
#include "platform/qt/EndSignals.h"
#include "resources/CommandIds.h"
#include "shell/MainWindow.h"
#include "support/FixtureFiles.h"
#include "views/CloseQuestions.h"
#include "views/DocumentWindow.h"
#include "views/EncodingView.h"
#include "views_support.h"

namespace {

namespace fs = std::filesystem;
using views_test::Settle;
using views_test::WaitUntil;

// Opens encoding windows on generated pictures, brings them to a chosen state and closes them,
// then checks the questions asked and the files left behind. Callbacks passed with the view
// options answer in place of the user: they record the question in asked, count save dialogs, and
// return the current answer and saveAs. A test therefore sets those two before the step that asks.
// The derived FinishedJobTest adds a checkpoint pair on disk and reopens it. Result and checkpoint
// paths are reused, so loops remove old files between passes.
class CloseTest : public views_test::HostFixture {
protected:
    // Questions and a save dialog that answer as the test says.
    ViewOptions Answers() {
        ViewOptions options;
        // The callbacks hold the fixture and not a value, so answer and saveAs are read when the
        // question comes. A test can change them after the window has opened.
        options.askOnClose = [this](QWidget*, const CloseQuestion& q) {
            asked.push_back(q);
            return answer;
        };
        options.chooseSaveFile = [this](QWidget*, const QString&) {
            ++saveDialogs;
            return saveAs;
        };
        return options;
    }
    // The side decides how much there is to encode: tests that only need a result pass 64, those
    // that must catch the search under way pass 256.
    EncodingView* OpenAnswered(int side, const std::string& title = "lena.bmp") {
        return Open<EncodingView>(OpenKind::Picture, PictureDocument(fixtures::NaturalPicture(side, side), title),
                                  Answers());
    }
    // Waits for the worker and for the timers, since the view is done with a search only when both
    // have stopped. A failed ASSERT in here leaves this helper only; the calling test goes on.
    void RunToTheEnd(EncodingView* view) {
        view->OnStartStop();
        ASSERT_TRUE(WaitUntil([&] { return !view->WorkerAlive() && !view->TimersActive(); }));
        Settle();
        ASSERT_EQ(view->codec().state.load(), Finished);
    }
    // One path for the whole test, so a file from an earlier case has to be removed before its
    // absence can mean anything.
    std::string Saved() const { return temporary.path() + "/result.tsi"; }

    std::vector<CloseQuestion> asked;
    // With Cancel as the start value, a question that a test did not expect keeps the window open,
    // and the check on close() then fails.
    CloseAnswer answer = CloseAnswer::Cancel;
    // An empty name is what a cancelled save dialog returns.
    QString saveAs;
    int saveDialogs = 0;
};

TEST_F(CloseTest, AnUnsavedResultAsksSaveDiscardOrCancel) {
    struct Case {
        CloseAnswer answer;
        bool chooseName;  // the save dialog gives a name, or is cancelled
        bool closes;
        bool written;
        const char* why;
    };
    // Cancel and Discard are given a file name too, so a save made by mistake would leave a file
    // and fail the check on written.
    const Case cases[] = {
        {CloseAnswer::Cancel, true, false, false, "Cancel keeps the window"},
        {CloseAnswer::Save, false, false, false, "Save, then Cancel in the save dialog, keeps the window"},
        {CloseAnswer::Save, true, true, true, "Save writes the result, then closes"},
        {CloseAnswer::Discard, true, true, false, "Discard closes without writing"},
    };
    host.settings().compressionMethod = Method::Fast;
    for (const Case& c : cases) {
        // The third case writes the file; left in place, it would make the Discard case after it
        // look as if it had saved.
        fs::remove(Saved());
        asked.clear();
        saveDialogs = 0;
        EncodingView* view = OpenAnswered(64);
        ASSERT_NE(view, nullptr);
        RunToTheEnd(view);
        answer = c.answer;
        saveAs = c.chooseName ? QString::fromStdString(Saved()) : QString();
        QMdiSubWindow* child = view->documentWindow();
        // close() returns whether the window accepted, so the answer to the question comes back as
        // this value.
        EXPECT_EQ(child->close(), c.closes) << c.why;
        ASSERT_EQ(asked.size(), 1u) << c.why;
        EXPECT_EQ(asked[0].kind, CloseQuestion::Kind::UnsavedResult);
        EXPECT_TRUE(asked[0].text.contains(QStringLiteral("lena.bmp"))) << c.why;
        // Both Save cases open the dialog once, also the one where it is then cancelled.
        EXPECT_EQ(saveDialogs, c.answer == CloseAnswer::Save ? 1 : 0) << c.why;
        EXPECT_EQ(fs::exists(Saved()), c.written) << c.why;
        // A window that stayed open is discarded now, so it does not remain in the host for the
        // next case. Its extra question does no harm, because asked has been checked and is
        // cleared at the top of the loop.
        if (!c.closes) {
            answer = CloseAnswer::Discard;
            child->close();
        }
        Settle();
    }
}

TEST_F(CloseTest, ASavedResultOrAnUnstartedWindowClosesWithoutAQuestion) {
    host.settings().compressionMethod = Method::Fast;
    EncodingView* saved = OpenAnswered(64);
    ASSERT_NE(saved, nullptr);
    RunToTheEnd(saved);
    // Saves straight to the path without the dialog. The view then counts its result as kept,
    // which is why the close below asks nothing.
    saved->SaveCompressedTo(Saved());
    EXPECT_TRUE(saved->documentWindow()->close());
    EncodingView* idle = OpenAnswered(64);
    ASSERT_NE(idle, nullptr);
    EXPECT_TRUE(idle->documentWindow()->close());
    // Checked once for both windows. As answer is still Cancel, a question would also have made
    // one of the closes fail.
    EXPECT_TRUE(asked.empty());
}

TEST_F(CloseTest, ClosingDuringAnEncodingKeepsTheJobAsACheckpoint) {
    host.settings().compressionMethod = Method::Classical;
    // The resume option changes only the wording of the question; the checkpoint is written with
    // either value.
    for (int resume : {1, 0}) {
        host.settings().resume = resume;
        asked.clear();
        EncodingView* view = OpenAnswered(256, "scan.bmp");
        ASSERT_NE(view, nullptr);
        // Thread count and pause step are set before OnStartStop, so the search begins with them.
        view->codec().threads = 1;
        view->codec().pauseStep = std::chrono::milliseconds(1);
        view->OnStartStop();
        // The checkpoint must later show a row above 1, so the search has to be past the first row
        // before the window is closed. The worker advances this value on another thread, hence the
        // atomic load.
        ASSERT_TRUE(WaitUntil([&] { return view->codec().currentRow.load() > 1; }));

        answer = CloseAnswer::Cancel;
        QMdiSubWindow* child = view->documentWindow();
        EXPECT_FALSE(child->close());
        EXPECT_TRUE(view->EncodingRuns()) << "Cancel leaves the encoding running";
        // Asking alone writes nothing: the checkpoint appears only once the user agrees to close.
        EXPECT_FALSE(fs::exists(temporary.checkpointFolder() + "/scan.tmp"));

        answer = CloseAnswer::Close;
        EXPECT_TRUE(child->close());
        // The first question was cancelled and the second accepted, so index 1 is the one that led
        // to the close.
        ASSERT_EQ(asked.size(), 2u);
        EXPECT_EQ(asked[1].kind, CloseQuestion::Kind::RunningEncoding);
        EXPECT_TRUE(asked[1].informative.contains(QStringLiteral("scan.tmp")));
        // With the option off, the question says how to go on.
        EXPECT_EQ(asked[1].informative.contains(QStringLiteral("File > Open")), resume == 0);
        EXPECT_EQ(asked[1].informative.contains(QStringLiteral("next time Tessaran starts")), resume == 1);

        // The job is there for the next start, from a row past the first.
        platform::DiskFile file(temporary.checkpointFolder() + "/scan.tmp", platform::DiskFile::Mode::Read);
        ResumeState job;
        ASSERT_TRUE(ReadCheckpoint(job, file));
        EXPECT_GT(job.resumeRow, 1);
        EXPECT_EQ(job.width, 256);
        EXPECT_TRUE(fs::exists(temporary.checkpointFolder() + "/scan.bmp"));
        Settle();
        // Without this the second pass would find the scan.tmp of the first and fail its check
        // that Cancel writes no checkpoint.
        fs::remove_all(temporary.checkpointFolder());
    }
}

TEST_F(CloseTest, TheProgramClosesOnlyWhenEveryWindowAgrees) {
    platform::MemoryProfile profile;
    // A main window of its own, since this test closes the whole frame and the fixture's host has
    // to stay.
    MainWindow frame(profile);
    frame.resize(700, 500);
    frame.show();
    frame.settings().compressionMethod = Method::Fast;
    auto open = [&](const std::string& title) {
        OpenResult opened;
        opened.kind = OpenKind::Picture;
        opened.document = PictureDocument(fixtures::NaturalPicture(64, 64), title);
        // A static_cast of a null pointer stays null, so a window that did not open reaches the
        // caller as null and is caught by the ASSERTs below.
        auto* child = static_cast<DocumentWindow*>(OpenDocumentWindowWith(frame, std::move(opened), Answers()));
        return child ? static_cast<EncodingView*>(child->view()) : nullptr;
    };
    EncodingView* idle = open("idle.bmp");
    EncodingView* done = open("done.bmp");
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(done, nullptr);
    // Only this window gets a result that could be lost; the idle one closes without a question
    // and adds nothing to the counts.
    RunToTheEnd(done);
    answer = CloseAnswer::Cancel;
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(asked.size(), 1u);
    answer = CloseAnswer::Discard;
    EXPECT_TRUE(frame.close());
    Settle();
    // One question from the refused close and one from the accepted close, both about done.bmp.
    EXPECT_EQ(asked.size(), 2u);
    // The children may still be in the list after the frame has closed, so the test asks whether
    // they are hidden and not whether they are gone.
    for (QMdiSubWindow* child : frame.mdiArea()->subWindowList()) EXPECT_TRUE(child->isHidden());
}

// A running job, its checkpoint on disk, then the search's end: what the
// pair becomes once the result is saved, thrown away or left unsaved.
class FinishedJobTest : public CloseTest {
protected:
    // The checkpoint takes its name from the window title, so lena.bmp, the default of
    // OpenAnswered, gives lena.tmp and lena.bmp in the checkpoint folder.
    std::string Job() const { return temporary.checkpointFolder() + "/lena.tmp"; }
    std::string JobPicture() const { return temporary.checkpointFolder() + "/lena.bmp"; }
    // An encoding that has written its pair once and then run to its end.
    EncodingView* FinishWithAPair() {
        host.settings().compressionMethod = Method::Fast;
        EncodingView* view = OpenAnswered(256);
        if (!view) return nullptr;
        view->codec().threads = 1;
        view->codec().pauseStep = std::chrono::milliseconds(1);
        view->OnStartStop();
        // The timer's handler is called by hand to write the pair at once instead of waiting for
        // the interval. If the search ends before this, there may be no pair, so tests that need
        // it look for the file and skip when it is absent.
        view->OnTimer(EncodingView::kCheckpointTimer);
        EXPECT_TRUE(WaitUntil([&] { return !view->WorkerAlive() && !view->TimersActive(); }));
        Settle();
        EXPECT_EQ(view->codec().state.load(), Finished);
        return view;
    }
    EncodingView* Reopen(const std::string& path) {
        // Takes the path through OpenFile, so the content has to be recognised as a checkpoint;
        // anything else gives null, which the tests catch.
        OpenResult opened = OpenFile(path);
        if (opened.kind != OpenKind::Checkpoint) return nullptr;
        auto* child = static_cast<DocumentWindow*>(OpenDocumentWindowWith(host, std::move(opened), Answers()));
        return child ? static_cast<EncodingView*>(child->view()) : nullptr;
    }
};

TEST_F(FinishedJobTest, AFinishedUnsavedJobReopensAsItsResultNotANewSearch) {
    EncodingView* view = FinishWithAPair();
    ASSERT_NE(view, nullptr);
    if (!fs::exists(Job())) GTEST_SKIP() << "the encoding ended before its checkpoint";
    const std::int32_t error = view->resultError();
    // Both values are copies, because the view that owns the originals is deleted before the
    // reopened window is compared with them.
    const TransformArrays arrays = *view->document().compressedImage.arrays;
    {
        // The pair on disk now says the job has finished, with its figure.
        platform::DiskFile file(Job(), platform::DiskFile::Mode::Read);
        ResumeState job;
        ASSERT_TRUE(ReadCheckpoint(job, file));
        // The reads share one file position, so they must follow the order of the records: the
        // checkpoint, then its picture, then the finished mark with the error.
        ASSERT_TRUE(ReadPictureRecord(file));
        EXPECT_EQ(ReadFinishedRecord(file), error);
    }
    // The program ends without a save (the window is gone, the pair stays),
    // and starts again.
    answer = CloseAnswer::Cancel;
    // Destroying the window directly sends no close event, so no question is asked and the pair is
    // not removed. close() would have asked and, with Cancel, kept the window.
    view->OnDestroy();
    delete view->documentWindow();
    Settle();
    EncodingView* again = Reopen(Job());
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->WorkerAlive()) << "no new search";
    EXPECT_FALSE(again->TimersActive());
    // Save As is available because the stored result was loaded, and Start is enabled but not
    // checked because no search is running.
    EXPECT_TRUE(again->IsEnabled(ID_FILE_SAVE_AS));
    EXPECT_TRUE(again->IsEnabled(ID_START_STOP));
    EXPECT_FALSE(again->IsChecked(ID_START_STOP));
    EXPECT_EQ(again->statusText(0), QStringLiteral("  RMSE :   %1").arg(error));
    EXPECT_EQ(*again->document().compressedImage.arrays, arrays);

    // Saving it keeps the result and takes the pair away.
    again->SaveCompressedTo(Saved());
    EXPECT_TRUE(fs::exists(Saved()));
    // The pair is only a stand-by for the result, so it goes once the result is in a file of its
    // own.
    EXPECT_FALSE(fs::exists(Job()));
    EXPECT_FALSE(fs::exists(JobPicture()));
    platform::DiskFile saved(Saved(), platform::DiskFile::Mode::Read);
    CompressedImage set;
    ASSERT_TRUE(ReadCompressed(set, saved));
    // The view holds the error in 32 bits and the file in 16, so the value is narrowed before
    // comparing.
    EXPECT_EQ(set.meanSquaredError, static_cast<std::uint16_t>(error));
    EXPECT_EQ(*set.arrays, arrays);
    // answer is still Cancel, so this close can succeed only if no question is asked about the
    // saved result.
    EXPECT_TRUE(again->documentWindow()->close());
}

TEST_F(FinishedJobTest, TheResultSavedOrDiscardedTakesThePairAway) {
    for (CloseAnswer choice : {CloseAnswer::Save, CloseAnswer::Discard, CloseAnswer::Cancel}) {
        fs::remove(Saved());
        EncodingView* view = FinishWithAPair();
        ASSERT_NE(view, nullptr);
        if (!fs::exists(Job())) GTEST_SKIP() << "the encoding ended before its checkpoint";
        answer = choice;
        // A name is offered for each choice, so the file may exist only because Save was chosen,
        // not because the others lacked a name.
        saveAs = QString::fromStdString(Saved());
        const bool closed = view->documentWindow()->close();
        EXPECT_EQ(closed, choice != CloseAnswer::Cancel);
        EXPECT_EQ(fs::exists(Job()), choice == CloseAnswer::Cancel) << "the pair of a result not yet kept stays";
        EXPECT_EQ(fs::exists(Saved()), choice == CloseAnswer::Save);
        // After Cancel the window and its pair are still there. Discarding now lets the check
        // below hold for the three choices and gives the next pass a folder without an old pair.
        if (!closed) {
            answer = CloseAnswer::Discard;
            view->documentWindow()->close();
        }
        Settle();
        EXPECT_FALSE(fs::exists(Job()));
    }
}

TEST_F(FinishedJobTest, ASessionThatEndsKeepsTheFinishedPairForTheNextStart) {
    EncodingView* view = FinishWithAPair();
    ASSERT_NE(view, nullptr);
    if (!fs::exists(Job())) GTEST_SKIP() << "the encoding ended before its checkpoint";
    // Set only around this close: while it is true the window closes without asking and leaves the
    // pair on disk.
    host.sessionEnding = true;  // no user to ask: the unsaved result is let go
    EXPECT_TRUE(view->documentWindow()->close());
    // Cleared again so that the last close goes the usual way, with a question whose Discard
    // removes the pair.
    host.sessionEnding = false;
    Settle();
    EXPECT_TRUE(asked.empty());
    EXPECT_TRUE(fs::exists(Job()));
    EncodingView* again = Reopen(Job());
    ASSERT_NE(again, nullptr);
    EXPECT_FALSE(again->WorkerAlive()) << "the result, not a new search";
    EXPECT_TRUE(again->IsEnabled(ID_FILE_SAVE_AS));
    answer = CloseAnswer::Discard;
    EXPECT_TRUE(again->documentWindow()->close());
    EXPECT_FALSE(fs::exists(Job())) << "thrown away by the user, the pair goes";
}

TEST_F(FinishedJobTest, APairOfAnotherJobUnderTheSameNameIsLeftAlone) {
    // Another lena.bmp, of another picture, kept its job under the same name.
    fs::create_directories(temporary.checkpointFolder());
    // The stored job is 64 by 64 like the new picture, so neither name nor size tells the two
    // apart; the picture itself has to.
    fixtures::SaveCheckpointPair(temporary.checkpointFolder(), "lena", 64, 64);
    // The files' existence would not show whether they had been overwritten, so the time of the
    // last write is compared as well.
    const auto before = fs::last_write_time(Job());
    host.settings().compressionMethod = Method::Fast;
    EncodingView* view =
        Open<EncodingView>(OpenKind::Picture, PictureDocument(fixtures::NaturalPicture(64, 64, 2)), Answers());
    ASSERT_NE(view, nullptr);
    RunToTheEnd(view);
    view->SaveCompressedTo(Saved());
    EXPECT_TRUE(fs::exists(Job()));
    EXPECT_TRUE(fs::exists(JobPicture()));
    EXPECT_EQ(fs::last_write_time(Job()), before);
    // No answer is set, so it is Cancel: the close succeeds because the saved result raises no
    // question.
    EXPECT_TRUE(view->documentWindow()->close());
}

TEST_F(FinishedJobTest, AResumedJobStopsLikeAnyOther) {
    host.settings().compressionMethod = Method::Classical;
    EncodingView* view = OpenAnswered(256);
    ASSERT_NE(view, nullptr);
    view->codec().threads = 1;
    view->codec().pauseStep = std::chrono::milliseconds(1);
    view->OnStartStop();
    ASSERT_TRUE(WaitUntil([&] { return view->codec().currentRow.load() > 1; }));
    // Closing with this answer leaves the unfinished job on disk, which is the starting point for
    // the rest of the test.
    answer = CloseAnswer::Close;
    ASSERT_TRUE(view->documentWindow()->close());
    Settle();
    ASSERT_TRUE(fs::exists(Job()));

    EncodingView* resumed = Reopen(Job());
    ASSERT_NE(resumed, nullptr);
    resumed->codec().pauseStep = std::chrono::milliseconds(1);
    // Reopening an unfinished job has already started its search, as the checked command shows, so
    // OnStartStop is not called first.
    EXPECT_TRUE(resumed->IsEnabled(ID_START_STOP));
    EXPECT_TRUE(resumed->IsChecked(ID_START_STOP));
    // Stop asks; Cancel lets it run on.
    asked.clear();
    answer = CloseAnswer::Cancel;
    ASSERT_TRUE(resumed->Execute(ID_START_STOP));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].kind, CloseQuestion::Kind::StopEncoding);
    EXPECT_TRUE(asked[0].informative.contains(QStringLiteral("lena.tmp")));
    EXPECT_TRUE(resumed->EncodingRuns());
    // Stop and keep a checkpoint: the job is there, from where it was.
    const std::uint16_t row = resumed->codec().currentRow.load();
    answer = CloseAnswer::Close;
    resumed->Execute(ID_START_STOP);
    EXPECT_FALSE(resumed->running());
    // running() turns false at once while the worker thread may still be finishing, so the
    // checkpoint is read only after the thread has ended.
    ASSERT_TRUE(WaitUntil([&] { return !resumed->WorkerAlive(); }));
    {
        platform::DiskFile file(Job(), platform::DiskFile::Mode::Read);
        ResumeState job;
        ASSERT_TRUE(ReadCheckpoint(job, file));
        EXPECT_GE(job.resumeRow, row);
        // A checkpoint lacking either record counts as unfinished; the second read is tried only
        // if the first succeeds.
        EXPECT_FALSE(ReadPictureRecord(file) && ReadFinishedRecord(file)) << "not finished";
    }
    EXPECT_TRUE(resumed->IsEnabled(ID_START_STOP));
    // Start again, then Stop and discard: the pair goes.
    resumed->OnStartStop();
    EXPECT_TRUE(resumed->running());
    answer = CloseAnswer::Discard;
    resumed->Execute(ID_START_STOP);
    EXPECT_FALSE(resumed->running());
    EXPECT_FALSE(fs::exists(Job()));
    EXPECT_FALSE(fs::exists(JobPicture()));
    // The worker is waited for so that it does not outlive the stop and run on while the fixture
    // is taken down.
    ASSERT_TRUE(WaitUntil([&] { return !resumed->WorkerAlive(); }));
}

// Ended from outside (a logout sends SIGTERM, a closed terminal SIGHUP), the
// program closes as its window does, without a question nobody would
// answer: a running job is kept as its checkpoint.
TEST_F(CloseTest, ASignalToEndKeepsRunningJobsWithoutAQuestion) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
        // Profile and frame are made anew for each signal, because the first signal closes the
        // frame for good.
        platform::MemoryProfile profile;
        MainWindow frame(profile);
        frame.resize(700, 500);
        frame.show();
        frame.settings().compressionMethod = Method::Classical;
        OpenResult opened;
        opened.kind = OpenKind::Picture;
        opened.document = PictureDocument(fixtures::NaturalPicture(256, 256), "scan.bmp");
        answer = CloseAnswer::Cancel;  // what a question would get
        asked.clear();
        auto* child = static_cast<DocumentWindow*>(OpenDocumentWindowWith(frame, std::move(opened), Answers()));
        ASSERT_NE(child, nullptr);
        auto* view = static_cast<EncodingView*>(child->view());
        view->codec().threads = 1;
        view->codec().pauseStep = std::chrono::milliseconds(1);
        view->OnStartStop();
        ASSERT_TRUE(WaitUntil([&] { return view->codec().currentRow.load() > 1; }));

        // Has to exist before the signal is raised: the default action of SIGTERM and SIGHUP is to
        // end the process, which would take the whole test run with it.
        platform::EndSignals ends;
        bool ended = false;
        QObject::connect(&ends, &platform::EndSignals::endRequested, [&] { ended = frame.EndSession(); });
        ::raise(signal);
        // The request arrives through a Qt signal some time after raise, hence the wait. ended
        // becomes true only if EndSession returns true, so a refused close fails here.
        ASSERT_TRUE(WaitUntil([&] { return ended; }));
        EXPECT_TRUE(asked.empty());
        EXPECT_FALSE(frame.isVisible());
        platform::DiskFile file(temporary.checkpointFolder() + "/scan.tmp", platform::DiskFile::Mode::Read);
        ResumeState job;
        ASSERT_TRUE(ReadCheckpoint(job, file));
        EXPECT_GT(job.resumeRow, 1);
        EXPECT_TRUE(fs::exists(temporary.checkpointFolder() + "/scan.bmp"));
        Settle();
        // Leaves no scan.tmp behind, so the file found after the second signal can only come from
        // that pass.
        fs::remove_all(temporary.checkpointFolder());
    }
}

TEST(CloseQuestionTexts, NameTheWindowAndWhereTheJobIsKept) {
    const CloseQuestion unsaved = UnsavedResultQuestion(QStringLiteral("lena.bmp"));
    EXPECT_TRUE(unsaved.text.contains(QStringLiteral("lena.bmp")));
    // The text functions need no window. The path is split for the reader into file name and
    // folder, and with the resume flag false the text names the option that would resume the job.
    const CloseQuestion kept = RunningEncodingQuestion(QStringLiteral("lena.bmp"), 37, false,
                                                       QStringLiteral("/home/me/.cache/Tessaran/lena.tmp"));
    EXPECT_TRUE(kept.text.contains(QStringLiteral("37%")));
    EXPECT_TRUE(kept.informative.contains(QStringLiteral("lena.tmp in /home/me/.cache/Tessaran")));
    EXPECT_TRUE(kept.informative.contains(QStringLiteral("Resume calculations when started")));
    // With an empty path there is nowhere to keep the job, so the text gives the reason passed as
    // the last argument and says that the work is lost.
    const CloseQuestion lost =
        RunningEncodingQuestion(QStringLiteral("lena.bmp"), 5, true, QString(), QStringLiteral("no folder"));
    EXPECT_TRUE(lost.informative.contains(QStringLiteral("no folder")));
    EXPECT_TRUE(lost.informative.contains(QStringLiteral("lost")));
    const CloseQuestion stop =
        StopEncodingQuestion(QStringLiteral("lena.bmp"), 37, QStringLiteral("/home/me/.cache/Tessaran/lena.tmp"));
    EXPECT_TRUE(stop.text.contains(QStringLiteral("lena.bmp")));
    EXPECT_TRUE(stop.text.contains(QStringLiteral("37%")));
    EXPECT_TRUE(stop.informative.contains(QStringLiteral("lena.tmp in /home/me/.cache/Tessaran")));
    EXPECT_TRUE(stop.canKeep);
    // canKeep follows from the path: an empty one gives false, while the call above with a full
    // path gives true.
    const CloseQuestion nowhere =
        StopEncodingQuestion(QStringLiteral("lena.bmp"), 5, QString(), QStringLiteral("no folder"));
    EXPECT_TRUE(nowhere.informative.contains(QStringLiteral("no folder")));
    EXPECT_FALSE(nowhere.canKeep);
}

}  // namespace
