/*
 * Runs one encoding job in a window: Start / Stop begins or ends a worker, two timers show its
 * progress and write checkpoints, and closing asks before work is lost. While the worker lives,
 * the maps on show are copies taken from snapshots; afterwards they come from the document itself.
 * A worker's end arrives as a queued call to OnWorkerEnded, tagged with the number of its run.
 * Quadtree jobs take their own branch at most steps, told apart by document().quadtreeJob.
 * OnDestroy has to stop and join the worker before the view's members go.
 */
#include "views/EncodingView.h"

#include <QFile>
#include <algorithm>
#include <cmath>
#include <exception>
#include <memory>
#include <optional>
#include <set>

#include "codec/EncoderCommon.h"
#include "files/CheckpointPair.h"
#include "files/Document.h"
#include "job/CheckpointNames.h"
#include "job/EncodingJob.h"
#include "job/JobCheckpoint.h"
#include "job/JobFiles.h"
#include "job/QuadtreeEncodingJob.h"
#include "platform/Folders.h"
#include "platform/Message.h"
#include "platform/qt/LocalPath.h"
#include "resources/CommandIds.h"
#include "views/BlockOverlay.h"
#include "views/SaveNames.h"
#include "views/ViewHost.h"
#include "views/ViewTexts.h"
#include "workbench/BlockFacts.h"
#include "workbench/PictureError.h"

namespace {

constexpr int kStatusPeriodMs = 1000;

// The pairs the open windows keep their jobs under (the job files' paths).
std::set<std::string>& PairsInUse() {
    // One set for all encoding views: KeptPair adds the path it has chosen and ReleaseKeptPair
    // takes it out, so two windows do not write to the same checkpoint.
    static std::set<std::string> inUse;
    return inUse;
}

}  // namespace

EncodingView::EncodingView(ViewHost& host, std::unique_ptr<Document> document, ViewOptions options, QWidget* parent)
    : PictureView(host, std::move(document), std::move(options), parent) {
    connect(&m_statusTimer, &QTimer::timeout, this, [this] { OnTimer(kStatusTimer); });
    connect(&m_checkpointTimer, &QTimer::timeout, this, [this] { OnTimer(kCheckpointTimer); });
    m_codec.snapshot = &m_snapshot;
    MakeOverlay();
}

bool EncodingView::QuadtreeJobShown() const { return document().quadtreeJob.has_value(); }

// Built anew at each call, because the quadtree's leaves change as the search goes on, while the
// fixed grid follows from the picture's size.
workbench::BlockPlacement EncodingView::OverlayPlacement() const {
    if (QuadtreeJobShown()) return workbench::BlockPlacement::ForQuadtree(m_shownTree, 1.0);
    const RasterImage& picture = document().rasterImage;
    return workbench::BlockPlacement(picture.width, picture.height, 1.0);
}

