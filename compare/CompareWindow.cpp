/*
 * Builds the chart, its legend and the side-by-side panes, and drives a ComparisonRunner that
 * fills them. Start hands the runner the points not yet tried; each result comes back through
 * OnPoint, which appends it to m_points and refreshes the views. m_points only grows, so an index
 * such as m_picked keeps naming the same point. UpdateStatus works out the text, the progress bar
 * and the button afresh from the points and the runner's state, so it has to follow every change
 * of either.
 */
#include "compare/CompareWindow.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QSplitter>
#include <QVBoxLayout>
#include <algorithm>

#include "compare/ComparisonRunner.h"
#include "compare/CurveLegend.h"
#include "compare/RdChartView.h"
#include "compare/SideBySide.h"
#include "platform/Cpus.h"

namespace {

// A megabyte here is 1048576 bytes: 1572864 bytes read as 1.5 MB.
QString MegaBytes(std::uint64_t bytes) { return QString::number(bytes / 1048576.0, 'f', 1) + QStringLiteral(" MB"); }

}  // namespace

// The picture is moved into a shared const copy, which SideBySide and the runner are given too;
// the body must use m_picture, as the parameter is empty by then.
CompareWindow::CompareWindow(rd::Picture picture, std::vector<rd::Sweep> sweeps, int jobs, QWidget* parent)
    : QWidget(parent, Qt::Window),
      m_picture(std::make_shared<const rd::Picture>(std::move(picture))),
      m_sweeps(std::move(sweeps)),
      m_jobs(jobs > 0 ? jobs : platform::UsableCpuCount()) {
    // Closing the window deletes it, and the destructor then ends a run in hand. A window that may
    // be closed therefore has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Compare \u2013 %1").arg(QString::fromStdString(m_picture->path)));

    std::vector<RdChartView::Curve> curves;
    std::vector<SideBySide::Choice> choices;
    // Both lists follow the order of the sweeps and carry the same names, so the chart and the
    // panes speak of the same contenders.
    for (const rd::Sweep& s : m_sweeps) {
        const QString label = QString::fromStdString(s.contender->Label());
        curves.push_back({s.contender->Name(), label, s.contender->Fractal()});
        choices.push_back({s.contender->Name(), label});
    }

    auto* layout = new QVBoxLayout(this);
    auto* top = new QHBoxLayout;
    m_status = new QLabel(this);
    m_status->setWordWrap(true);
    m_progress = new QProgressBar(this);
    m_progress->setTextVisible(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_cancel->setAutoDefault(false);
    auto* measureLabel = new QLabel(QStringLiteral("&Quality:"), this);
    m_measure = new QComboBox(this);
    // The order fixes the indexes: 0 is PSNR and 1 is SSIM, both in the handler of
    // currentIndexChanged and in SetMeasure.
    m_measure->addItem(QStringLiteral("PSNR (dB)"));
    m_measure->addItem(QStringLiteral("SSIM"));
    measureLabel->setBuddy(m_measure);
    top->addWidget(m_status, 1);
    top->addWidget(m_progress);
    top->addWidget(m_cancel);
    top->addSpacing(16);
    top->addWidget(measureLabel);
    top->addWidget(m_measure);
    layout->addLayout(top);

    auto* splitter = new QSplitter(Qt::Horizontal, this);
    auto* chartSide = new QWidget(splitter);
    auto* chartLayout = new QVBoxLayout(chartSide);
    chartLayout->setContentsMargins(0, 0, 0, 0);
    m_chart = new RdChartView(curves, chartSide);
    m_chart->setMinimumSize(300, 240);
    chartLayout->addWidget(m_chart, 1);
    // ColourOf goes by the index of a curve, so the legend has to list the curves in the order the
    // chart was given them.
    std::vector<CurveLegend::Item> legend;
    for (std::size_t i = 0; i < curves.size(); ++i)
        legend.push_back({curves[i].label, RdChartView::ColourOf(i), curves[i].fractal});
    chartLayout->addWidget(new CurveLegend(legend, chartSide));
    m_sideBySide = new SideBySide(m_picture, choices, splitter);
    splitter->addWidget(chartSide);
    splitter->addWidget(m_sideBySide);
    splitter->setChildrenCollapsible(false);
    layout->addWidget(splitter, 1);
    m_splitter = splitter;

    m_chart->SetPoints(&m_points);
    m_runner = new ComparisonRunner(this);
    connect(m_runner, &ComparisonRunner::pointMeasured, this, &CompareWindow::OnPoint);
    connect(m_runner, &ComparisonRunner::finished, this, &CompareWindow::OnFinished);
    // One button both cancels and continues; what a click does is decided by the runner's state at
    // that moment, not by the button's text.
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        if (Running())
            Cancel();
        else
            Start();
    });
    connect(m_measure, &QComboBox::currentIndexChanged, this, [this](int index) {
        m_chart->SetMeasure(index == 1 ? RdChartView::Measure::Ssim : RdChartView::Measure::Psnr);
    });
    connect(m_chart, &RdChartView::pointPicked, this, &CompareWindow::Pick);
    connect(m_sideBySide, &SideBySide::otherShown, this,
            [this](std::optional<std::size_t> other) { m_chart->SetMarked(m_picked, other); });

    // Large enough for the chart and two panes, never larger than the screen.
    const QRect area = screen() ? screen()->availableGeometry() : QRect(0, 0, 1280, 800);
    // A screen area of 1280 x 800 gives 1152 x 720; at a width of 1920 nine tenths would be 1728,
    // so the cap of 1500 applies.
    resize(std::min(1500, area.width() * 9 / 10), std::min(900, area.height() * 9 / 10));
    // Two fifths for the chart, the rest for the two pictures.
    splitter->setSizes({width() * 2 / 5, width() * 3 / 5});
    UpdateStatus();
}

