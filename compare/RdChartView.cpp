/*
 * Draws measured rows as curves over two value axes and turns pointer positions back into indexes
 * of those rows. The setters store their argument and call Redraw, which refills each series and
 * fits the axes again; ApplyTheme handles colours alone and also runs on a palette change. ValueOf
 * is the one place where a row becomes chart coordinates, so curves, rings and hit testing agree
 * on the chosen measure. The points are read through a borrowed pointer, so whoever passes them
 * must keep them alive while the view uses them.
 */
#include "compare/RdChartView.h"

#include <QChart>
#include <QEvent>
#include <QLineSeries>
#include <QMouseEvent>
#include <QScatterSeries>
#include <QToolTip>
#include <QValueAxis>
#include <algorithm>
#include <cmath>

namespace {

// Colours told apart on light and dark backgrounds alike, also by most
// people with a colour vision deficiency (Okabe and Ito's set, lightened
// where it was too dark on a dark chart).
const QColor kColours[] = {QColor(30, 128, 200), QColor(230, 159, 0),  QColor(0, 158, 115),   QColor(204, 121, 167),
                           QColor(213, 94, 0),   QColor(86, 180, 233), QColor(170, 170, 170), QColor(240, 228, 66)};

// How near a click must come to a point to pick it, in view pixels.
constexpr double kPickRadius = 14;

// A tick step of 1, 2 or 5 times a power of ten giving about n ticks.
double NiceStep(double span, int n) {
    // Written as a negation so that NaN also takes this way out, along with zero and negative
    // spans, which have no usable logarithm.
    if (!(span > 0)) return 1;
    const double raw = span / n;
    const double power = std::pow(10.0, std::floor(std::log10(raw)));
    for (double m : {1.0, 2.0, 5.0, 10.0})
        if (raw <= m * power) return m * power;
    return 10 * power;
}

}  // namespace

RdChartView::RdChartView(std::vector<Curve> curves, QWidget* parent)
    : QChartView(new QChart, parent), m_curves(std::move(curves)) {
    setRenderHint(QPainter::Antialiasing);
    setMouseTracking(true);
    QChart* c = chart();
    c->setAnimationOptions(QChart::NoAnimation);
    // The legend is a strip of the window's, which wraps its labels.
    c->legend()->hide();
    c->setMargins(QMargins(4, 4, 4, 4));
    m_rate = new QValueAxis;
    m_rate->setTitleText(QStringLiteral("Bits per pixel"));
    m_quality = new QValueAxis;
    c->addAxis(m_rate, Qt::AlignBottom);
    c->addAxis(m_quality, Qt::AlignLeft);
    // m_series[i] belongs to m_curves[i]; ApplyTheme, Redraw and PositionOf rely on this shared
    // index. A series has to be in the chart before an axis can be attached to it, and the chart
    // then owns it.
    for (std::size_t i = 0; i < m_curves.size(); ++i) {
        auto* series = new QLineSeries;
        series->setName(m_curves[i].label);
        series->setPointsVisible(true);
        c->addSeries(series);
        series->attachAxis(m_rate);
        series->attachAxis(m_quality);
        m_series.push_back(series);
    }
    // Takes the pointer by reference so that it fills the member itself. Each mark is a series
    // that holds one point or none, and an empty one draws no ring.
    const auto mark = [&](QScatterSeries*& series, qreal size) {
        series = new QScatterSeries;
        series->setMarkerShape(QScatterSeries::MarkerShapeCircle);
        series->setMarkerSize(size);
        series->setBrush(Qt::NoBrush);
        c->addSeries(series);
        series->attachAxis(m_rate);
        series->attachAxis(m_quality);
    };
    mark(m_otherMark, 16);
    mark(m_pickedMark, 20);
    ApplyTheme();
    Redraw();
}