// Hands the overlay callbacks rather than data, so each look goes through ShownArrays,
// ShownBestErrors or m_shownTree and sees what is current then. A block without a stored match
// answers with nothing.
void EncodingView::MakeOverlay() {
    BlockOverlay::Source source;
    source.placement = [this] { return OverlayPlacement(); };
    source.facts = [this](std::size_t k) -> std::optional<workbench::BlockFacts> {
        if (QuadtreeJobShown()) return workbench::DescribeLeaf(OverlayPlacement(), m_shownTree, k);
        const TransformArrays* arrays = ShownArrays();
        const std::vector<std::uint32_t>* best = ShownBestErrors();
        // A best error still at kInitialBestError means that no match has been stored for block k,
        // so there is no map to describe.
        if (!arrays || !best || k >= best->size() || (*best)[k] >= encoder::kInitialBestError) return std::nullopt;
        const RasterImage& picture = document().rasterImage;
        const CompressedImage& set = document().compressedImage;
        return workbench::DescribeBlock(workbench::BlockPlacement(picture.width, picture.height, 1.0), *arrays,
                                        set.scaleStep, set.offsetStep, k);
    };
    source.errors = [this](std::size_t k) -> QString {
        if (QuadtreeJobShown()) {
            if (k >= m_shownLeafErrors.size()) return {};
            const double side = m_shownTree.leaves[k].side;
            // The error is held per pixel, so the side squared gives the total back: 2.5 on a leaf
            // of side 8 shows as 160.
            return QStringLiteral("Map error %1 (%2 per pixel)")
                .arg(std::llround(m_shownLeafErrors[k] * side * side))
                .arg(m_shownLeafErrors[k], 0, 'f', 2);
        }
        const std::vector<std::uint32_t>* best = ShownBestErrors();
        if (!best || k >= best->size() || (*best)[k] >= encoder::kInitialBestError) return {};
        // A stored error is the sum over a block's 64 pixels, so 320 shows as 5.00 per pixel.
        return QStringLiteral("Stored error %1 (%2 per pixel)").arg((*best)[k]).arg((*best)[k] / 64.0, 0, 'f', 2);
    };
    source.blockErrors = [this] {
        std::vector<std::optional<double>> errors;
        if (QuadtreeJobShown()) {
            errors.assign(m_shownLeafErrors.begin(), m_shownLeafErrors.end());
            return errors;
        }
        if (const std::vector<std::uint32_t>* best = ShownBestErrors()) {
            errors.resize(best->size());
            for (std::size_t k = 0; k < best->size(); ++k)
                if ((*best)[k] < encoder::kInitialBestError) errors[k] = (*best)[k] / 64.0;
        }
        return errors;
    };
    source.errorMapTitle = QStringLiteral("Stored best error per pixel (mean of squares):");
    m_overlay = new BlockOverlay(*this, std::move(source));
}

// The encoder works on the document's arrays while the worker lives, so this then gives the copy
// taken from the snapshot, or null until the first copy has come. An empty m_shownBest is the mark
// for that. Once the worker has ended, the document's arrays are read directly.
const TransformArrays* EncodingView::ShownArrays() const {
    if (!m_searchBegun) return nullptr;
    if (m_worker.Alive()) return m_shownBest.empty() ? nullptr : &m_shownArrays;
    return document().resumeState.arrays.get();
}

const std::vector<std::uint32_t>* EncodingView::ShownBestErrors() const {
    if (!m_searchBegun) return nullptr;
    if (m_worker.Alive()) return m_shownBest.empty() ? nullptr : &m_shownBest;
    const std::vector<std::uint32_t>& best = document().resumeState.bestError;
    return best.empty() ? nullptr : &best;
}

// The tree around the leaves comes from the job's request, and the leaves are moved in.
// m_shownLeafErrors is rebuilt to the same length and order, so an index k means the same leaf in
// both.
void EncodingView::RebuildShownQuadtree(std::vector<quadtree::Leaf> leaves) {
    const QuadtreeJob& job = *document().quadtreeJob;
    m_shownTree = quadtree::Assemble(job.Request(), {});
    m_shownTree.leaves = std::move(leaves);
    // The map of each block applied to the picture itself: the error the
    // encoder found for it.
    m_shownLeafErrors.resize(m_shownTree.leaves.size());
    for (std::size_t k = 0; k < m_shownTree.leaves.size(); ++k) {
        const double side = m_shownTree.leaves[k].side;
        // A leaf of side 16 with a map error of 512 is held as 512 / 256 = 2, which lets leaves of
        // different sizes be compared.
        m_shownLeafErrors[k] = workbench::LeafMapError(job.picture.data(), m_shownTree, k) / (side * side);
    }
}

void EncodingView::RebuildShownQuadtreeFromJob() {
    if (!QuadtreeJobShown()) return;
    // The leaves the job's file holds: once the search is done, their maps
    // refitted by the encoding's last stage.
    RebuildShownQuadtree(QuadtreeJobResult(*document().quadtreeJob, 0).leaves);
}

// Works one look behind: it takes what the last request brought, then asks for the next. While the
// inspector and the error map are both off, no snapshot is asked for. The serial tells a new
// snapshot from one already shown.
void EncodingView::RefreshShownMaps() {
    if (!m_overlay || (!m_overlay->inspectorOn() && !m_overlay->errorMapOn())) return;
    if (QuadtreeJobShown()) {
        std::vector<quadtree::Leaf> leaves;
        if (m_worker.Alive()) {
            if (m_tileSnapshot.TakeIfNewer(m_tileSerial, leaves)) RebuildShownQuadtree(std::move(leaves));
            m_tileSnapshot.Request();
        }
        m_overlay->Invalidate();
        return;
    }
    if (m_worker.Alive()) {
        m_snapshot.TakeIfNewer(m_snapshotSerial, m_shownArrays, m_shownBest);
        m_snapshot.Request();  // for the next look
    }
    m_overlay->Invalidate();
}

