/*
 * Paints a checkable button in three layers: the style's own bevel, a filled face when checked,
 * then a box and the caption. ToggleColoursOf picks the face and text colours from the palette,
 * and paintEvent uses them for its own drawing. The base class's painting is not called, so the
 * caption and the focus frame are drawn here too.
 */
#include "shell/ToggleButton.h"

#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>

#include "platform/qt/Contrast.h"

namespace {

// How far the "in" face must stand apart from the "out" one.
constexpr double kStateContrast = 1.8;

}  // namespace

ToggleColours ToggleColoursOf(const QPalette& palette, bool checked, bool enabled) {
    // An enabled button uses the Active group even in a window that is not active, so its state
    // looks the same there.
    const QPalette::ColorGroup group = enabled ? QPalette::Active : QPalette::Disabled;
    const QColor button = palette.color(group, QPalette::Button);
    if (!checked)
        return {button, platform::ReadableOn(palette.color(group, QPalette::ButtonText), button,
                                             enabled ? platform::kTextContrast : platform::kFadedTextContrast)};
    // The fill is settled against the unchecked face first, since the caption below has to read on
    // this final fill and not on the raw highlight colour.
    const QColor fill = platform::ReadableOn(palette.color(group, QPalette::Highlight), button, kStateContrast);
    return {fill, platform::ReadableOn(palette.color(group, QPalette::HighlightedText), fill,
                                       enabled ? platform::kTextContrast : platform::kFadedTextContrast)};
}

ToggleButton::ToggleButton(const QString& text, QWidget* parent) : QPushButton(text, parent) { setCheckable(true); }

void ToggleButton::paintEvent(QPaintEvent*) {
    QStylePainter painter(this);
    QStyleOptionButton option;
    initStyleOption(&option);
    const bool checked = isChecked();
    const ToggleColours colours = ToggleColoursOf(palette(), checked, isEnabled());
    // The style's frame and face, then our own face and caption inside it.
    painter.drawControl(QStyle::CE_PushButtonBevel, option);
    const QRect inside = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
    if (checked) {
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.setPen(Qt::NoPen);
        painter.setBrush(colours.fill);
        painter.drawRoundedRect(QRectF(inside).adjusted(-1, -1, 1, 1), 2, 2);
    }

    // The box: a square as tall as a capital letter, before the caption.
    const QFontMetrics metrics(font());
    const int box = std::max(7, metrics.capHeight() + 2);
    const int gap = std::max(4, metrics.averageCharWidth());
    const int captionWidth = metrics.horizontalAdvance(text());
    const int total = box + gap + captionWidth;
    // Box, gap and caption are centred as one: 60 pixels in a width of 100 start 20 from the left.
    // When they do not fit, they start 2 pixels in, so the box stays visible and the caption's end
    // is what gets lost.
    const int left = inside.left() + std::max(2, (inside.width() - total) / 2);
    // The half pixel puts the one-pixel pen on whole pixels, which keeps the antialiased lines
    // sharp; side box - 1 plus the pen covers box pixels.
    const QRectF boxRect(left + 0.5, inside.center().y() - box / 2.0 + 0.5, box - 1, box - 1);
    painter.setRenderHint(QPainter::Antialiasing, true);
    QPen pen(colours.text, 1.0);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(boxRect);
    if (checked) {
        QPainterPath tick;
        tick.moveTo(boxRect.left() + box * 0.2, boxRect.top() + box * 0.5);
        tick.lineTo(boxRect.left() + box * 0.42, boxRect.top() + box * 0.75);
        tick.lineTo(boxRect.left() + box * 0.82, boxRect.top() + box * 0.22);
        // The tick thickens with the box: a box of 12 gets a pen of 2, one below 9 gets 1.5.
        painter.setPen(QPen(colours.text, std::max(1.5, box / 6.0), Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPath(tick);
    }
    painter.setPen(colours.text);
    // QRect::right() is the last pixel inside, hence the + 1 in the width.
    const QRect caption(left + box + gap, inside.top(), inside.right() - (left + box + gap) + 1, inside.height());
    painter.drawText(caption, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextShowMnemonic, text());
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        focus.rect = inside;
        painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
    }
}
