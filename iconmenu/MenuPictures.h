#pragma once
// The menu's pictures: a toolbar strip brought to the desktop's colours with
// its face colour made clear, and the embossed form of a disabled item's
// picture.

#include <QImage>
#include <QPainter>

#include "iconmenu/MenuColours.h"

namespace iconmenu {

// A 16-colour strip has its black, dark grey, light grey and white replaced by
// the button text, shadow, face and highlight colours; any strip then has its
// face-coloured pixels made clear.
QImage PrepareToolbarBitmap(const QImage& strip, const SystemColours& colours);

// The ink of a picture: its visible pixels whose colour is neither the face
// nor the highlight colour. One byte per device pixel, 1 for ink; a picture
// drawn for a device pixel ratio keeps it, so the embossing stays as fine.
struct InkMask {
    int width = 0;
    int height = 0;
    double ratio = 1.0;
    std::vector<unsigned char> ink;
    bool at(int x, int y) const { return ink[static_cast<std::size_t>(y) * width + x] != 0; }
};
InkMask EmbossInk(const QImage& picture, const SystemColours& colours);

// Paints a disabled item's picture at (x, y): the picture area in background,
// the ink in highlight one pixel right and down, then in shadow in place
// (pixels of the item, not of the device).
void PaintEmbossed(QPainter& painter, int x, int y, const InkMask& mask, const QColor& background,
                   const SystemColours& colours);

}  // namespace iconmenu
