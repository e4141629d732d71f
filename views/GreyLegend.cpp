/*
 * Draws a title line, a black-to-white bar and its two end labels from one stored magnification,
 * spaced by the font height so that the three rows fit the size hint.
 */
#include "views/GreyLegend.h"

#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

void GreyLegend::Set(int magnification) {
    m_magnification = magnification;
    update();
}

QString GreyLegend::title() const {
    return QStringLiteral("Difference view: |decoded \u2212 reference| \u00d7 %1").arg(m_magnification);
}

QSize GreyLegend::sizeHint() const {
    const QFontMetrics m = fontMetrics();
    return {std::max(m.horizontalAdvance(title()) + 8, 260), 3 * m.height() + 12};
}

void GreyLegend::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const QFontMetrics m = fontMetrics();
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(QRect(0, 0, width(), m.height() + 2), Qt::AlignVCenter | Qt::AlignLeft, title());
    const QRect bar(4, m.height() + 4, std::min(width() - 12, 420), m.height() - 2);
    QLinearGradient ramp(bar.topLeft(), bar.topRight());
    ramp.setColorAt(0, Qt::black);
    ramp.setColorAt(1, Qt::white);
    p.fillRect(bar, ramp);
    p.drawRect(bar.adjusted(0, 0, -1, -1));
    // Smallest difference that reaches 255 once magnified, rounded up: at 4 it is (255 + 3) / 4 =
    // 64, since 63 times 4 is 252, still short of white. The divisor is held at 1 or more, so a
    // magnification of 0 cannot divide by zero.
    const int whiteAt = (255 + m_magnification - 1) / std::max(1, m_magnification);
    const QString low = QStringLiteral("0");
    const QString high = QStringLiteral("%1 or more").arg(whiteAt);
    p.drawText(QRect(bar.left(), bar.bottom() + 4, bar.width(), m.height()), Qt::AlignLeft | Qt::AlignTop, low);
    p.drawText(QRect(bar.left(), bar.bottom() + 4, bar.width(), m.height()), Qt::AlignRight | Qt::AlignTop, high);
}