bool EncodingView::IsEnabled(int commandId) const {
    switch (commandId) {
    case ID_VIEW_INSPECTOR:
    case ID_VIEW_ERROR_MAP: return true;
    case ID_VIEW_CONVERGENCE:
    case ID_VIEW_DIFFERENCE:
    case ID_VIEW_REFERENCE: return false;  // decoding windows only
    default: return PictureView::IsEnabled(commandId);
    }
}

bool EncodingView::IsChecked(int commandId) const {
    if (commandId == ID_VIEW_INSPECTOR) return m_overlay->inspectorOn();
    if (commandId == ID_VIEW_ERROR_MAP) return m_overlay->errorMapOn();
    return PictureView::IsChecked(commandId);
}

QWidget* EncodingView::PanelWidget(int commandId) const {
    if (commandId == ID_VIEW_INSPECTOR && m_overlay->inspectorOn()) return m_overlay->inspectorPanel();
    if (commandId == ID_VIEW_ERROR_MAP && m_overlay->errorMapOn()) return m_overlay->errorMapPanel();
    return nullptr;
}

void EncodingView::ToggleOverlay(int commandId) {
    if (commandId == ID_VIEW_INSPECTOR) m_overlay->SetInspector(!m_overlay->inspectorOn());
    if (commandId == ID_VIEW_ERROR_MAP) m_overlay->SetErrorMap(!m_overlay->errorMapOn());
    RefreshShownMaps();
    setFocus();
}

EncodingView::~EncodingView() {
    // Returns at once when closing has already called it; otherwise it stops and joins the worker
    // while the codec and snapshots it uses still exist.
    OnDestroy();
    // The overlay filters this view's events; it goes while the view is
    // still whole, not among the children a destroyed widget deletes.
    delete m_overlay;
    m_overlay = nullptr;
}

const RasterImage* EncodingView::DisplayedPicture() const { return &document().rasterImage; }

void EncodingView::OnInitialUpdate() {
    Document& doc = document();
    const RasterImage& picture = doc.rasterImage;
    if (firstUpdate()) {
        EnableCommand(ID_FILE_NEW, false);
        EnableCommand(ID_FILE_OPEN, true);
        EnableCommand(ID_FILE_SAVE_AS, false);
        EnableCommand(ID_START_STOP, true);
        EnableCommand(ID_NEXT_ITERATION, false);
        EnableCommand(ID_APP_ABOUT, true);

        // One entry per range block, shared by the transform set and the job.
        ShareJobArrays(doc);
        FirstUpdateDone();
    }
    SetScrollSizes(picture.width, picture.height);
}

bool EncodingView::Execute(int commandId) {
    switch (commandId) {
    case ID_START_STOP: OnStartStopCommand(); return true;
    case ID_FILE_SAVE_AS: OnFileSaveAs(); return true;
    case ID_VIEW_INSPECTOR:
    case ID_VIEW_ERROR_MAP: ToggleOverlay(commandId); return true;
    default: return false;
    }
}

