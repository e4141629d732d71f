#pragma once
// The About box's two pictures, drawn in code: picture 133 (100 x 128), a fern
// drawn by its four affine maps, the kind of picture fractal coding is about,
// and picture 134 (160 x 128), the program's name over a picture being decoded
// block by block. Both are 256-colour (8-bit indexed) pictures.

#include <QImage>

inline constexpr int kAboutFernPicture = 133;
inline constexpr int kAboutTitlePicture = 134;

// A null image for any other id. A scale above 1 draws the picture with that
// many device pixels to a picture pixel (its device pixel ratio set), for a
// screen of that ratio.
QImage AboutPicture(int id, int scale = 1);
