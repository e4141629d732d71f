#pragma once
// The application's own pictures, drawn in code so that no binary file has to
// be kept: the two toolbar strips, the menu pictures' strip and the icon.
// Drawn without smoothing at every scale, so each pixel keeps one of the
// strip's colours and the clear colour stays exact.

#include <QIcon>
#include <QImage>
#include <QRect>

namespace artwork {

// Toolbar strips 130 (normal) and 131 (hot): seven 26 x 24 pictures side by
// side, 182 x 24 in all, on magenta (255, 0, 255), which stands for clear.
// A scale above 1 draws the same pictures with that many device pixels to a
// picture pixel, for screens of that pixel ratio: finer, never blown up.
QImage ToolbarStrip(int id, int scale = 1);
inline constexpr QRgb kToolbarClear = 0xFFFF00FF;

// Strip 137: the nine 16 x 15 menu pictures, 144 x 15, a 16-colour
// picture on the button-face grey (192, 192, 192).
QImage MenuPictureStrip(int id, int scale = 1);

// Icon 128, the application's icon: drawn for whatever size and pixel ratio
// is asked for (a notification area's 16 to 32 pixels, a window list's 48),
// with less detail the smaller it is, so it reads on light and dark panels.
QIcon ApplicationIcon();
// The largest square centred in rect, where the icon is drawn.
QRect CentredSquare(const QRect& rect);
// The icon as drawn for a side of that many device pixels.
QImage ApplicationIconImage(int side);

}  // namespace artwork
