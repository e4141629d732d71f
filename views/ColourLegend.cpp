/*
 * Draws the legend from the font's measures and the width it is given: title, ramp, then labelled
 * ticks. Set replaces the title and scale together and asks for both a new layout and a repaint,
 * while sizeHint and paintEvent read what it stored.
 */
#include "views/ColourLegend.h"

#include <QPainter>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

QString Figure(double value) {
    if (value == 0) return QStringLiteral("0");
    if (value >= 100) return QString::number(value, 'f', 0);
    if (value >= 10) return QString::number(value, 'f', 1);
    return QString::number(value, 'f', 2);
}

}  // namespace

void ColourLegend::Set(const QString& title, double maximum) {
    m_title = title;
    m_scale = workbench::ColourScale(maximum);
    // The size hint depends on the title, so the layout has to ask for it again.
    updateGeometry();
    update();
}

QSize ColourLegend::sizeHint() const {
    const QFontMetrics m = fontMetrics();
    return {std::max(m.horizontalAdvance(m_title) + 8, 260), 3 * m.height() + 12};
}

void ColourLegend::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics m = fontMetrics();
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, 0, width(), m.height() + 2), Qt::AlignVCenter | Qt::AlignLeft, m_title);
    const QRect bar(4, m.height() + 4, std::min(width() - 12, 420), m.height() - 2);
    for (int x = 0; x < bar.width(); ++x) {
        // Dividing by width - 1 lets the last column reach exactly 1.0; the max guards a bar one
        // pixel wide.
        const workbench::Rgb c = workbench::RampColour(static_cast<double>(x) / std::max(1, bar.width() - 1));
        p.setPen(QColor(c.r, c.g, c.b));
        p.drawLine(bar.left() + x, bar.top(), bar.left() + x, bar.bottom());
    }
    p.setPen(palette().color(QPalette::WindowText));
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    const std::vector<double> ticks = m_scale.Ticks();
    for (std::size_t i = 0; i < ticks.size(); ++i) {
        const double f = static_cast<double>(i) / (ticks.size() - 1);
        const int x = bar.left() + static_cast<int>(std::lround(f * (bar.width() - 1)));
        p.drawLine(x, bar.bottom(), x, bar.bottom() + 3);
        const QString label = Figure(ticks[i]);
        const int w = m.horizontalAdvance(label);
        // Labels are centred on their ticks but held near the bar's ends: with w = 30 the first
        // tick, at x = 4, would put its label at -11, and it is moved to 0.
        const int left = std::clamp(x - w / 2, bar.left() - 4, bar.right() - w + 4);
        p.drawText(QRect(left, bar.bottom() + 4, w + 2, m.height()), Qt::AlignLeft | Qt::AlignTop, label);
    }
}
