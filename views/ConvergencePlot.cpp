/*
 * Plots the error against a reference, the change from the iteration before and the PSNR, all
 * taken from one ConvergenceTrace. Observe, SetReference and RunAhead feed the trace or move
 * m_target; whichever finds the trace incomplete up to that target starts m_work, which steps it
 * in short slices on the event loop. Refresh turns the figures into series, axis ranges and the
 * summary. The single-shot m_refresh gathers steps and work slices into fewer redraws, while a new
 * reference or a run ahead redraws at once.
 */
#include "views/ConvergencePlot.h"

#include <QChart>
#include <QChartView>
#include <QElapsedTimer>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QLogValueAxis>
#include <QPushButton>
#include <QScatterSeries>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

#include "files/Document.h"
#include "resources/CommandIds.h"
#include "views/PictureView.h"
#include "workbench/PictureError.h"

namespace {

// The logarithmic axis cannot show 0; a change that has died out sits here.
constexpr double kFloor = 1e-3;
// The passes the file's figure was measured with.
constexpr int kStoredPasses = 20;
// Run-ahead work per turn of the event loop, so the window stays responsive.
constexpr int kSliceMs = 15;
// Redrawing the plot waits this long after a step, so holding Next down
// redraws it a few times a second instead of at every step: a redraw costs
// more than a step.
constexpr int kRefreshDelayMs = 200;
// Beyond this many iterations the points are left out and only lines drawn,
// without smoothing.
constexpr int kMostPointsShown = 60;
// The most iterations a curve draws: beyond, every k-th (and the last), so a
// long run redraws as fast as a short one; the curves are flat there.
constexpr int kMostIterationsDrawn = 200;

// What an axis title needs beyond its text's advance: the chart's own
// padding about it.
constexpr double kTitlePadding = 8;

double Floored(double v) { return std::max(kFloor, v); }

// Gives the decade at or below a value, for the bottom of the axis: 0.05 has a log10 of about
// -1.3, which floors to -2 and gives 0.01. Floored keeps log10 away from 0.
double PowerOfTenBelow(double v) { return std::pow(10.0, std::floor(std::log10(Floored(v)))); }
// Adding 1e-9 lifts an exact power to the next decade, so 100 gives 1000 while 75 gives 100; the
// top thus lies above the bottom even when both start from one value.
double PowerOfTenAbove(double v) { return std::pow(10.0, std::ceil(std::log10(Floored(v)) + 1e-9)); }

// Decimals shrink as the value grows: 123.44 gives 123.4, 5 gives 5.00 and 0.05 gives 0.0500.
QString Mse(double v) { return QString::number(v, 'f', v >= 100 ? 1 : v >= 1 ? 2 : 4); }
QString PsnrText(double mse) {
    const double psnr = workbench::Psnr(mse);
    return std::isfinite(psnr) ? QStringLiteral("%1 dB").arg(psnr, 0, 'f', 2) : QStringLiteral("\u221e");
}

}  // namespace

// The titles must run from longest to shortest, since the first that fits is taken. When none
// fits, the last is returned although it is too wide; an empty list gives an empty title.
QString FittingTitle(const QStringList& titles, const QFontMetrics& metrics, double room) {
    for (const QString& title : titles)
        if (metrics.horizontalAdvance(title) + kTitlePadding <= room) return title;
    return titles.isEmpty() ? QString() : titles.back();
}

QStringList ConvergencePlot::MseAxisTitles() {
    return {QStringLiteral("Mean squared error (0 at the bottom)"), QStringLiteral("MSE (0 at the bottom)"),
            QStringLiteral("MSE")};
}

