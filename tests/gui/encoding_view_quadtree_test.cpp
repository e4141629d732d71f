// The encoding window on a "Quadtree compression" job: run to its end and
// saved as a .tsq, its blocks in the inspector, its checkpoint (one file with
// the picture inside) resumed into the same file, the Stop question's keep
// and discard, and a finished job's checkpoint.

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "codec/EncoderThread.h"
#include "files/QuadtreeFile.h"
#include "job/QuadtreeEncodingJob.h"
#include "platform/File.h"
#include "resources/CommandIds.h"
#include "support/FixtureFiles.h"
#include "views/BlockOverlay.h"
#include "views/EncodingView.h"
#include "views_support.h"

using namespace views_test;
namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

bool Ended(EncodingView* view) { return !view->WorkerAlive() && !view->TimersActive(); }

// The same job run straight through on the core alone, as its set.
quadtree::QuadtreeImage Uninterrupted(const RasterImage& picture, const QuadtreeChoice& choice) {
    QuadtreeJob job = FreshQuadtreeJob(picture, choice);
    quadtree::Control control;
    EXPECT_EQ(quadtree::EncodeFast(control, job.Request(), job.tiles), 1);
    return QuadtreeJobResult(job, control.meanSquaredError.load());
}

quadtree::QuadtreeImage ReadTree(const std::string& path) {
    platform::DiskFile file(path, platform::DiskFile::Mode::Read);
    quadtree::QuadtreeImage set;
    EXPECT_EQ(ReadQuadtree(set, file).outcome, QuadtreeReadResult::Outcome::Read) << path;
    return set;
}

// The two sets alike but for the seconds they took.
void ExpectSameSet(quadtree::QuadtreeImage a, const quadtree::QuadtreeImage& b) {
    a.encodingSeconds = b.encodingSeconds;
    EXPECT_EQ(a, b);
}

}  // namespace

// (Named for its worker, so the sanitizer run's pattern takes it.)
class QuadtreeEncodingWorkerTest : public HostFixture {
protected:
    void SetUp() override {
        HostFixture::SetUp();
        host.settings().compressionMethod = Method::Quadtree;
        host.settings().quadtreeTolerance = 3.0;
    }
    // A picture whose search on one thread takes a good part of a second,
    // so a test can stop or pause it on the way.
    static RasterImage SlowPicture() { return fixtures::NaturalPicture(384, 384, 3); }
    // The longest wait for a whole search of it: minutes in a sanitizer's
    // build on a busy machine.
    static constexpr std::chrono::minutes kWholeSearch{5};

    EncodingView* StartSlow(const std::string& title = "lena.bmp", ViewOptions options = {}) {
        EncodingView* view = Open<EncodingView>(OpenKind::Picture, PictureDocument(SlowPicture(), title), options);
        if (!view) return nullptr;
        view->codec().threads = 1;
        view->codec().pauseStep = std::chrono::milliseconds(1);
        view->OnStartStop();
        return view;
    }
    std::string Checkpoint(const std::string& base = "lena") const {
        return temporary.checkpointFolder() + "/" + base + ".tmp";
    }
};

