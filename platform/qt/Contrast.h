#pragma once
// How well one colour reads on another, as the contrast ratio of their
// relative luminances (1:1 for equal colours, 21:1 for black on white), and
// the nearest colour to a wanted one that reads well enough. Desktop colour
// schemes do not promise readable pairs: a light scheme may give disabled
// text the colour of the menu it sits on.

#include <QColor>

namespace platform {

// Relative luminance of an sRGB colour, 0 (black) to 1 (white).
double RelativeLuminance(const QColor& colour);
// (lighter + 0.05) / (darker + 0.05); the order of the two does not matter.
double ContrastRatio(const QColor& a, const QColor& b);

// Ratios text should reach: ordinary text, and text that is meant to look
// faded (disabled items) but must still be read.
inline constexpr double kTextContrast = 4.5;
inline constexpr double kFadedTextContrast = 3.0;

// The wanted colour when it reaches the ratio on the background; otherwise
// the wanted colour moved, in small steps, towards black or white (whichever
// reads better on the background) until it does. The result keeps as much of
// the wanted colour as the ratio allows.
QColor ReadableOn(const QColor& wanted, const QColor& background, double ratio);

// Ordinary text: the wanted colour when it reaches 4.5:1 on the background,
// else black or white, whichever reads (a nearly-passing grey would look
// disabled).
QColor TextOn(const QColor& wanted, const QColor& background);

// Black or white, whichever reads better on the background.
QColor StrongestOn(const QColor& background);

// A dark background: one on which white reads better than black.
bool IsDark(const QColor& background);

}  // namespace platform