// Switches without asking; the question is put by OnStartStopCommand. A start makes a fresh job in
// the document, so going on from a checkpoint is left to ResumeEncoding. A stop only requests the
// worker's end and does not wait for it.
void EncodingView::OnStartStop() {
    if (!IsEnabled(ID_START_STOP) || m_destroyed) return;
    Document& doc = document();
    if (!running()) {
        // A stopped worker that has not yet noticed its stop ends within one
        // row of its search; a second one must never run beside it.
        if (m_worker.Alive()) m_worker.Join();
        SetRunning(true);
        EnableCommand(ID_FILE_SAVE_AS, false);
        m_resultSaved = false;
        const AppSettings& settings = host().settings();
        const bool tree = settings.compressionMethod == Method::Quadtree;
        // A job of the other kind keeps its checkpoint under other names.
        if (tree != QuadtreeJobShown()) ReleaseKeptPair();
        if (tree) {
            StartFreshQuadtreeJob(
                doc, QuadtreeChoice{settings.contrastBits, settings.brightnessBits, settings.quadtreeTolerance});
        } else {
            doc.quadtreeJob.reset();
            StartFreshJob(doc, JobChoice{settings.compressionMethod, settings.contrastBits, settings.brightnessBits});
        }
        m_baseSeconds = 0;
        // The timers start before the worker, because StartWorker stops them again when the job
        // cannot run.
        m_statusTimer.start(kStatusPeriodMs);
        m_checkpointTimer.start(options().checkpointPeriod);
        StartWorker();
    } else {
        SetRunning(false);
        m_worker.RequestStop();
        StopTimers();
        host().SetProgress(0);
        host().SetStatusText(0, QString());
        host().SetStatusText(2, QString());
        m_status0.clear();
        m_status2.clear();
        m_progress = 0;
    }
    host().UpdateCommandStates();
}

void EncodingView::OnStartStopCommand() {
    if (!IsEnabled(ID_START_STOP) || m_destroyed) return;
    if (!running() || !EncodingRuns()) {
        OnStartStop();
        return;
    }
    std::string reason;
    const std::optional<CheckpointPair> pair = JobPair(&reason);
    const CloseAnswer answer = AskOnClose(StopEncodingQuestion(
        QString::fromStdString(document().title), std::clamp<int>(m_codec.progress.load(), 0, 100),
        pair ? QString::fromStdString(pair->statePath) : QString(), QString::fromStdString(reason)));
    if (answer == CloseAnswer::Cancel) return;
    // The encoder may have finished while the question was up: its result
    // stands, whatever the answer.
    if (!EncodingRuns()) return;
    // Close and Save both keep the work. The checkpoint has to be written before the stop, as
    // WriteCheckpointNow gives up once the state is no longer Running. Without a folder, pair is
    // empty and the job stops with nothing written.
    const bool keep = answer == CloseAnswer::Close || answer == CloseAnswer::Save;
    if (keep && pair && !WriteCheckpointNow()) return;  // the reason is shown; it runs on
    OnStartStop();
    if (!keep) RemovePair();
}

// Looks the folder up at each call, so KeptPair can choose new names if it has changed. The call
// also claims the names for this window.
std::optional<CheckpointPair> EncodingView::JobPair(std::string* reason) {
    const std::optional<std::string> folder = platform::CheckpointFolder(reason);
    if (!folder) return std::nullopt;
    return KeptPair(*folder);
}

// Writes the finished result into the job's own pair, so that a later start can show it without
// searching again. A failure is only reported: the result stays in the document and can still be
// saved.
void EncodingView::KeepFinishedPair() {
    const std::optional<CheckpointPair> pair = JobPair();
    if (!pair) return;
    if (QuadtreeJobShown()) {
        ReportFailure([&] {
            KeepFinishedQuadtreeJob(*document().quadtreeJob, pair->statePath,
                                    static_cast<std::uint32_t>(ElapsedSeconds()), *m_writeCalls);
        });
        return;
    }
    ReportFailure([&] {
        KeepFinishedJob(document(), *pair, m_resultError, static_cast<std::uint32_t>(ElapsedSeconds()), m_pictureFile,
                        *m_writeCalls);
    });
}

// The files go, but m_keptPair still holds the name until ReleaseKeptPair.
void EncodingView::RemovePair() {
    const std::optional<CheckpointPair> pair = JobPair();
    if (!pair) return;
    if (QuadtreeJobShown())
        ReportFailure([&] { RemoveQuadtreeJobCheckpoint(*document().quadtreeJob, pair->statePath, *m_writeCalls); });
    else
        ReportFailure([&] { RemoveJobCheckpoint(*pair, document(), m_pictureFile, *m_writeCalls); });
}