TEST_F(QuadtreeEncodingWorkerTest, RunsToItsEndShowsItsBlocksAndSavesATsq) {
    host.settings().contrastBits = 6;
    host.settings().quadtreeTolerance = 8.0;
    const RasterImage picture = fixtures::NaturalPicture(160, 128, 2);
    const std::string path = temporary.path() + "/out";
    ViewOptions options;
    options.chooseSaveFile = [&](QWidget*, const QString& filter) {
        EXPECT_EQ(filter, QStringLiteral("Tessaran Quadtree Images (*.tsq)"));
        return QString::fromStdString(path);
    };
    EncodingView* view = Open<EncodingView>(OpenKind::Picture, PictureDocument(picture), options);
    ASSERT_NE(view, nullptr);
    view->Execute(ID_VIEW_INSPECTOR);
    ASSERT_TRUE(view->Execute(ID_START_STOP));
    EXPECT_TRUE(view->IsChecked(ID_START_STOP));
    view->OnTimer(EncodingView::kStatusTimer);
    EXPECT_TRUE(host.panes[0].startsWith(QStringLiteral("  Encoded :   ")));
    EXPECT_TRUE(host.panes[2].startsWith(QStringLiteral("  Elapsed Time :   ")));
    ASSERT_TRUE(WaitUntil([&] { return Ended(view); }, kWholeSearch));
    Settle();

    EXPECT_EQ(view->codec().state.load(), Finished);
    const int mse = view->codec().meanSquaredError.load();
    EXPECT_EQ(host.panes[0], QStringLiteral("  RMSE :   %1").arg(mse));
    EXPECT_EQ(host.progress, 100);
    EXPECT_TRUE(view->IsEnabled(ID_FILE_SAVE_AS));
    EXPECT_FALSE(view->IsChecked(ID_START_STOP));

    const quadtree::QuadtreeImage expected = Uninterrupted(picture, QuadtreeChoice{6, 7, 8.0});
    ASSERT_GT(expected.leaves.size(), 20u);
    // The inspector outlines the job's own blocks, of every side, and says
    // what each one's map does.
    EXPECT_EQ(view->ShownQuadtree().leaves, expected.leaves);
    const workbench::BlockPlacement placement = workbench::BlockPlacement::ForQuadtree(expected, 1.0);
    EXPECT_EQ(placement.count(), expected.leaves.size());
    view->overlay()->Select(expected.leaves.size() - 1);
    const quadtree::Leaf& last = expected.leaves.back();
    EXPECT_TRUE(view->overlay()->inspectorText().contains(QStringLiteral("(%1 × %1)").arg(last.side)))
        << view->overlay()->inspectorText().toStdString();
    EXPECT_TRUE(view->overlay()->inspectorText().contains(QStringLiteral("Map error ")));

    // A job that wrote no checkpoint leaves none behind at its end.
    EXPECT_FALSE(fs::exists(Checkpoint()));
    ASSERT_TRUE(view->Execute(ID_FILE_SAVE_AS));
    EXPECT_TRUE(view->ResultSaved());
    const quadtree::QuadtreeImage saved = ReadTree(path);
    EXPECT_EQ(saved.meanSquaredError, mse);
    EXPECT_EQ(saved.contrastBits, 6);
    ExpectSameSet(saved, expected);
}

TEST_F(QuadtreeEncodingWorkerTest, ResumedFromItsCheckpointItEndsInTheSameFile) {
    EncodingView* view = StartSlow();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return view->codec().currentRow.load() >= 2 || Ended(view); }));
    view->OnTimer(EncodingView::kCheckpointTimer);
    ASSERT_FALSE(Ended(view)) << "the search ended before its checkpoint";
    EXPECT_EQ(view->codec().state.load(), Running);  // it goes on after the checkpoint
    // Closed while it runs: the checkpoint stays.
    view->documentWindow()->close();
    Settle();
    ASSERT_TRUE(host.mdiArea()->subWindowList().isEmpty());

    // The settings change before the next start; the job keeps its own.
    host.settings().quadtreeTolerance = 20.0;
    host.settings().contrastBits = 6;
    OpenResult opened = OpenFile(Checkpoint());
    ASSERT_EQ(opened.kind, OpenKind::QuadtreeCheckpoint);
    EXPECT_GE(opened.document->quadtreeJob->resumeRow, 2);
    EXPECT_EQ(opened.document->rasterImage.pixels, SlowPicture().pixels);
    const std::uint32_t seconds = opened.document->quadtreeJob->elapsedSeconds;
    EncodingView* resumed = dynamic_cast<EncodingView*>(
        static_cast<DocumentWindow*>(OpenDocumentWindowWith(host, std::move(opened), Unasked()))->view());
    ASSERT_NE(resumed, nullptr);
    EXPECT_EQ(resumed->baseSeconds(), seconds);
    EXPECT_TRUE(resumed->IsChecked(ID_START_STOP));
    ASSERT_TRUE(WaitUntil([&] { return Ended(resumed); }));
    Settle();
    ASSERT_EQ(resumed->codec().state.load(), Finished);
    const std::string out = temporary.path() + "/resumed.tsq";
    resumed->SaveCompressedTo(out);
    ExpectSameSet(ReadTree(out), Uninterrupted(SlowPicture(), QuadtreeChoice{5, 7, 3.0}));
    // The result is saved: its checkpoint goes.
    EXPECT_FALSE(fs::exists(Checkpoint()));
}