ConvergencePlot::ConvergencePlot(PictureView& view, double outputFactor, std::vector<std::uint8_t> start)
    : m_view(&view) {
    const CompressedImage& set = view.document().compressedImage;
    const quadtree::QuadtreeImage& tree = view.document().quadtreeImage;
    // A width of 0 means the document holds no quadtree, and the other transform set is traced.
    // The stored figure has to come from the same set as the trace.
    if (tree.width != 0) {
        m_trace = std::make_unique<workbench::ConvergenceTrace>(tree, outputFactor, std::move(start));
        m_storedMse = tree.meanSquaredError;
    } else {
        m_trace = std::make_unique<workbench::ConvergenceTrace>(set, outputFactor, std::move(start));
        m_storedMse = set.meanSquaredError;
    }

    m_chart = new QChart;
    // The chart's own colours follow the application's scheme, light or dark.
    if (palette().color(QPalette::Window).lightness() < 128) m_chart->setTheme(QChart::ChartThemeDark);
    m_chart->setAnimationOptions(QChart::NoAnimation);
    m_chart->legend()->setAlignment(Qt::AlignBottom);
    m_chart->setMargins(QMargins(4, 4, 4, 4));
    m_iterations = new QValueAxis;
    m_iterations->setTitleText(QStringLiteral("Iteration"));
    m_iterations->setLabelFormat(QStringLiteral("%d"));
    m_mseAxis = new QLogValueAxis;
    m_mseAxis->setTitleText(MseAxisTitles().front());
    m_mseAxis->setLabelFormat(QStringLiteral("%g"));
    m_mseAxis->setBase(10);
    m_psnrAxis = new QValueAxis;
    m_psnrAxis->setTitleText(QStringLiteral("PSNR (dB)"));
    m_psnrAxis->setLabelFormat(QStringLiteral("%.0f"));
    m_chart->addAxis(m_iterations, Qt::AlignBottom);
    m_chart->addAxis(m_mseAxis, Qt::AlignLeft);
    m_chart->addAxis(m_psnrAxis, Qt::AlignRight);

    // A series can be attached only to axes of the chart it already belongs to, so the axes are
    // added above and addSeries comes before attachAxis.
    const auto add = [this](QXYSeries* series, QAbstractAxis* y) {
        m_chart->addSeries(series);
        series->attachAxis(m_iterations);
        series->attachAxis(y);
    };
    m_mse = new QLineSeries;
    m_mse->setPointsVisible(true);
    m_mse->setPen(QPen(QColor(31, 119, 180), 2));
    add(m_mse, m_mseAxis);
    m_change = new QLineSeries;
    m_change->setPointsVisible(true);
    m_change->setPen(QPen(QColor(127, 127, 127), 1.5, Qt::DashLine));
    m_change->setName(QStringLiteral("Change"));
    add(m_change, m_mseAxis);
    m_psnr = new QLineSeries;
    m_psnr->setPen(QPen(QColor(214, 39, 40), 2));
    add(m_psnr, m_psnrAxis);
    m_stored = new QScatterSeries;
    m_stored->setMarkerShape(QScatterSeries::MarkerShapeRectangle);
    m_stored->setMarkerSize(11);
    m_stored->setColor(QColor(44, 160, 44));
    // Short, so the legend reads whole in a narrow dock; the summary says
    // what the mark is.
    m_stored->setName(QStringLiteral("In the file"));
    add(m_stored, m_mseAxis);
    m_now = new QLineSeries;
    m_now->setPen(QPen(QColor(148, 103, 189), 1, Qt::DotLine));
    m_now->setName(QStringLiteral("Shown"));
    add(m_now, m_mseAxis);
    // The line of the iteration shown needs no entry: the summary names it.
    for (QLegendMarker* marker : m_chart->legend()->markers(m_now)) marker->setVisible(false);

    m_chartView = new QChartView(m_chart);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumSize(300, 220);
    // The left axis's title runs along the plot's height: a shorter one
    // where the long one would be cut.
    connect(m_chart, &QChart::plotAreaChanged, this, [this] { FitAxisTitle(); });

    auto* body = this;
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_chartView, 1);
    m_summary = new QLabel(body);
    m_summary->setWordWrap(true);
    layout->addWidget(m_summary);
    auto* controls = new QHBoxLayout;
    auto* reference = new QPushButton(QStringLiteral("Reference Picture..."), body);
    connect(reference, &QPushButton::clicked, this, [this] {
        if (m_view) m_view->Execute(ID_VIEW_REFERENCE);
    });
    controls->addWidget(reference);
    controls->addStretch(1);
    controls->addWidget(new QLabel(QStringLiteral("Run ahead to iteration"), body));
    m_aheadCount = new QSpinBox(body);
    m_aheadCount->setRange(1, 10000);
    m_aheadCount->setValue(50);
    controls->addWidget(m_aheadCount);
    m_aheadButton = new QPushButton(QStringLiteral("Run"), body);
    connect(m_aheadButton, &QPushButton::clicked, this, [this] { RunAhead(m_aheadCount->value()); });
    controls->addWidget(m_aheadButton);
    layout->addLayout(controls);

    m_work.setInterval(0);
    connect(&m_work, &QTimer::timeout, this, &ConvergencePlot::WorkSome);
    m_refresh.setSingleShot(true);
    m_refresh.setInterval(kRefreshDelayMs);
    connect(&m_refresh, &QTimer::timeout, this, &ConvergencePlot::Refresh);
    Refresh();
}

