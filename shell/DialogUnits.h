#pragma once
// Dialog units: the coordinates the dialogs are laid out in, a quarter of the font's
// average character width across and an eighth of its height down, so a page
// keeps its proportions in whatever font it is shown.

#include <QRect>

class QFontMetrics;

struct DialogBaseUnits {
    int x = 0;  // average character width
    int y = 0;  // character height
};

// The average width is taken over the 52 letters, rounded to whole pixels.
DialogBaseUnits BaseUnitsOf(const QFontMetrics& metrics);
DialogBaseUnits BaseUnitsOf(int lettersWidth, int height);

// A layout rectangle (x, y, width, height in dialog units) in pixels.
QRect MapDialogRect(const DialogBaseUnits& units, int x, int y, int width, int height);

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);