// Puts a resumed job in the state that a worker's successful end would leave, without starting
// one. m_searchBegun has to be set, because ShownArrays and ShownBestErrors give nothing without
// it. The seconds recorded are those of the earlier runs alone.
void EncodingView::ShowFinishedJob(std::int32_t meanSquaredError) {
    m_resultError = meanSquaredError;
    m_searchBegun = true;
    RecordSeconds(m_baseSeconds);
    RebuildShownQuadtreeFromJob();
    m_progress = 100;
    m_status0 = RmseText(meanSquaredError);
    m_status2 = ElapsedTimeText(m_baseSeconds);
    ShowStatus();
    SetRunning(false);
    EnableCommand(ID_FILE_SAVE_AS, true);
    m_overlay->Invalidate();
    host().UpdateCommandStates();
}

// Goes on with the job the document brought. The seconds of its earlier runs become m_baseSeconds,
// on which ElapsedSeconds builds. A job whose search had already ended goes through
// ShowFinishedJob and starts neither timers nor worker; otherwise the steps are those of a start,
// but without a fresh job.
void EncodingView::ResumeEncoding() {
    if (m_destroyed) return;
    if (firstUpdate()) OnInitialUpdate();
    Document& doc = document();
    m_resumed = true;
    if (doc.quadtreeJob) {
        m_baseSeconds = doc.quadtreeJob->elapsedSeconds;
        // A job whose search had ended has only its final measurement left.
        if (QuadtreeJobSearched(*doc.quadtreeJob) && QuadtreeJobCanRun(*doc.quadtreeJob)) {
            const QuadtreeJob& job = *doc.quadtreeJob;
            ShowFinishedJob(quadtree::MeasureError(QuadtreeJobResult(job, 0), job.picture.data()));
            return;
        }
    } else {
        m_baseSeconds = doc.resumeState.elapsedSeconds;
        ContinueJob(doc);
        if (doc.resumeState.finishedError) {
            ShowFinishedJob(*doc.resumeState.finishedError);
            return;
        }
    }
    // Stopped with Start / Stop like a job started here.
    EnableCommand(ID_START_STOP, true);
    // A job that cannot run is marked as not running here, and StartWorker then stops the timers
    // again.
    SetRunning(doc.quadtreeJob ? QuadtreeJobCanRun(*doc.quadtreeJob) : JobCanRun(doc));
    EnableCommand(ID_FILE_SAVE_AS, false);
    m_statusTimer.start(kStatusPeriodMs);
    m_checkpointTimer.start(options().checkpointPeriod);
    StartWorker();
    host().UpdateCommandStates();
}

void EncodingView::StartWorker() {
    Document& doc = document();
    if (doc.quadtreeJob) {
        StartQuadtreeWorker();
        return;
    }
    if (!JobCanRun(doc)) {
        // No encoder for this job: it ends at once, with nothing to show.
        StopTimers();
        return;
    }
    const EncodingTask task = JobTask(doc, host().settings().range);
    // What an earlier run found is no longer what the encoder holds.
    m_snapshot.Clear();
    // An empty m_shownBest hides m_shownArrays as well, so the old arrays need no clearing.
    m_shownBest.clear();
    m_searchBegun = true;
    if (m_overlay->inspectorOn() || m_overlay->errorMapOn()) m_snapshot.Request();
    // Each start takes a new number and its callback carries it, so the late end of run 1 is
    // dropped by OnWorkerEnded once m_run is 2.
    const unsigned run = ++m_run;
    // The result travels by value in a queued call: the worker never waits
    // for this thread, which may itself be waiting for the worker to end.
    m_worker.Start(task, [this, run](int result) {
        const std::int32_t meanSquaredError = m_codec.meanSquaredError.load();
        QMetaObject::invokeMethod(
            this, [this, run, result, meanSquaredError] { OnWorkerEnded(run, result, meanSquaredError); },
            Qt::QueuedConnection);
    });
}

