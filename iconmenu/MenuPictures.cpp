/*
 * Prepares toolbar bitmaps for use in a menu and paints the picture of a disabled item as two
 * shifted copies of one ink mask. EmbossInk compares exact colours, so it recognises face and
 * highlight only in a picture prepared with the same colours it is given.
 */
#include "iconmenu/MenuPictures.h"

namespace iconmenu {
namespace {

QImage Colourise(const InkMask& mask, const QColor& colour) {
    QImage image(mask.width, mask.height, QImage::Format_ARGB32);
    image.fill(Qt::transparent);
    for (int y = 0; y < mask.height; ++y)
        for (int x = 0; x < mask.width; ++x)
            if (mask.at(x, y)) image.setPixel(x, y, colour.rgb());
    // With the ratio set, the painter draws the image at its logical size, not one unit per pixel.
    image.setDevicePixelRatio(mask.ratio);
    return image;
}

}  // namespace

QImage PrepareToolbarBitmap(const QImage& strip, const SystemColours& colours) {
    QImage image = strip;
    // Only small colour tables are remapped. Other strips keep their own colours and lose just the
    // pixels that already match the face colour.
    if (image.format() == QImage::Format_Indexed8 && image.colorCount() <= 16) {
        QList<QRgb> table = image.colorTable();
        for (QRgb& entry : table) {
            switch (entry & 0xFFFFFF) {
            case 0x000000: entry = colours.btnText.rgb(); break;
            case 0x808080: entry = colours.btnShadow.rgb(); break;
            case 0xC0C0C0: entry = colours.btnFace.rgb(); break;
            case 0xFFFFFF: entry = colours.btnHighlight.rgb(); break;
            default: break;
            }
        }
        image.setColorTable(table);
    }
    image = image.convertToFormat(QImage::Format_ARGB32);
    // This runs after the remapping, so table entries of 0xC0C0C0 have become the face colour by
    // now and turn transparent with it.
    const QRgb clear = colours.btnFace.rgb() & 0xFFFFFF;
    for (int y = 0; y < image.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == clear) line[x] = 0;
    }
    return image;
}

InkMask EmbossInk(const QImage& picture, const SystemColours& colours) {
    const QImage argb = picture.convertToFormat(QImage::Format_ARGB32);
    InkMask mask{argb.width(), argb.height(), picture.devicePixelRatio(), {}};
    mask.ink.assign(static_cast<std::size_t>(mask.width) * mask.height, 0);
    const QRgb face = colours.btnFace.rgb() & 0xFFFFFF;
    const QRgb light = colours.btnHighlight.rgb() & 0xFFFFFF;
    for (int y = 0; y < argb.height(); ++y)
        for (int x = 0; x < argb.width(); ++x) {
            const QRgb pixel = argb.pixel(x, y);
            // Clear pixels show the menu colour, which is never ink: otherwise a
            // menu colour unlike both face and highlight would emboss the whole box.
            if (qAlpha(pixel) < 128) continue;
            const QRgb rgb = pixel & 0xFFFFFF;
            if (rgb != face && rgb != light) mask.ink[static_cast<std::size_t>(y) * mask.width + x] = 1;
        }
    return mask;
}

void PaintEmbossed(QPainter& painter, int x, int y, const InkMask& mask, const QColor& background,
                   const SystemColours& colours) {
    // A mask of 32 by 30 pixels at ratio 2 covers an area of 16 by 15.
    const QSizeF area = QSizeF(mask.width, mask.height) / mask.ratio;
    painter.fillRect(QRectF(QPointF(x, y), area), background);
    // The light copy goes first, one unit down and right, so the dark copy covers it except along
    // the lower right edges of the ink. It can reach one unit beyond the filled area.
    painter.drawImage(x + 1, y + 1, Colourise(mask, colours.btnHighlight));
    painter.drawImage(x, y, Colourise(mask, colours.btnShadow));
}

}  // namespace iconmenu