// Left to the QWidget base, the runner would be deleted as a child only after the members of this
// class are gone.
CompareWindow::~CompareWindow() {
    // The workers end before the points and the picture they were coding for.
    delete m_runner;
    m_runner = nullptr;
}

bool CompareWindow::Running() const { return m_runner->Running(); }

// Also serves Continue: the points already in m_points are left out of the new run.
bool CompareWindow::Start() {
    if (Running()) return false;
    // What was tried is not coded again: a point that failed fails again.
    std::set<rd::PointKey> done;
    for (const rd::ComparedPoint& p : m_points) done.emplace(p.row.picture, p.row.codec, p.row.setting);
    // The window keeps every decoding, for the side by side: held against the
    // memory budget before anything is coded.
    if (!m_decodingsMemory) {
        // Reckons each point at the size of the picture, tried or not: 40 points of a picture with
        // 262144 pixel entries need 10485760 bytes, shown as 10.0 MB.
        const std::uint64_t need = static_cast<std::uint64_t>(rd::PointCount(m_sweeps)) * m_picture->pixels.size();
        if (need > platform::MemoryAvailable()) {
            m_refusal = QStringLiteral(
                            "Not started: the %1 decodings of this picture need %2 of memory, more than "
                            "the %3 free of the bound. Compare a smaller picture, or use "
                            "\u201ctessaran-cli rd\u201d.")
                            .arg(rd::PointCount(m_sweeps))
                            .arg(MegaBytes(need), MegaBytes(platform::MemoryAvailable()));
            UpdateStatus();
            return false;
        }
        // Held for the life of the window, so a continued run is neither checked nor counted a
        // second time. After a refusal it is still null, and the next Start checks again.
        m_decodingsMemory = std::make_unique<platform::MemoryInUse>(need);
    }
    rd::ComparisonPlan plan;
    plan.sweeps = m_sweeps;
    plan.jobs = m_jobs;
    // Every search may use every CPU: the points share them while many run,
    // and the last, slowest searches still end on all of them (the same
    // CPU-seconds as one thread each, in less time).
    plan.searchThreads = platform::UsableCpuCount();
    plan.lowerPriority = true;
    m_runDone = 0;
    // Taken before done is moved away below. With 40 points and 12 already tried, the bar runs to
    // 28.
    m_runTotal = rd::PointCount(m_sweeps) - done.size();
    m_runner->Start(m_picture, std::move(plan), std::move(done));
    UpdateStatus();
    return true;
}