ConvergencePlot::~ConvergencePlot() = default;

void ConvergencePlot::Observe(int iteration, const std::uint8_t* pixels) {
    m_shown = iteration;
    m_trace->Observe(iteration, pixels);
    if (iteration > m_target) m_target = iteration;
    if (!m_trace->Complete(m_target) && !m_work.isActive()) m_work.start();
    ScheduleRefresh();
}

// An empty reference clears the comparison. A new one can leave iterations without an error
// figure, so the work may have to start again; the timer is started before Refresh because summary
// reads its state.
void ConvergencePlot::SetReference(const std::vector<std::uint8_t>& reference, const QString& name) {
    m_referenceName = name;
    if (reference.empty())
        m_trace->ClearReference();
    else
        m_trace->SetReference(reference);
    if (!m_trace->Complete(m_target) && !m_work.isActive()) m_work.start();
    Refresh();
}

void ConvergencePlot::RunAhead(int target) {
    // Unlike Observe this may lower the target, which cuts a longer run short, but not below the
    // iteration shown: with 80 shown, a target of 50 becomes 80.
    m_target = std::max(target, m_shown);
    if (!m_trace->Complete(m_target) && !m_work.isActive()) m_work.start();
    Refresh();
}

void ConvergencePlot::WorkSome() {
    QElapsedTimer clock;
    clock.start();
    bool more = true;
    while (more && clock.elapsed() < kSliceMs) more = m_trace->StepAhead(m_target);
    // Stopped before the refresh is scheduled, so the last redraw drops the note about work going
    // on.
    if (!more) m_work.stop();
    ScheduleRefresh();
}

void ConvergencePlot::ScheduleRefresh() {
    // A pending refresh is left to run out; restarting it at each step would put the redraw off
    // for as long as steps keep coming.
    if (!m_refresh.isActive()) m_refresh.start();
}

QString ConvergencePlot::summary() const {
    const workbench::IterationFigures f = m_trace->Figures(m_shown);
    QString text = QStringLiteral("Iteration %1: ").arg(m_shown);
    if (f.referenceMse)
        text += QStringLiteral("MSE %1, PSNR %2 against %3")
                    .arg(Mse(*f.referenceMse), PsnrText(*f.referenceMse), m_referenceName);
    else if (m_trace->hasReference())
        text += QStringLiteral("measuring against %1").arg(m_referenceName);
    else
        text += QStringLiteral("no reference picture");
    if (f.changeMse)
        text += QStringLiteral("; change from %1: MSE %2, PSNR %3")
                    .arg(m_shown - 1)
                    .arg(Mse(*f.changeMse), PsnrText(*f.changeMse));
    if (m_work.isActive()) text += QStringLiteral(" \u2013 working out iterations up to %1").arg(m_target);
    return text + QStringLiteral(". In the file: MSE %1 after %2 passes.").arg(m_storedMse).arg(kStoredPasses);
}

