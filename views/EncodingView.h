#pragma once
// The view of a window on a source picture: shows it, runs one encoder on it
// in a worker thread (Start / Stop), reports progress once a second, writes a
// checkpoint pair every ten minutes, and saves the finished transform set.
// A job of the adaptive partition ("Quadtree compression") goes the same
// way with its own job, checkpoint (one file, its picture inside) and file
// (.tsq); the document's quadtreeJob is set while the window's job is one.
//
// The worker reaches the window only through a queued call at its end, which
// carries the result by value; nothing on the user-interface thread waits
// for the worker except closing, and the worker never waits for the window.

#include <QTimer>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/EncoderControl.h"
#include "codec/EncoderThread.h"
#include "codec/SearchSnapshot.h"
#include "codec/quadtree/QuadtreeImage.h"
#include "codec/quadtree/TileSnapshot.h"
#include "files/CheckpointPair.h"
#include "job/CheckpointNames.h"
#include "platform/SafeFile.h"
#include "views/PictureView.h"
#include "workbench/BlockPlacement.h"

class BlockOverlay;

class EncodingView : public PictureView {
    Q_OBJECT
public:
    enum TimerId { kStatusTimer = 0, kCheckpointTimer = 1 };

    EncodingView(ViewHost& host, std::unique_ptr<Document> document, ViewOptions options = {},
                 QWidget* parent = nullptr);
    ~EncodingView() override;

    void OnInitialUpdate() override;
    void OnSetFocus() override;
    // A finished result not yet saved asks Save / Discard / Cancel; a running
    // encoding asks Close / Cancel and, on Close, keeps its job as a
    // checkpoint before the window goes.
    bool OnQueryClose() override;
    void OnDestroy() override;
    bool Execute(int commandId) override;
    bool IsEnabled(int commandId) const override;
    bool IsChecked(int commandId) const override;
    QWidget* PanelWidget(int commandId) const override;

    // Starts a fresh encoding, or stops the running one, without asking.
    void OnStartStop();
    // The command: Start as above; Stop asks first whether to keep the work
    // so far as a checkpoint, throw it away, or let the encoding run on.
    void OnStartStopCommand();
    // Carries on the job of a checkpoint the document holds, which Start /
    // Stop stops like any other; a job that had finished shows its result
    // at once, ready to be saved, without a new search.
    void ResumeEncoding();
    void OnTimer(int id);
    // The save dialog, then the transform set under the chosen name; true
    // when it was written (a failure is shown).
    bool OnFileSaveAs();
    // Writes the transform set to path (through a temporary file, so a
    // failure leaves any file there as it was): a .tsi, or for a quadtree
    // job a .tsq. Device errors throw.
    void SaveCompressedTo(const std::string& path);
    // True while the window's job is an adaptive-partition one.
    bool QuadtreeJobShown() const;

    // The encoder's own words, for the status and for tests.
    EncoderControl& codec() { return m_codec; }
    // True while a worker of this view has not ended.
    bool WorkerAlive() const { return m_worker.Alive(); }
    bool TimersActive() const { return m_statusTimer.isActive() || m_checkpointTimer.isActive(); }
    // Elapsed seconds as the status shows them: the encoding threads' user
    // CPU time plus the seconds of earlier runs.
    long long ElapsedSeconds() const;

    // True while an encoding runs that has not been asked to stop.
    bool EncodingRuns() const;
    std::optional<int> RunningPercent() const override;
    // True when the finished transform set has been written since it finished.
    bool ResultSaved() const { return m_resultSaved; }
    // The error figure of the finished job (its encoder's, or its checkpoint's).
    std::int32_t resultError() const { return m_resultError; }

    // The system calls its files are written with; tests put faults in.
    void SetWriteCalls(platform::WriteCalls& calls) { m_writeCalls = &calls; }

    // The seconds of earlier runs that the elapsed time counts on from: 0
    // after Start, the checkpoint's after a resume.
    long long baseSeconds() const { return m_baseSeconds; }
    void SetBaseSeconds(long long seconds) { m_baseSeconds = seconds; }
    // The texts of status panes 0 and 2 and the progress this view shows
    // while it is the active window.
    const QString& statusText(int pane) const { return pane == 0 ? m_status0 : m_status2; }
    int progress() const { return m_progress; }