// Two gates stand before the search: the picture must be large enough, and CheckSearchMemory must
// not throw. If either fails, the reason is shown and the window returns to its stopped state with
// no worker started.
void EncodingView::StartQuadtreeWorker() {
    QuadtreeJob& job = *document().quadtreeJob;
    bool fits = QuadtreeJobCanRun(job);
    if (!fits)
        platform::ShowMessage("Quadtree compression needs a picture of at least 64 x 64 pixels.",
                              platform::MessageIcon::Exclamation);
    quadtree::Request request = job.Request();
    request.snapshot = &m_tileSnapshot;
    // The search's domain pools are asked of the memory budget first.
    if (fits) {
        // An exception from the check skips the line that sets fits again, so false afterwards
        // means refused.
        fits = false;
        ReportFailure([&] {
            quadtree::CheckSearchMemory(request);
            fits = true;
        });
    }
    if (!fits) {
        // Nothing runs: the window is as after a stop.
        StopTimers();
        SetRunning(false);
        return;
    }
    m_tileSnapshot.Clear();
    m_shownTree = {};
    m_shownLeafErrors.clear();
    m_searchBegun = true;
    if (m_overlay->inspectorOn() || m_overlay->errorMapOn()) m_tileSnapshot.Request();
    m_outOfMemory = false;
    const unsigned run = ++m_run;
    // The request is copied into the lambda, but the tiles are held by reference, so the
    // document's job must stay in place until the worker ends. OnStartStop joins a living worker
    // before it replaces the job.
    m_worker.Start(
        [this, request, &tiles = job.tiles] {
            // A failed allocation becomes a false result and a flag, because the message has to
            // come from OnWorkerEnded on the window's thread and not from the worker.
            try {
                return quadtree::EncodeFast(m_codec, request, tiles) == 1;
            } catch (const std::bad_alloc&) {
                // An allocation the budget let through failed all the same.
                m_outOfMemory = true;
                return false;
            }
        },
        [this, run](bool result) {
            const std::int32_t meanSquaredError = m_codec.meanSquaredError.load();
            QMetaObject::invokeMethod(
                this, [this, run, result, meanSquaredError] { OnWorkerEnded(run, result, meanSquaredError); },
                Qt::QueuedConnection);
        });
}

void EncodingView::RecordSeconds(long long seconds) {
    Document& doc = document();
    if (doc.quadtreeJob)
        doc.quadtreeJob->elapsedSeconds = static_cast<std::uint32_t>(seconds);
    else
        RecordJobSeconds(doc, seconds);
}

void EncodingView::StopTimers() {
    m_statusTimer.stop();
    m_checkpointTimer.stop();
}

// Handles each end of the current run, whether finished, stopped or failed. Only a finished run
// unlocks Save and writes its pair. After a stop by the user, OnStartStop has already reset the
// status and the running mark, so little more than the maps is left to bring up to date.
void EncodingView::OnWorkerEnded(unsigned run, int result, std::int32_t meanSquaredError) {
    // The end of a worker that a later Start has replaced says nothing now.
    if (run != m_run || m_destroyed) return;
    StopTimers();
    const bool finished = result == 1;
    if (m_outOfMemory.exchange(false)) {
        SetRunning(false);
        platform::ShowMessage("Out of memory.", platform::MessageIcon::Stop);
    }
    if (finished) {
        // The last tick may be up to a second old: the bar, the time and the
        // saved seconds show the end.
        ReadEncoderStatus();
        m_resultError = meanSquaredError;
        m_status0 = RmseText(meanSquaredError);
        ShowStatus();
        SetRunning(false);
        EnableCommand(ID_FILE_SAVE_AS, true);
        KeepFinishedPair();
    }
    // The worker has ended: the document's own maps are shown again.
    RebuildShownQuadtreeFromJob();
    m_overlay->Invalidate();
    host().UpdateCommandStates();
    emit encodingEnded(finished);
}

long long EncodingView::ElapsedSeconds() const { return JobSeconds(m_codec, m_baseSeconds); }

void EncodingView::OnTimer(int id) {
    if (id == kStatusTimer) OnStatusTick();
    if (id == kCheckpointTimer) OnCheckpointTick();
}

void EncodingView::OnStatusTick() {
    ReadEncoderStatus();
    ShowStatus();
    RefreshShownMaps();
}

void EncodingView::ReadEncoderStatus() {
    m_progress = std::clamp<int>(m_codec.progress.load(), 0, 100);
    const long long seconds = ElapsedSeconds();
    // Recorded in the document at each look and not just shown, so the job carries its time when
    // it is saved.
    RecordSeconds(seconds);
    m_status0 = EncodedText(m_progress);
    m_status2 = ElapsedTimeText(seconds);
}

