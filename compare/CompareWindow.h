#pragma once
// The Compare window: the rate-distortion chart of one picture for the
// fractal methods and the codecs of other formats, worked out in the
// background with its progress and a Cancel that stops the searches in hand;
// a point picked on the chart shows its decoding beside another contender's
// at the same bytes (SideBySide). The window keeps its own copy of the
// picture, so it outlives the window it was opened from.

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "compare/RdChartView.h"
#include "platform/Memory.h"
#include "rd/Comparison.h"

class ComparisonRunner;
class QComboBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QSplitter;
class SideBySide;

class CompareWindow : public QWidget {
    Q_OBJECT
public:
    // picture.path names it in the title and the rows; sweeps: what is
    // coded (rd::DefaultSweeps for the window of the View menu); jobs:
    // points coded at once (0: one for each usable CPU).
    CompareWindow(rd::Picture picture, std::vector<rd::Sweep> sweeps, int jobs = 0, QWidget* parent = nullptr);
    ~CompareWindow() override;

    // Starts coding the points not yet measured; false when a run is in
    // hand, or the decodings would not fit the memory budget.
    bool Start();
    void Cancel();
    bool Running() const;

    const std::vector<rd::ComparedPoint>& points() const { return m_points; }
    std::optional<std::size_t> picked() const { return m_picked; }
    void Pick(std::size_t point);
    void SetMeasure(RdChartView::Measure measure);
    QString status() const;
    RdChartView* chart() const { return m_chart; }
    SideBySide* sideBySide() const { return m_sideBySide; }

signals:
    // A run ended: every point done, or cancelled.
    void runEnded();

private:
    void OnPoint(std::shared_ptr<rd::ComparedPoint> point, std::size_t done, std::size_t total);
    void OnFinished();
    void UpdateStatus();

    std::shared_ptr<const rd::Picture> m_picture;
    std::vector<rd::Sweep> m_sweeps;
    int m_jobs;
    std::vector<rd::ComparedPoint> m_points;
    std::unique_ptr<platform::MemoryInUse> m_decodingsMemory;
    std::optional<std::size_t> m_picked;
    std::size_t m_runDone = 0, m_runTotal = 0;
    QString m_refusal;

    ComparisonRunner* m_runner = nullptr;
    QLabel* m_status = nullptr;
    QProgressBar* m_progress = nullptr;
    QPushButton* m_cancel = nullptr;
    QComboBox* m_measure = nullptr;
    RdChartView* m_chart = nullptr;
    QSplitter* m_splitter = nullptr;
    SideBySide* m_sideBySide = nullptr;
};
