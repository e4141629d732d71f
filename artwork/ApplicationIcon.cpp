// Icon 128, drawn at the size it is shown at: a notification area asks for
// 16 to 32 pixels (twice that at a pixel ratio of 2), a window list 48 and
// more. A picture scaled down from a large one turns to mud at tray size,
// and one scaled up goes soft, so every size is drawn afresh, with coarser
// detail the smaller it is.
//
// A blue tile with a white self-similar triangle, the kind of picture the
// program rebuilds: the tile's blue stands out from light and dark panels
// alike (at least 3.3:1 from white, light grey, dark grey and black), the
// white from the blue (4:1).

#include <QIconEngine>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "artwork/Pictures.h"

namespace artwork {
namespace {

constexpr QRgb kTile = 0xFF3A7FD0;
constexpr QRgb kInk = 0xFFFFFFFF;

void Sierpinski(QPainter& p, int x, int y, int size, int depth) {
    if (depth == 0) {
        p.fillRect(x, y, size, size, QColor::fromRgb(kInk));
        return;
    }
    const int h = size / 2;
    Sierpinski(p, x, y, h, depth - 1);
    Sierpinski(p, x + h, y, h, depth - 1);
    Sierpinski(p, x, y + h, h, depth - 1);
}

class DrawnIconEngine : public QIconEngine {
public:
    // The icon is square in whatever slot it is given (a notification area
    // hands out 22 x 30): centred, never stretched.
    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override {
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        const QRect square = CentredSquare(rect);
        const QPixmap drawn = scaledPixmap(square.size() * ratio, mode, state, ratio);
        painter->drawPixmap(square, drawn);
    }
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override {
        const int side = std::max(0, std::min(size.width(), size.height()));
        return QSize(side, side);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }
    // The size comes in device pixels, already multiplied by the scale.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override {
        const int side = std::max(1, std::min(size.width(), size.height()));
        QImage image = ApplicationIconImage(side);
        if (mode == QIcon::Disabled) {
            // Greyed and faded, as a disabled icon looks elsewhere.
            for (int y = 0; y < image.height(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
                for (int x = 0; x < image.width(); ++x) {
                    const int grey = qGray(line[x]);
                    line[x] = qRgba(grey, grey, grey, qAlpha(line[x]) / 2);
                }
            }
        }
        image.setDevicePixelRatio(scale);
        return QPixmap::fromImage(image);
    }
    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (int side : {16, 22, 24, 32, 48, 64, 128, 256}) sizes << QSize(side, side);
        return sizes;
    }
    QIconEngine* clone() const override { return new DrawnIconEngine; }
    QString key() const override { return QStringLiteral("tessaran-drawn"); }
};

}  // namespace

QImage ApplicationIconImage(int side) {
    QImage image(side, side, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    // The tile, rounded; no darker edge, which would sink into a dark panel.
    const int margin = std::max(1, side / 16);
    const QRectF tile(margin, margin, side - 2 * margin, side - 2 * margin);
    const qreal radius = side / 6.0;
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor::fromRgb(kTile));
    p.drawRoundedRect(tile, radius, radius);
    // The triangle: squares of whole pixels, no smoothing, so even the
    // smallest icon keeps sharp white on blue; as many levels as leave each
    // square at least two pixels wide.
    const int room = side - 2 * (margin + std::max(2, side * 3 / 16));
    int depth = 4;
    while (depth > 1 && room / (1 << depth) < 2) --depth;
    const int cells = 1 << depth;
    const int size = std::max(cells, room / cells * cells);
    const int origin = (side - size) / 2;
    p.setRenderHint(QPainter::Antialiasing, false);
    Sierpinski(p, origin, origin, size, depth);
    p.end();
    return image;
}

QIcon ApplicationIcon() { return QIcon(new DrawnIconEngine); }

QRect CentredSquare(const QRect& rect) {
    const int side = std::max(0, std::min(rect.width(), rect.height()));
    return QRect(rect.x() + (rect.width() - side) / 2, rect.y() + (rect.height() - side) / 2, side, side);
}

}  // namespace artwork