void EncodingView::ShowStatus() {
    // The status bar is shared by the windows. A view that is not active keeps its texts in its
    // members, and OnSetFocus shows them later.
    if (!IsActiveView()) return;
    host().SetProgress(m_progress);
    host().SetStatusText(0, m_status0);
    host().SetStatusText(2, m_status2);
}

void EncodingView::OnCheckpointTick() { WriteCheckpointNow(); }

bool EncodingView::WriteCheckpointNow() {
    Document& doc = document();
    // Read before the pause: the encoder may move on in the meantime, so the arrays written can be
    // further on than this row says.
    const std::uint16_t row = m_codec.currentRow.load();
    if (!doc.quadtreeJob) doc.resumeState.resumeRow = row;
    std::string reason;
    const std::optional<std::string> folder = platform::CheckpointFolder(&reason);
    if (!folder) {
        platform::ShowMessage("No checkpoint can be written: " + reason, platform::MessageIcon::Exclamation);
        return false;
    }
    const CheckpointPair pair = KeptPair(*folder);
    // Comes after KeptPair, so a call in another state writes nothing but may still claim a name.
    if (m_codec.state.load() != Running) return false;
    // The arrays and best errors are read only while the encoder is paused,
    // so the two files agree; the encoder goes on whatever the writing does.
    std::exception_ptr failure;
    m_worker.WhilePaused([&] {
        try {
            const auto seconds = static_cast<std::uint32_t>(ElapsedSeconds());
            if (doc.quadtreeJob)
                WriteQuadtreeJobCheckpoint(*doc.quadtreeJob, pair.statePath, row, seconds, *m_writeCalls);
            else
                WriteJobCheckpoint(doc, pair, row, seconds, m_pictureFile, *m_writeCalls, m_claim);
        } catch (...) {
            // Kept here and rethrown after the pause, so the encoder does not stand still while
            // the message is up.
            failure = std::current_exception();
        }
    });
    if (failure) {
        ReportFailure([&] { std::rethrow_exception(failure); });
        return false;
    }
    return true;
}

// A living worker is not enough: one that has been told to stop or has finished its search lives
// on for a moment, and there is nothing left to checkpoint. A paused encoder still counts as
// running.
bool EncodingView::EncodingRuns() const {
    if (!m_worker.Alive()) return false;
    const int state = m_codec.state.load();
    return state != StopRequested && state != Finished;
}

std::optional<int> EncodingView::RunningPercent() const {
    if (!EncodingRuns()) return std::nullopt;
    return m_progress;
}

// True lets the window close. A running job asks first and may write a checkpoint, a finished but
// unsaved result asks whether to save it, and otherwise the window closes at once. A cancelled
// question, a cancelled save dialog or a failed write gives false, and the window stays.
bool EncodingView::OnQueryClose() {
    if (m_destroyed) return true;
    const QString title = QString::fromStdString(document().title);
    if (EncodingRuns()) {
        std::string reason;
        const std::optional<std::string> folder = platform::CheckpointFolder(&reason);
        const QString kept = folder ? QString::fromStdString(KeptPair(*folder).statePath) : QString();
        const CloseQuestion question =
            RunningEncodingQuestion(title, std::clamp<int>(m_codec.progress.load(), 0, 100),
                                    host().settings().resume == 1, kept, QString::fromStdString(reason));
        const CloseAnswer answer = AskOnClose(question);
        // Discard (which only an answerer in code gives) lets the work go.
        if (answer == CloseAnswer::Discard) return true;
        if (answer != CloseAnswer::Close) return false;
        // Without a safe folder the user has agreed to lose the work.
        if (!folder) return true;
        // The worker may have finished while the question was up.
        if (!EncodingRuns()) return OnQueryClose();
        return WriteCheckpointNow();
    }
    if (IsEnabled(ID_FILE_SAVE_AS) && !m_resultSaved) {
        const CloseAnswer answer = AskOnClose(UnsavedResultQuestion(title));
        if (answer == CloseAnswer::Discard) {
            // Thrown away by the user, its pair goes; let go because the
            // session ends, the pair keeps the result for the next start.
            if (!host().SessionEnding()) RemovePair();
            return true;
        }
        if (answer != CloseAnswer::Save) return false;
        // Stays false when the save dialog is cancelled or the writing throws, and the window is
        // then kept open.
        bool saved = false;
        ReportFailure([&] { saved = OnFileSaveAs(); });
        return saved;
    }
    return true;
}