void RdChartView::ApplyTheme() {
    // The chart's own colours follow the application's scheme, light or dark;
    // the curves keep theirs.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    // Setting a theme overwrites the colours, pens and brushes of the chart, its axes and its
    // series, so it has to come before everything set below.
    chart()->setTheme(dark ? QChart::ChartThemeDark : QChart::ChartThemeLight);
    chart()->setBackgroundBrush(palette().color(QPalette::Base));
    chart()->setBackgroundRoundness(0);
    const QColor ink = palette().color(QPalette::Text);
    for (QValueAxis* axis : {m_rate, m_quality}) {
        axis->setLabelsColor(ink);
        axis->setTitleBrush(ink);
        QColor grid = ink;
        grid.setAlpha(50);
        axis->setGridLineColor(grid);
    }
    for (std::size_t i = 0; i < m_series.size(); ++i) {
        const QColor colour = ColourOf(i);
        QPen pen(colour, 2.2, m_curves[i].fractal ? Qt::DashLine : Qt::SolidLine);
        m_series[i]->setPen(pen);
        m_series[i]->setColor(colour);
    }
    // Rings round the points, whatever the theme filled them with.
    m_pickedMark->setBrush(Qt::NoBrush);
    m_pickedMark->setPen(QPen(ink, 2.5));
    m_otherMark->setBrush(Qt::NoBrush);
    m_otherMark->setPen(QPen(ink, 1.5, Qt::DashLine));
}

QColor RdChartView::ColourOf(std::size_t curve) { return kColours[curve % std::size(kColours)]; }

void RdChartView::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange) ApplyTheme();
    QChartView::changeEvent(event);
}

void RdChartView::SetPoints(const std::vector<rd::ComparedPoint>* points) {
    m_points = points;
    Redraw();
}

void RdChartView::SetMeasure(Measure measure) {
    m_measure = measure;
    Redraw();
}

// Both are indexes into m_points. One beyond its end is tolerated: Redraw then leaves that ring
// out.
void RdChartView::SetMarked(std::optional<std::size_t> picked, std::optional<std::size_t> other) {
    m_picked = picked;
    m_other = other;
    Redraw();
}

QPointF RdChartView::ValueOf(const rd::Row& row) const {
    return {row.bpp, m_measure == Measure::Psnr ? row.psnr : row.ssim};
}

void RdChartView::Redraw() {
    m_quality->setTitleText(m_measure == Measure::Psnr ? QStringLiteral("PSNR (dB)") : QStringLiteral("SSIM"));
    // low and high start crossed over and stay so when no value is plotted; the default range is
    // then used.
    double rateTop = 0, low = INFINITY, high = -INFINITY;
    for (std::size_t i = 0; i < m_curves.size(); ++i) {
        QList<QPointF> values;
        if (m_points)
            for (std::size_t k : rd::CurveOf(*m_points, m_curves[i].name)) {
                const QPointF v = ValueOf((*m_points)[k].row);
                // PSNR is infinite for a picture without error; such a value has no place on the
                // axis and would ruin its range.
                if (!std::isfinite(v.y())) continue;
                values.append(v);
                rateTop = std::max(rateTop, v.x());
                low = std::min(low, v.y());
                high = std::max(high, v.y());
            }
        m_series[i]->replace(values);
    }
    const auto marked = [&](QScatterSeries* series, std::optional<std::size_t> k) {
        QList<QPointF> values;
        if (m_points && k && *k < m_points->size()) values.append(ValueOf((*m_points)[*k].row));
        series->replace(values);
    };
    marked(m_pickedMark, m_picked);
    marked(m_otherMark, m_other);

    // Axes that start at round figures and leave a margin round the curves.
    if (!(high >= low)) low = 0, high = m_measure == Measure::Psnr ? 40 : 1;
    // For PSNR from 31.2 to 42.7 the step is 2, qLow is floor(30.7 / 2) * 2 = 30 and qHigh is
    // ceil(43.2 / 2) * 2 = 44, with 8 ticks. The least span of 2 dB or 0.02 keeps a nearly flat
    // curve from being blown up to the full height.
    const double qStep = NiceStep(std::max(high - low, m_measure == Measure::Psnr ? 2.0 : 0.02), 6);
    double qLow = std::floor((low - qStep / 4) / qStep) * qStep, qHigh = std::ceil((high + qStep / 4) / qStep) * qStep;
    // SSIM ends at 1, so the margin must not run past it. 0 and 1 are multiples of the step, so
    // the ticks stay on round figures.
    if (m_measure == Measure::Ssim) qLow = std::max(qLow, 0.0), qHigh = std::min(qHigh, 1.0);
    m_quality->setRange(qLow, qHigh);
    m_quality->setTickCount(static_cast<int>(std::lround((qHigh - qLow) / qStep)) + 1);
    m_quality->setLabelFormat(m_measure == Measure::Psnr ? (qStep >= 1 ? "%.0f" : "%.1f")
                                                         : (qStep >= 0.1    ? "%.1f"
                                                            : qStep >= 0.01 ? "%.2f"
                                                                            : "%.3f"));
    // With a highest rate of 2.3 the step is 0.5 and the axis ends at ceil(2.392 / 0.5) * 0.5 =
    // 2.5, with 6 ticks; the extra 4 % keeps the last point off the edge.
    const double rStep = NiceStep(std::max(rateTop, 0.5), 6);
    const double rHigh = std::ceil(std::max(rateTop, 0.5) * 1.04 / rStep) * rStep;
    m_rate->setRange(0, rHigh);
    m_rate->setTickCount(static_cast<int>(std::lround(rHigh / rStep)) + 1);
    m_rate->setLabelFormat(rStep >= 1 ? "%.0f" : rStep >= 0.1 ? "%.1f" : "%.2f");
}

