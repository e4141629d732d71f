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
#include "platform/File.h"
#include "platform/Profile.h"
#include "platform/qt/EndSignals.h"
#include "shell/MainWindow.h"
#include "views/CloseQuestions.h"
#include "views/DocumentWindow.h"
#include "views/EncodingView.h"
#include "views_support.h"

namespace {

namespace fs = std::filesystem;
using views_test::Settle;
using views_test::WaitUntil;

class CloseTest : public views_test::HostFixture {
protected:
    // Questions and a save dialog that answer as the test says.
    ViewOptions Answers() {
        ViewOptions options;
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
    EncodingView* OpenAnswered(int side, const std::string& title = "lena.bmp") {
        return Open<EncodingView>(OpenKind::Picture, PictureDocument(fixtures::NaturalPicture(side, side), title),
                                  Answers());
    }
    void RunToTheEnd(EncodingView* view) {
        view->OnStartStop();
        ASSERT_TRUE(WaitUntil([&] { return !view->WorkerAlive() && !view->TimersActive(); }));
        Settle();
        ASSERT_EQ(view->codec().state.load(), Finished);
    }
    std::string Saved() const { return temporary.path() + "/result.tsi"; }

    std::vector<CloseQuestion> asked;
    CloseAnswer answer = CloseAnswer::Cancel;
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
    const Case cases[] = {
        {CloseAnswer::Cancel, true, false, false, "Cancel keeps the window"},
        {CloseAnswer::Save, false, false, false, "Save, then Cancel in the save dialog, keeps the window"},
        {CloseAnswer::Save, true, true, true, "Save writes the result, then closes"},
        {CloseAnswer::Discard, true, true, false, "Discard closes without writing"},
    };
    host.settings().compressionMethod = Method::Fast;
    for (const Case& c : cases) {
        fs::remove(Saved());
        asked.clear();
        saveDialogs = 0;
        EncodingView* view = OpenAnswered(64);
        ASSERT_NE(view, nullptr);
        RunToTheEnd(view);
        answer = c.answer;
        saveAs = c.chooseName ? QString::fromStdString(Saved()) : QString();
        QMdiSubWindow* child = view->documentWindow();
        EXPECT_EQ(child->close(), c.closes) << c.why;
        ASSERT_EQ(asked.size(), 1u) << c.why;
        EXPECT_EQ(asked[0].kind, CloseQuestion::Kind::UnsavedResult);
        EXPECT_TRUE(asked[0].text.contains(QStringLiteral("lena.bmp"))) << c.why;
        EXPECT_EQ(saveDialogs, c.answer == CloseAnswer::Save ? 1 : 0) << c.why;
        EXPECT_EQ(fs::exists(Saved()), c.written) << c.why;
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
    saved->SaveCompressedTo(Saved());
    EXPECT_TRUE(saved->documentWindow()->close());
    EncodingView* idle = OpenAnswered(64);
    ASSERT_NE(idle, nullptr);
    EXPECT_TRUE(idle->documentWindow()->close());
    EXPECT_TRUE(asked.empty());
}

TEST_F(CloseTest, ClosingDuringAnEncodingKeepsTheJobAsACheckpoint) {
    host.settings().compressionMethod = Method::Classical;
    for (int resume : {1, 0}) {
        host.settings().resume = resume;
        asked.clear();
        EncodingView* view = OpenAnswered(256, "scan.bmp");
        ASSERT_NE(view, nullptr);
        view->codec().threads = 1;
        view->codec().pauseStep = std::chrono::milliseconds(1);
        view->OnStartStop();
        ASSERT_TRUE(WaitUntil([&] { return view->codec().currentRow.load() > 1; }));

        answer = CloseAnswer::Cancel;
        QMdiSubWindow* child = view->documentWindow();
        EXPECT_FALSE(child->close());
        EXPECT_TRUE(view->EncodingRuns()) << "Cancel leaves the encoding running";
        EXPECT_FALSE(fs::exists(temporary.checkpointFolder() + "/scan.tmp"));

        answer = CloseAnswer::Close;
        EXPECT_TRUE(child->close());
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
        fs::remove_all(temporary.checkpointFolder());
    }
}

TEST_F(CloseTest, TheProgramClosesOnlyWhenEveryWindowAgrees) {
    platform::MemoryProfile profile;
    MainWindow frame(profile);
    frame.resize(700, 500);
    frame.show();
    frame.settings().compressionMethod = Method::Fast;
    auto open = [&](const std::string& title) {
        OpenResult opened;
        opened.kind = OpenKind::Picture;
        opened.document = PictureDocument(fixtures::NaturalPicture(64, 64), title);
        auto* child = static_cast<DocumentWindow*>(OpenDocumentWindowWith(frame, std::move(opened), Answers()));
        return child ? static_cast<EncodingView*>(child->view()) : nullptr;
    };
    EncodingView* idle = open("idle.bmp");
    EncodingView* done = open("done.bmp");
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(done, nullptr);
    RunToTheEnd(done);
    answer = CloseAnswer::Cancel;
    EXPECT_FALSE(frame.close());
    EXPECT_TRUE(frame.isVisible());
    EXPECT_EQ(asked.size(), 1u);
    answer = CloseAnswer::Discard;
    EXPECT_TRUE(frame.close());
    Settle();
    EXPECT_EQ(asked.size(), 2u);
    for (QMdiSubWindow* child : frame.mdiArea()->subWindowList()) EXPECT_TRUE(child->isHidden());
}

// Ended from outside (a logout sends SIGTERM, a closed terminal SIGHUP), the
// program closes as its window does, without a question nobody would
// answer: a running job is kept as its checkpoint.
TEST_F(CloseTest, ASignalToEndKeepsRunningJobsWithoutAQuestion) {
    for (int signal : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signal);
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

        platform::EndSignals ends;
        bool ended = false;
        QObject::connect(&ends, &platform::EndSignals::endRequested, [&] { ended = frame.EndSession(); });
        ::raise(signal);
        ASSERT_TRUE(WaitUntil([&] { return ended; }));
        EXPECT_TRUE(asked.empty());
        EXPECT_FALSE(frame.isVisible());
        platform::DiskFile file(temporary.checkpointFolder() + "/scan.tmp", platform::DiskFile::Mode::Read);
        ResumeState job;
        ASSERT_TRUE(ReadCheckpoint(job, file));
        EXPECT_GT(job.resumeRow, 1);
        EXPECT_TRUE(fs::exists(temporary.checkpointFolder() + "/scan.bmp"));
        Settle();
        fs::remove_all(temporary.checkpointFolder());
    }
}

TEST(CloseQuestionTexts, NameTheWindowAndWhereTheJobIsKept) {
    const CloseQuestion unsaved = UnsavedResultQuestion(QStringLiteral("lena.bmp"));
    EXPECT_TRUE(unsaved.text.contains(QStringLiteral("lena.bmp")));
    const CloseQuestion kept = RunningEncodingQuestion(QStringLiteral("lena.bmp"), 37, false,
                                                       QStringLiteral("/home/me/.cache/Tessaran/lena.tmp"));
    EXPECT_TRUE(kept.text.contains(QStringLiteral("37%")));
    EXPECT_TRUE(kept.informative.contains(QStringLiteral("lena.tmp in /home/me/.cache/Tessaran")));
    EXPECT_TRUE(kept.informative.contains(QStringLiteral("Resume calculations when started")));
    const CloseQuestion lost =
        RunningEncodingQuestion(QStringLiteral("lena.bmp"), 5, true, QString(), QStringLiteral("no folder"));
    EXPECT_TRUE(lost.informative.contains(QStringLiteral("no folder")));
    EXPECT_TRUE(lost.informative.contains(QStringLiteral("lost")));
}

}  // namespace