void ConvergencePlot::Refresh() {
    const bool reference = m_trace->hasReference();
    m_mse->setName(QStringLiteral("MSE"));
    m_psnr->setName(reference ? QStringLiteral("PSNR") : QStringLiteral("PSNR of the change"));
    m_mse->setVisible(reference);
    QList<QPointF> mse, psnr, change;
    // A stored error above 0 opens the range, so its mark fits on the axis before any iteration is
    // known; 40 dB gives the PSNR axis a height to start with.
    double low = m_storedMse > 0 ? m_storedMse : 1.0, high = low, psnrHigh = 40;
    const int known = m_trace->knownCount();
    // Rounds up: 200 known iterations give 1 and all are drawn, 201 give 2, and 1000 give 5.
    const int every = std::max(1, (known + kMostIterationsDrawn - 1) / kMostIterationsDrawn);
    for (int n = 0; n < known; ++n) {
        // The last and the shown iteration are kept even off the grid, so the curve reaches its
        // end and the dotted line meets a point.
        if (n % every != 0 && n != known - 1 && n != m_shown) continue;
        const workbench::IterationFigures f = m_trace->Figures(n);
        if (f.referenceMse) {
            mse.append({double(n), Floored(*f.referenceMse)});
            low = std::min(low, *f.referenceMse);
            high = std::max(high, *f.referenceMse);
        }
        if (f.changeMse) {
            change.append({double(n), Floored(*f.changeMse)});
            low = std::min(low, *f.changeMse);
            high = std::max(high, *f.changeMse);
        }
        // Without a reference the PSNR line falls back on the change, as its legend name says. A
        // picture equal to the one it is measured against has an infinite PSNR, which no axis can
        // show, so its point is left out.
        const std::optional<double> basis = reference ? f.referenceMse : f.changeMse;
        if (basis && std::isfinite(workbench::Psnr(*basis))) {
            psnr.append({double(n), workbench::Psnr(*basis)});
            psnrHigh = std::max(psnrHigh, workbench::Psnr(*basis));
        }
    }
    const bool points = known <= kMostPointsShown;
    m_chartView->setRenderHint(QPainter::Antialiasing, points);
    m_mse->setPointsVisible(points);
    m_change->setPointsVisible(points);
    m_mse->replace(mse);
    m_change->replace(change);
    m_psnr->replace(psnr);
    // The factor 1.5 leaves room above the highest point: 50 becomes 75 and the top is 100, but 80
    // becomes 120 and the top is 1000.
    const double bottom = PowerOfTenBelow(low), top = PowerOfTenAbove(high * 1.5);
    m_mseAxis->setRange(bottom, top);
    // Rounded up to tens with at least 5 dB to spare, so the ticks fall on whole tens: 40 gives 50
    // and 6 ticks, 47 gives 60 and 7.
    const int psnrTop = static_cast<int>(std::ceil((psnrHigh + 5) / 10)) * 10;
    m_psnrAxis->setRange(0, psnrTop);
    m_psnrAxis->setTickCount(psnrTop / 10 + 1);
    // Reaches at least to kStoredPasses, where the stored mark stands; a range of 0 to 20 then has
    // 11 ticks, one at every second iteration.
    const int last = std::max({kStoredPasses, known - 1, m_shown, 1});
    m_iterations->setRange(0, last);
    m_iterations->setTickCount(std::min(11, last + 1));
    m_stored->replace(QList<QPointF>{{double(kStoredPasses), Floored(m_storedMse)}});
    m_now->replace(QList<QPointF>{{double(m_shown), bottom}, {double(m_shown), top}});
    m_summary->setText(summary());
}

void ConvergencePlot::FitAxisTitle() {
    const QString title =
        FittingTitle(MseAxisTitles(), QFontMetrics(m_mseAxis->titleFont()), m_chart->plotArea().height());
    // An unchanged title is left alone: setting one can lay the chart out again, which would bring
    // another call here.
    if (title != m_mseAxis->titleText()) m_mseAxis->setTitleText(title);
}