// Writes to the status bar without the test in ShowStatus, since it is called as this view becomes
// the active one.
void EncodingView::OnSetFocus() {
    host().SetStatusText(0, m_status0);
    host().SetStatusText(2, m_status2);
    host().SetProgress(m_progress);
    RedrawNow();
}

// Takes effect once, from the window's close or from the destructor, whichever comes first.
// m_destroyed is set before the join, so an end of the worker that is still queued is dropped by
// OnWorkerEnded and no command can start another run.
void EncodingView::OnDestroy() {
    if (m_destroyed) return;
    m_destroyed = true;
    StopTimers();
    m_worker.RequestStop();
    m_worker.Join();
    ReleaseKeptPair();
}

// Gives the checkpoint names of this window, chosen at the first call and kept while the folder
// stays the same. The test passes over names that another window holds and files that do not
// belong to this job, so as not to overwrite them. The reference holds until ReleaseKeptPair.
const CheckpointPair& EncodingView::KeptPair(const std::string& folder) {
    // The slash keeps a folder from matching a longer name: with folder a/b, a/b/x matches but
    // a/bc/x does not.
    if (m_keptPair && m_keptPair->statePath.rfind(folder + "/", 0) == 0) return *m_keptPair;
    ReleaseKeptPair();
    Document& doc = document();
    if (m_pictureFile.empty()) m_pictureFile = PictureFileBytes(doc.rasterImage);
    m_keptPair = ChooseCheckpointPaths(folder, doc.title, [&](const CheckpointPair& pair) {
        if (PairsInUse().count(pair.statePath)) return false;
        // A quadtree job is one file, its picture inside.
        if (doc.quadtreeJob) return !QuadtreeCheckpointNotOwn(pair.statePath, *doc.quadtreeJob);
        // The pair this job was opened from is its own, as it is now.
        JobFiles files;
        files.checkpoint = pair.statePath;
        files.resumedFrom = doc.path;
        // Kept in a member because WriteJobCheckpoint is given it with each later write.
        m_claim = ClaimedPair(files);
        return !PairNotOwn(pair.statePath, pair.picturePath, doc.resumeState, m_pictureFile, m_claim);
    });
    PairsInUse().insert(m_keptPair->statePath);
    return *m_keptPair;
}

void EncodingView::ReleaseKeptPair() {
    if (m_keptPair) PairsInUse().erase(m_keptPair->statePath);
    m_keptPair.reset();
}

// False means that the command is disabled or the dialog was cancelled. A failed write leaves as
// an exception instead, which OnQueryClose passes through ReportFailure.
bool EncodingView::OnFileSaveAs() {
    if (!IsEnabled(ID_FILE_SAVE_AS)) return false;
    const std::optional<std::string> folder = platform::CheckpointFolder();
    const bool tree = QuadtreeJobShown();
    const QString name = AskSaveFileName(
        tree ? QStringLiteral("Tessaran Quadtree Images (*.tsq)") : QStringLiteral("Tessaran Images (*.tsi)"),
        SuggestedSaveName(document().path, document().title, tree ? QStringLiteral("tsq") : QStringLiteral("tsi"),
                          folder.value_or("")));
    if (name.isEmpty()) return false;
    SaveCompressedTo(platform::qt::PathFromQString(name));
    return true;
}

void EncodingView::SaveCompressedTo(const std::string& path) {
    if (QuadtreeJobShown())
        SaveQuadtreeJobResult(*document().quadtreeJob, path, m_resultError, *m_writeCalls);
    else
        SaveJobResult(document(), path, m_resultError, *m_writeCalls);
    // Set only after the write: if that throws, the result still counts as unsaved, closing asks
    // about it, and the checkpoint stays on disk.
    m_resultSaved = true;
    // The result is safe: its checkpoint would only start the search again.
    RemovePair();
}