// Only asks the workers to stop. The runner counts as running until its finished signal, and
// meanwhile the status says that it is cancelling.
void CompareWindow::Cancel() {
    m_runner->Cancel();
    UpdateStatus();
}

void CompareWindow::OnPoint(std::shared_ptr<rd::ComparedPoint> point, std::size_t done, std::size_t total) {
    m_runDone = done;
    m_runTotal = total;
    // Appending may move the points in memory, so the chart and the panes are handed the list
    // again afterwards.
    m_points.push_back(std::move(*point));
    m_chart->SetPoints(&m_points);
    // A new point may be the nearest one beside the picked point.
    if (m_picked) m_sideBySide->Show(&m_points, m_picked);
    UpdateStatus();
}

void CompareWindow::OnFinished() {
    // The runner clears its running flag before it emits finished, so this already shows the ended
    // state.
    UpdateStatus();
    emit runEnded();
}

// Goes through the combo box, whose change signal sets the chart, so the two cannot disagree.
void CompareWindow::SetMeasure(RdChartView::Measure measure) {
    m_measure->setCurrentIndex(measure == RdChartView::Measure::Ssim ? 1 : 0);
}

// An index out of range or a failed point is ignored, and the earlier pick stays.
void CompareWindow::Pick(std::size_t point) {
    if (point >= m_points.size() || !m_points[point].row.ok()) return;
    // Set before Show, because the handler of otherShown reads m_picked and must find the new
    // point.
    m_picked = point;
    m_sideBySide->Show(&m_points, m_picked);
    m_chart->SetMarked(m_picked, m_sideBySide->otherPoint());
}

QString CompareWindow::status() const { return m_status->text(); }

void CompareWindow::UpdateStatus() {
    const std::size_t all = rd::PointCount(m_sweeps);
    std::size_t measured = 0, failed = 0;
    QString firstFailure;
    for (const rd::ComparedPoint& p : m_points) {
        if (p.row.ok()) {
            ++measured;
        } else if (failed++ == 0) {
            // Only the first failure is quoted; later ones are just counted.
            firstFailure = QStringLiteral("%1 %2: %3")
                               .arg(QString::fromStdString(p.row.codec), QString::fromStdString(p.row.setting),
                                    QString::fromStdString(p.row.error));
        }
    }
    QString text;
    const bool running = Running();
    // m_refusal is never emptied, so the reservation decides: once memory is held, an old refusal
    // is no longer shown.
    if (!m_refusal.isEmpty() && !m_decodingsMemory) {
        text = m_refusal;
    } else if (running && m_runner->Cancelled()) {
        text = QStringLiteral("Cancelling: the searches in hand are stopping\u2026");
    } else if (running) {
        text = QStringLiteral("Coding %1 \u00d7 %2: %3 of %4 points measured\u2026")
                   .arg(m_picture->width)
                   .arg(m_picture->height)
                   .arg(measured)
                   .arg(all);
    } else if (measured + failed < all) {
        text = QStringLiteral("Cancelled: %1 of %2 points measured. Continue codes the rest.").arg(measured).arg(all);
    } else {
        text = QStringLiteral("Done: %1 points measured.").arg(measured);
    }
    if (failed > 0) text += QStringLiteral(" %1 failed (%2).").arg(failed).arg(firstFailure);
    if (!m_picked && measured > 0) text += QStringLiteral(" Click a point to see its decoding.");
    m_status->setText(text);
    // At least 1, because QProgressBar takes a range of 0 to 0 as a busy indicator.
    m_progress->setRange(0, static_cast<int>(std::max<std::size_t>(1, m_runTotal)));
    m_progress->setValue(static_cast<int>(running ? m_runDone : m_runTotal));
    m_progress->setVisible(running);
    m_cancel->setText(running ? QStringLiteral("Cancel") : QStringLiteral("Continue"));
    // Greyed out between a cancel and the end of the run, when there is nothing further to ask
    // for.
    m_cancel->setEnabled(!running || !m_runner->Cancelled());
    // Continue is offered only while points are left and the memory is held, so not after a
    // refusal.
    m_cancel->setVisible(running || (measured + failed < all && m_decodingsMemory));
}
