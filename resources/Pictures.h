#pragma once
// The application's own pictures, drawn in code so that no binary file has to
// be kept: the two toolbar strips, the menu pictures' strip and the icon.

#include <QIcon>
#include <QImage>

namespace resources {

// Toolbar bitmaps 130 (normal) and 131 (hot): seven 26 x 24 pictures side by
// side, 182 x 24 in all, on magenta (255, 0, 255), which stands for clear.
QImage ToolbarStrip(int id);
inline constexpr QRgb kToolbarClear = 0xFFFF00FF;

// Toolbar bitmap 137: the nine 16 x 15 menu pictures, 144 x 15, a 16-colour
// picture on the button-face grey (192, 192, 192).
QImage MenuPictureStrip(int id);

// Icon 128, the application's icon, at the usual sizes.
QIcon ApplicationIcon();

}  // namespace resources
