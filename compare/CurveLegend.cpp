/*
 * Draws one swatch and label per curve, left to right, wrapping onto new rows. Painting and
 * heightForWidth both take their places from LayOut, so the height asked for matches what is
 * drawn.
 */
#include "compare/CurveLegend.h"

#include <QPainter>
#include <algorithm>

namespace {

constexpr int kSwatch = 28;   // the line's length
constexpr int kGap = 6;       // between a line and its label
constexpr int kSpacing = 16;  // between two items

}  // namespace

CurveLegend::CurveLegend(std::vector<Item> items, QWidget* parent) : QWidget(parent), m_items(std::move(items)) {
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Without this flag a layout would not ask heightForWidth, and wrapped rows could be cut off.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

int CurveLegend::ItemWidth(const Item& item) const {
    return kSwatch + kGap + fontMetrics().horizontalAdvance(item.label);
}

std::vector<QRect> CurveLegend::LayOut(int width, int* height) const {
    std::vector<QRect> places;
    const int line = fontMetrics().height() + 4;
    int x = 0, y = 0;
    for (const Item& item : m_items) {
        const int w = ItemWidth(item);
        // An item wider than the whole width keeps a row of its own, since x is 0 there. At width
        // 200, three items of 90 start at 0, 106 and, as 212 + 90 is too far, 0 on the next row.
        if (x > 0 && x + w > width) x = 0, y += line;
        places.emplace_back(x, y, w, line);
        x += w + kSpacing;
    }
    if (height) *height = m_items.empty() ? 0 : y + line;
    return places;
}

int CurveLegend::heightForWidth(int width) const {
    int height = 0;
    LayOut(width, &height);
    return height;
}

QSize CurveLegend::sizeHint() const {
    int width = 0;
    for (const Item& item : m_items) width += ItemWidth(item) + kSpacing;
    // One single row, less the spacing after the last item; the maximum keeps an empty legend from
    // going to -16.
    return {std::max(0, width - kSpacing), fontMetrics().height() + 4};
}

QSize CurveLegend::minimumSizeHint() const {
    int widest = 0;
    for (const Item& item : m_items) widest = std::max(widest, ItemWidth(item));
    return {widest, heightForWidth(widest)};
}

void CurveLegend::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const std::vector<QRect> places = LayOut(width(), nullptr);
    for (std::size_t i = 0; i < m_items.size(); ++i) {
        const Item& item = m_items[i];
        const QRect& r = places[i];
        const int middle = r.center().y();
        painter.setPen(QPen(item.colour, 2.2, item.dashed ? Qt::DashLine : Qt::SolidLine));
        // The line runs from 1 to 23 within the swatch, so the dot at 28 / 2 - 2 = 12 sits at its
        // middle.
        painter.drawLine(r.left() + 1, middle, r.left() + kSwatch - 5, middle);
        painter.setBrush(item.colour);
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPointF(r.left() + kSwatch / 2.0 - 2, middle + 0.5), 3, 3);
        // The dot was drawn without a pen, and text needs one.
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(QRect(r.left() + kSwatch + kGap, r.top(), r.width() - kSwatch - kGap, r.height()),
                         Qt::AlignVCenter | Qt::AlignLeft, item.label);
    }
}