// Goes from values to chart, scene and view coordinates, using the axis ranges of the latest
// Redraw. An index out of range, or a codec that no curve has, gives (0, 0).
QPointF RdChartView::PositionOf(std::size_t point) const {
    if (!m_points || point >= m_points->size()) return {};
    const rd::Row& row = (*m_points)[point].row;
    std::size_t curve = 0;
    while (curve < m_curves.size() && m_curves[curve].name != row.codec) ++curve;
    if (curve == m_curves.size()) return {};
    const QPointF scene = chart()->mapToPosition(ValueOf(row), m_series[curve]);
    return mapFromScene(chart()->mapToScene(scene));
}

// Compares squared distances, starting from the squared radius, so one test serves both limit and
// best. With radius 14 the bound is 196: an offset of (9, 10) gives 181 and hits, (10, 10) gives
// 200 and misses. At equal distance the later index wins.
std::optional<std::size_t> RdChartView::PointNear(const QPointF& position, double radius) const {
    if (!m_points) return std::nullopt;
    std::optional<std::size_t> best;
    double bestDistance = radius * radius;
    for (std::size_t k = 0; k < m_points->size(); ++k) {
        const rd::Row& row = (*m_points)[k].row;
        if (!row.ok() || !std::isfinite(ValueOf(row).y())) continue;
        const QPointF d = PositionOf(k) - position;
        const double distance = d.x() * d.x() + d.y() * d.y();
        if (distance <= bestDistance) bestDistance = distance, best = k;
    }
    return best;
}

// Only announces the index; the ring moves when SetMarked is called. A press that hits no point
// goes on to the base class.
void RdChartView::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton)
        if (const auto k = PointNear(event->position(), kPickRadius)) {
            emit pointPicked(*k);
            event->accept();
            return;
        }
    QChartView::mousePressEvent(event);
}

void RdChartView::mouseMoveEvent(QMouseEvent* event) {
    // A point under the pointer says what it is, and that it can be picked.
    const auto k = PointNear(event->position(), kPickRadius);
    viewport()->setCursor(k ? Qt::PointingHandCursor : Qt::ArrowCursor);
    if (k) {
        const rd::Row& row = (*m_points)[*k].row;
        QString label = QString::fromStdString(row.codec);
        for (const Curve& c : m_curves)
            if (c.name == row.codec) label = c.label;
        QToolTip::showText(event->globalPosition().toPoint(),
                           QStringLiteral("%1 %2: %3 bytes, %4 bpp, PSNR %5 dB, SSIM %6 (click to see it)")
                               .arg(label, QString::fromStdString(row.setting))
                               .arg(row.bytes)
                               .arg(row.bpp, 0, 'f', 3)
                               .arg(row.psnr, 0, 'f', 2)
                               .arg(row.ssim, 0, 'f', 4),
                           this);
    } else {
        QToolTip::hideText();
    }
    QChartView::mouseMoveEvent(event);
}
