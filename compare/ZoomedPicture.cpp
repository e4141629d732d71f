/*
 * Paints one grey picture through a viewport shared with its neighbour, and turns mouse input into
 * changes of that viewport. Each such change is followed by viewportChanged, upon which the owner
 * repaints both panes. A left press starts either a drag or, with Shift, a frame, never both, and
 * the release ends it. The picture is a copy held as an image, and one of the wrong size is
 * replaced by a text.
 */
#include "compare/ZoomedPicture.h"

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>
#include <cstring>

ZoomedPicture::ZoomedPicture(workbench::SharedViewport& viewport, QWidget* parent)
    : QWidget(parent), m_viewport(viewport) {
    // Qt then does not clear the background, so paintEvent has to fill the whole rectangle first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
    setCursor(Qt::OpenHandCursor);
    setFocusPolicy(Qt::ClickFocus);
}

void ZoomedPicture::SetPicture(const std::vector<std::uint8_t>& pixels, const QString& absent) {
    const int w = m_viewport.pictureWidth(), h = m_viewport.pictureHeight();
    m_absent = absent;
    if (pixels.size() != static_cast<std::size_t>(w) * h) {
        m_picture = QImage();
    } else {
        m_picture = QImage(w, h, QImage::Format_Grayscale8);
        // Copied row by row because QImage pads its lines to four bytes: a width of 5 takes 8
        // bytes a line.
        for (int y = 0; y < h; ++y) std::memcpy(m_picture.scanLine(y), pixels.data() + std::size_t(y) * w, w);
    }
    update();
}

void ZoomedPicture::SetErrorMap(const QImage& map) {
    m_errorMap = map;
    update();
}

void ZoomedPicture::ShowErrorMap(bool on) {
    m_showErrorMap = on;
    update();
}

void ZoomedPicture::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // A little darker than the window round it, light or dark.
    const QColor window = palette().color(QPalette::Window);
    painter.fillRect(rect(), window.darker(window.lightness() < 128 ? 140 : 115));
    if (m_picture.isNull()) {
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect().adjusted(12, 12, -12, -12), Qt::AlignCenter | Qt::TextWordWrap, m_absent);
        return;
    }
    // Only the pixels the pane shows, widened to whole pixels: a large
    // picture at a large scale is never scaled whole.
    const workbench::PictureArea seen = m_viewport.Visible(width(), height());
    // With seen.x = 10.3 and a width of 5.5, x0 is 10 and x1 is 16. The target starts where pixel
    // 10 begins, which may lie left of the pane, so pixels cut by the edge keep their place and
    // size.
    const int x0 = static_cast<int>(std::floor(seen.x)), y0 = static_cast<int>(std::floor(seen.y));
    const int x1 = std::min(m_picture.width(), static_cast<int>(std::ceil(seen.x + seen.width)));
    const int y1 = std::min(m_picture.height(), static_cast<int>(std::ceil(seen.y + seen.height)));
    if (x1 <= x0 || y1 <= y0) return;
    const QRect source(x0, y0, x1 - x0, y1 - y0);
    const auto corner = m_viewport.ToScreen(x0, y0, width(), height());
    const double s = m_viewport.scale();
    const QRectF target(corner.x, corner.y, source.width() * s, source.height() * s);
    // Enlarged, the pixels show as squares; reduced, they are averaged.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, s < 1);
    painter.drawImage(target, m_picture, source);
    if (m_showErrorMap && m_errorMap.size() == m_picture.size()) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(target, m_errorMap, source);
    }
    if (m_framing) {
        // A dark solid line under a bright dashed one keeps the frame visible on light and dark
        // pictures alike.
        painter.setPen(QPen(QColor(0, 0, 0, 200), 3));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(m_frame.normalized());
        painter.setPen(QPen(QColor(0, 229, 255), 1, Qt::DashLine));
        painter.drawRect(m_frame.normalized());
    }
}

void ZoomedPicture::wheelEvent(QWheelEvent* event) {
    const double steps = event->angleDelta().y() / 120.0;
    if (steps == 0) return;
    const QPointF at = event->position();
    // One notch of 120 zooms by 1.25, two by 1.5625, and one back by 0.8; finer wheels give
    // fractions of a step.
    m_viewport.ZoomAt(std::pow(1.25, steps), at.x(), at.y(), width(), height());
    emit viewportChanged();
    event->accept();
}

void ZoomedPicture::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_dragFrom = event->position().toPoint();
    m_framing = event->modifiers() & Qt::ShiftModifier;
    m_dragging = !m_framing;
    m_frame = QRect(m_dragFrom, m_dragFrom);
    if (m_dragging) setCursor(Qt::ClosedHandCursor);
}

void ZoomedPicture::mouseMoveEvent(QMouseEvent* event) {
    const QPoint at = event->position().toPoint();
    if (m_dragging) {
        // m_dragFrom follows the pointer, so each move pans by its own step only: 100, 110, 115
        // gives 10 and then 5.
        m_viewport.Pan(at.x() - m_dragFrom.x(), at.y() - m_dragFrom.y());
        m_dragFrom = at;
        emit viewportChanged();
    } else if (m_framing) {
        m_frame.setBottomRight(at);
        update();
    }
}

void ZoomedPicture::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    if (m_framing) {
        m_framing = false;
        const QRect frame = m_frame.normalized();
        // A frame of a few pixels is a slip, not an area.
        if (frame.width() >= 4 && frame.height() >= 4) {
            const auto a = m_viewport.ToPicture(frame.left(), frame.top(), width(), height());
            // QRect's right() is the last pixel inside, so the far edge lies one further: a frame
            // from 10 to 19 is 10 wide and ends at 20.
            const auto b = m_viewport.ToPicture(frame.right() + 1, frame.bottom() + 1, width(), height());
            m_viewport.ZoomToArea({a.x, a.y, b.x - a.x, b.y - a.y}, width(), height());
            emit viewportChanged();
        }
        // Also needed for a frame too small to zoom, which would otherwise stay on the pane.
        update();
    }
    m_dragging = false;
    setCursor(Qt::OpenHandCursor);
}

void ZoomedPicture::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    m_viewport.Fit(width(), height());
    emit viewportChanged();
}
