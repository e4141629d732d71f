/*
 * Measures a font into base units, then scales layout rectangles to pixels with them through
 * MulDiv.
 */
#include "shell/DialogUnits.h"

#include <QFontMetrics>
#include <QString>
#include <cstdint>

int MulDiv(int a, int b, int c) {
    if (c == 0) return -1;
    const std::int64_t product = static_cast<std::int64_t>(a) * b;
    const std::int64_t half = (c < 0 ? -c : c) / 2;
    const bool negative = (product < 0) != (c < 0);
    // Rounding works on magnitudes, with the sign put back afterwards: -5 * 1 / 2 gives (5 + 1) /
    // 2 = 3, hence -3.
    const std::int64_t magnitude = ((product < 0 ? -product : product) + half) / (c < 0 ? -c : c);
    return static_cast<int>(negative ? -magnitude : magnitude);
}

// Dividing by 26 leaves twice the average width, so adding 1 before halving rounds: 390 gives 15,
// then 8.
DialogBaseUnits BaseUnitsOf(int lettersWidth, int height) { return {(lettersWidth / 26 + 1) / 2, height}; }

DialogBaseUnits BaseUnitsOf(const QFontMetrics& metrics) {
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    return BaseUnitsOf(metrics.horizontalAdvance(letters), metrics.height());
}

QRect MapDialogRect(const DialogBaseUnits& units, int x, int y, int width, int height) {
    const int left = MulDiv(x, units.x, 4);
    const int top = MulDiv(y, units.y, 8);
    // Edges are scaled, not sizes, so rectangles that touch in dialog units also touch in pixels.
    const int right = MulDiv(x + width, units.x, 4);
    const int bottom = MulDiv(y + height, units.y, 8);
    return QRect(left, top, right - left, bottom - top);
}
