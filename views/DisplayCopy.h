#pragma once
// The picture as the views paint it: one byte per pixel, grey level i shown
// as (i, i, i), rows padded to a multiple of 4 bytes with zeros. It is built
// once per change of the picture and painted as it stands, never scaled.

#include <QImage>

struct RasterImage;

// Bytes per display row: the width rounded up to a multiple of 4.
int DisplayRowBytes(int width);

// Makes copy the display copy of picture, reusing its buffer when the size
// has not changed.
void BuildDisplayCopy(const RasterImage& picture, QImage& copy);

// Scroll steps of a side of total pixels: a page is a tenth of it and a line
// a tenth of a page, both rounded down.
struct ScrollSteps {
    int page = 0;
    int line = 0;
};
ScrollSteps DefaultScrollSteps(int total);
