#pragma once
// The convergence plot of a decoding window, a panel the main window shows in
// its dock while the window is the active one: the error of every iteration against the reference picture, as
// MSE (left, logarithmic) and PSNR (right), or without a reference the change
// from the iteration before; the value the file stores as a mark; the
// iteration the window shows as a line. It fills as the window steps, and can
// run ahead of it to a chosen iteration count with a decoding of its own, a
// few passes at a time between the user's events, never touching the window's
// picture.
//
// It belongs to its window, which deletes it when it goes.

#include <QFontMetrics>
#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "workbench/ConvergenceTrace.h"

class PictureView;
class QChart;
class QChartView;
class QLabel;
class QLineSeries;
class QLogValueAxis;
class QPushButton;
class QScatterSeries;
class QSpinBox;
class QValueAxis;

// The first of the titles that fits the room whole, else the last: an axis
// title is never shown cut.
QString FittingTitle(const QStringList& titles, const QFontMetrics& metrics, double room);

class ConvergencePlot : public QWidget {
    Q_OBJECT
public:
    // view: the decoding window's view, whose document holds the transform
    // set; outputFactor: the size it decodes at; start: its start picture.
    ConvergencePlot(PictureView& view, double outputFactor, std::vector<std::uint8_t> start);
    ~ConvergencePlot() override;

    // The window shows iterate n (pixels of the output's size).
    void Observe(int iteration, const std::uint8_t* pixels);
    // The window's reference changed (empty: none).
    void SetReference(const std::vector<std::uint8_t>& reference, const QString& name);
    // Works out the figures up to target a few passes at a time.
    void RunAhead(int target);
    bool Busy() const { return m_work.isActive(); }

    const workbench::ConvergenceTrace& trace() const { return *m_trace; }
    QChart* chart() const { return m_chart; }
    QString summary() const;
    // The left axis's titles, longest first.
    static QStringList MseAxisTitles();

private:
    void FitAxisTitle();
    void WorkSome();
    void ScheduleRefresh();
    void Refresh();

    QPointer<PictureView> m_view;
    std::unique_ptr<workbench::ConvergenceTrace> m_trace;
    QString m_referenceName;
    int m_shown = 0;   // the window's iteration
    int m_target = 0;  // figures wanted up to here
    QTimer m_work;
    QTimer m_refresh;
    double m_storedMse = 0;

    QChartView* m_chartView = nullptr;
    QChart* m_chart = nullptr;
    QLineSeries* m_mse = nullptr;
    QLineSeries* m_psnr = nullptr;
    QLineSeries* m_change = nullptr;
    QScatterSeries* m_stored = nullptr;
    QLineSeries* m_now = nullptr;
    QValueAxis* m_iterations = nullptr;
    QLogValueAxis* m_mseAxis = nullptr;
    QValueAxis* m_psnrAxis = nullptr;
    QLabel* m_summary = nullptr;
    QSpinBox* m_aheadCount = nullptr;
    QPushButton* m_aheadButton = nullptr;
};