    // The maps the inspector and the error map show: while the encoder runs
    // its latest copy (null before the first), else the document's own.
    const TransformArrays* ShownArrays() const;
    const std::vector<std::uint32_t>* ShownBestErrors() const;
    // Takes the encoder's newest copy of its maps now, if it has made one.
    void RefreshShownMaps();
    // A quadtree job's blocks the inspector and the error map show: while
    // the encoder runs, its latest copy of the tiles done, else the job's.
    const quadtree::QuadtreeImage& ShownQuadtree() const { return m_shownTree; }
    // The inspector and the error map over the picture.
    BlockOverlay* overlay() const { return m_overlay; }

signals:
    // The worker has ended and its end has been handled (finished or not).
    void encodingEnded(bool finished);

protected:
    const RasterImage* DisplayedPicture() const override;

private:
    void StartWorker();
    void StartQuadtreeWorker();
    // The job's seconds into the transform set (or the quadtree job) as it saves them.
    void RecordSeconds(long long seconds);
    // The quadtree job's blocks as they are to be shown, and their errors.
    void RebuildShownQuadtree(std::vector<quadtree::Leaf> leaves);
    void RebuildShownQuadtreeFromJob();
    void StopTimers();
    void OnWorkerEnded(unsigned run, int result, std::int32_t meanSquaredError);
    void OnStatusTick();
    void OnCheckpointTick();
    // Writes the job's checkpoint pair while the encoder is paused; false,
    // with the reason shown, when it could not be written.
    bool WriteCheckpointNow();
    // The job's pair in the checkpoint folder; none when there is no safe
    // folder (reason says why).
    std::optional<CheckpointPair> JobPair(std::string* reason = nullptr);
    // The search has ended: a pair of the job on disk becomes a finished one.
    void KeepFinishedPair();
    // The result is saved or the job thrown away: its pair goes.
    void RemovePair();
    // A finished job from a checkpoint: its result, as after the encoder's end.
    void ShowFinishedJob(std::int32_t meanSquaredError);
    // The names the job is kept under in the checkpoint folder: chosen once,
    // so that no two windows share a pair (two jobs opened from A/job.tmp and
    // B/job.tmp) and none replaces a pair that is not its job's.
    const CheckpointPair& KeptPair(const std::string& folder);
    void ReleaseKeptPair();
    // The encoder's figures of this moment into the status texts and the
    // seconds to be saved; then onto the main window if this view is active.
    void ReadEncoderStatus();
    void ShowStatus();

    void MakeOverlay();
    workbench::BlockPlacement OverlayPlacement() const;
    void ToggleOverlay(int commandId);

    EncoderControl m_codec;
    SearchSnapshot m_snapshot;
    unsigned m_snapshotSerial = 0;
    TransformArrays m_shownArrays{0};
    std::vector<std::uint32_t> m_shownBest;
    bool m_searchBegun = false;  // the arrays and best errors mean something
    quadtree::TileSnapshot m_tileSnapshot;
    unsigned m_tileSerial = 0;
    quadtree::QuadtreeImage m_shownTree;
    std::vector<double> m_shownLeafErrors;   // per pixel, one per leaf of m_shownTree
    std::atomic<bool> m_outOfMemory{false};  // the last quadtree worker ran out
    EncoderThread m_worker{m_codec};
    QTimer m_statusTimer;
    QTimer m_checkpointTimer;
    platform::WriteCalls* m_writeCalls = &platform::SystemWriteCalls();
    std::vector<std::uint8_t> m_pictureFile;  // the checkpoint's picture, made once
    std::optional<CheckpointPair> m_keptPair;
    PairClaim m_claim;   // the files the job was opened from under the kept names
    unsigned m_run = 0;  // which Start or resume the pending completion belongs to
    bool m_resumed = false;
    bool m_destroyed = false;
    bool m_resultSaved = false;
    std::int32_t m_resultError = 0;
    long long m_baseSeconds = 0;
    QString m_status0;
    QString m_status2;
    int m_progress = 0;
    BlockOverlay* m_overlay = nullptr;
};