TEST_F(QuadtreeEncodingWorkerTest, StopAsksToKeepOrDiscardTheJob) {
    for (const CloseAnswer answer : {CloseAnswer::Close, CloseAnswer::Discard}) {
        SCOPED_TRACE(answer == CloseAnswer::Close ? "keep" : "discard");
        int asked = 0;
        ViewOptions options;
        options.askOnClose = [&](QWidget*, const CloseQuestion&) {
            ++asked;
            return answer;
        };
        EncodingView* view = StartSlow("lena.bmp", options);
        ASSERT_NE(view, nullptr);
        ASSERT_TRUE(WaitUntil([&] { return view->codec().currentRow.load() >= 1 || Ended(view); }));
        // A checkpoint of the job is on disk already.
        view->OnTimer(EncodingView::kCheckpointTimer);
        ASSERT_TRUE(fs::exists(Checkpoint()));
        view->OnStartStopCommand();
        ASSERT_TRUE(WaitUntil([&] { return Ended(view); }));
        Settle();
        EXPECT_EQ(asked, 1);
        EXPECT_NE(view->codec().state.load(), Finished);
        if (answer == CloseAnswer::Close) {
            // Kept as it was at the stop, ready to go on.
            OpenResult opened = OpenFile(Checkpoint());
            ASSERT_EQ(opened.kind, OpenKind::QuadtreeCheckpoint);
            EXPECT_FALSE(QuadtreeJobSearched(*opened.document->quadtreeJob));
        } else {
            EXPECT_FALSE(fs::exists(Checkpoint()));
        }
        view->documentWindow()->close();
        Settle();
    }
}

TEST_F(QuadtreeEncodingWorkerTest, AFinishedJobsCheckpointOpensAsItsResultAndGoesOnceSaved) {
    EncodingView* view = StartSlow();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return view->codec().currentRow.load() >= 1 || Ended(view); }));
    view->OnTimer(EncodingView::kCheckpointTimer);
    ASSERT_TRUE(WaitUntil([&] { return Ended(view); }, kWholeSearch));
    Settle();
    const int mse = view->codec().meanSquaredError.load();
    // The search has ended: the checkpoint holds the whole job now. A file
    // put beside it is not the job's and is left alone.
    fixtures::SaveBytes(temporary.checkpointFolder() + "/lena.bmp", {'m', 'i', 'n', 'e'});
    // The program ends before the result is saved: the job stays for the next start.
    host.sessionEnding = true;
    view->documentWindow()->close();
    Settle();
    host.sessionEnding = false;

    OpenResult opened = OpenFile(Checkpoint());
    ASSERT_EQ(opened.kind, OpenKind::QuadtreeCheckpoint);
    EXPECT_TRUE(QuadtreeJobSearched(*opened.document->quadtreeJob));
    EncodingView* reopened = dynamic_cast<EncodingView*>(
        static_cast<DocumentWindow*>(OpenDocumentWindowWith(host, std::move(opened), Unasked()))->view());
    ASSERT_NE(reopened, nullptr);
    // Its result at once, without a search.
    EXPECT_FALSE(reopened->WorkerAlive());
    EXPECT_TRUE(reopened->IsEnabled(ID_FILE_SAVE_AS));
    EXPECT_EQ(reopened->statusText(0), QStringLiteral("  RMSE :   %1").arg(mse));
    const std::string out = temporary.path() + "/finished.tsq";
    reopened->SaveCompressedTo(out);
    ExpectSameSet(ReadTree(out), Uninterrupted(SlowPicture(), QuadtreeChoice{5, 7, 3.0}));
    EXPECT_FALSE(fs::exists(Checkpoint()));
    EXPECT_TRUE(fs::exists(temporary.checkpointFolder() + "/lena.bmp"));
}

// A checkpoint name taken by a file that is not this job's (a fixed-grid
// job of another picture, say) is passed over for the next free one.
TEST_F(QuadtreeEncodingWorkerTest, ACheckpointNameTakenByAnotherFileIsPassedOver) {
    fs::create_directories(temporary.checkpointFolder());
    QuadtreeJob other = FreshQuadtreeJob(fixtures::NaturalPicture(384, 384, 9), QuadtreeChoice{});
    const std::vector<std::uint8_t> otherBytes = QuadtreeCheckpointBytes(other);
    fixtures::SaveBytes(Checkpoint(), otherBytes);
    EncodingView* view = StartSlow();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return view->codec().currentRow.load() >= 1 || Ended(view); }));
    view->OnTimer(EncodingView::kCheckpointTimer);
    EXPECT_EQ(FileBytes(Checkpoint()), otherBytes);
    OpenResult opened = OpenFile(Checkpoint("lena-2"));
    ASSERT_EQ(opened.kind, OpenKind::QuadtreeCheckpoint);
    EXPECT_EQ(opened.document->rasterImage.pixels, SlowPicture().pixels);
    view->OnStartStop();
    ASSERT_TRUE(WaitUntil([&] { return Ended(view); }));
}
