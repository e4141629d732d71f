/*
 * Draws two small grey pictures as 8-bit indexed images, picked by id. Both use one colour table
 * in which the index is the grey level. The fern is plotted straight into the index bytes; the
 * title needs a painter for its text, so it is drawn in RGB and converted at the end. Each takes
 * its sizes times the scale and sets the device pixel ratio last.
 */
#include "artwork/AboutPictures.h"

#include <QFont>
#include <QPainter>
#include <QVector>
#include <cstdint>

#include "generated/Version.h"

namespace {

// With entry i holding grey i, arithmetic on a pixel's index is arithmetic on its brightness,
// which Fern relies on when it darkens a pixel.
QVector<QRgb> GreyTable() {
    QVector<QRgb> table(256);
    for (int i = 0; i < 256; ++i) table[i] = qRgb(i, i, i);
    return table;
}

// The pixels are not initialised here, so the caller has to write every one of them.
QImage Indexed(int width, int height) {
    QImage picture(width, height, QImage::Format_Indexed8);
    picture.setColorTable(GreyTable());
    return picture;
}

// The same fern on every run: a fixed linear congruential sequence, with
// scale x scale times the points on a finer grid at a larger scale.
QImage Fern(int scale) {
    QImage picture = Indexed(100 * scale, 128 * scale);
    // The ground shades from 232 in the top row to 201 in the bottom one. Dividing by 4 * scale
    // keeps this the same at each scale: 127 / 4 and 255 / 8 both give 31.
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) picture.scanLine(y)[x] = static_cast<uchar>(232 - y / (4 * scale));
    std::uint32_t seed = 12345;
    double x = 0.0, y = 0.0;
    const int points = 60000 * scale * scale;
    for (int n = 0; n < points; ++n) {
        // Unsigned arithmetic wraps at 2^32, which is the generator's modulus. The draw below
        // takes the top byte because the low bits of such a sequence repeat after short periods.
        seed = seed * 1664525u + 1013904223u;
        // A byte modulo 100 is slightly uneven: 0 to 55 come up for three byte values each, 56 to
        // 99 for two. The four maps are therefore chosen 3, 225, 14 and 14 times in 256.
        const int r = static_cast<int>(seed >> 24) % 100;
        double nx, ny;
        if (r < 1) {
            nx = 0.0;
            ny = 0.16 * y;
        } else if (r < 86) {
            nx = 0.85 * x + 0.04 * y;
            ny = -0.04 * x + 0.85 * y + 1.6;
        } else if (r < 93) {
            nx = 0.2 * x - 0.26 * y;
            ny = 0.23 * x + 0.22 * y + 1.6;
        } else {
            nx = -0.15 * x + 0.28 * y;
            ny = 0.26 * x + 0.24 * y + 0.44;
        }
        // Both new coordinates are computed from the old pair before either is replaced.
        x = nx;
        y = ny;
        if (n < 20) continue;
        // The fern spans about -2.2..2.7 across and 0..10 up.
        const int px = static_cast<int>(((x + 2.4) * 19.0 + 4) * scale);
        // Rows count downwards, so y is subtracted: at scale 1, y = 0 lands on row 124 and y = 10
        // on row 4.
        const int py = 124 * scale - static_cast<int>(y * 12.0 * scale);
        // Needed at the right edge: x = 2.7 gives 5.1 * 19 + 4 = 100.9, so column 100 of a picture
        // whose last column is 99.
        if (px >= 0 && px < picture.width() && py >= 0 && py < picture.height()) {
            uchar& pixel = picture.scanLine(py)[px];
            // Each hit takes off 40 and stops at 0 instead of wrapping round: 232, 192, 152, 112,
            // 72, 32, 0.
            pixel = static_cast<uchar>(pixel > 40 ? pixel - 40 : 0);
        }
    }
    picture.setDevicePixelRatio(scale);
    return picture;
}

QImage Title(int scale) {
    QImage canvas(160 * scale, 128 * scale, QImage::Format_RGB32);
    canvas.fill(qRgb(255, 255, 255));
    // Below the name, a picture that comes out of the blocks as the decoder
    // iterates: coarse 8 x 8 blocks on the left, smooth on the right.
    for (int dy = 64 * scale; dy < 124 * scale; ++dy) {
        for (int dx = 8 * scale; dx < 152 * scale; ++dx) {
            // Back in picture pixels, so the blocks stay 8 picture pixels wide at every scale. The
            // coarse value is taken at the block's centre: x = 13.5 gives 13 / 8 * 8 + 4 = 12.
            const double x = static_cast<double>(dx) / scale, y = static_cast<double>(dy) / scale;
            const double fine = ((x - 80) * (x - 80) + (y - 94) * (y - 94) * 4) / 24;
            const int bx = static_cast<int>(x) / 8 * 8 + 4, by = static_cast<int>(y) / 8 * 8 + 4;
            const int coarse = ((bx - 80) * (bx - 80) + (by - 94) * (by - 94) * 4) / 24;
            // The weight of the smooth value, 0 at x = 8 and nearing 256 at x = 152. The mix is
            // capped at 200, so the greys run from 40 to 240.
            const double t = (x - 8) * 256 / 144;
            const int value = static_cast<int>((coarse * (256 - t) + fine * t) / 256);
            const int grey = 40 + (value > 200 ? 200 : value);
            canvas.setPixel(dx, dy, qRgb(grey, grey, grey));
        }
    }
    QPainter painter(&canvas);
    painter.scale(scale, scale);
    painter.setPen(QColor(0, 0, 0));
    QFont name(QStringLiteral("Sans Serif"));
    name.setStyleHint(QFont::SansSerif);
    name.setPixelSize(24);
    name.setBold(true);
    painter.setFont(name);
    painter.drawText(QRect(0, 6, 160, 32), Qt::AlignCenter, QStringLiteral("Tessaran"));
    QFont version(QStringLiteral("Sans Serif"));
    version.setStyleHint(QFont::SansSerif);
    version.setPixelSize(13);
    painter.setFont(version);
    painter.drawText(QRect(0, 38, 160, 18), Qt::AlignCenter, QStringLiteral("Version " TESSARAN_VERSION));
    painter.end();
    // A painter cannot draw on an indexed image, hence the detour through RGB. The painter has to
    // be finished before the canvas is read.
    QImage picture = canvas.convertToFormat(QImage::Format_Indexed8, GreyTable(), Qt::ThresholdDither);
    // Set only now: on the canvas it would make the painter scale by itself, on top of the
    // explicit scale above.
    picture.setDevicePixelRatio(scale);
    return picture;
}

}  // namespace

QImage AboutPicture(int id, int scale) {
    if (scale < 1) return {};
    if (id == kAboutFernPicture) return Fern(scale);
    if (id == kAboutTitlePicture) return Title(scale);
    return {};
}
