/*
 * Measures how well two colours read together and finds a substitute when the wanted one falls
 * short. Channels are made linear and weighted into a luminance, and two luminances give the
 * ratio. IsDark compares white and black by that ratio, which picks the pole ReadableOn and TextOn
 * fall back on.
 */
#include "platform/qt/Contrast.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

double Linear(int channel) {
    const double c = channel / 255.0;
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

QColor Mix(const QColor& from, const QColor& to, double t) {
    auto channel = [t](int a, int b) { return static_cast<int>(std::lround(a + (b - a) * t)); };
    return QColor(channel(from.red(), to.red()), channel(from.green(), to.green()), channel(from.blue(), to.blue()));
}

}  // namespace

double RelativeLuminance(const QColor& colour) {
    const QColor rgb = colour.toRgb();
    return 0.2126 * Linear(rgb.red()) + 0.7152 * Linear(rgb.green()) + 0.0722 * Linear(rgb.blue());
}

double ContrastRatio(const QColor& a, const QColor& b) {
    const double la = RelativeLuminance(a);
    const double lb = RelativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& wanted, const QColor& background, double ratio) {
    const QColor start = wanted.toRgb();
    if (ContrastRatio(start, background) >= ratio) return start;
    const QColor pole = StrongestOn(background);
    // Step 20 is the pole itself, so the loop runs out only when even the pole misses the ratio.
    for (int step = 1; step <= 20; ++step) {
        const QColor moved = Mix(start, pole, step / 20.0);
        if (ContrastRatio(moved, background) >= ratio) return moved;
    }
    return pole;  // the most any colour can do on this background
}

QColor TextOn(const QColor& wanted, const QColor& background) {
    // Black or white reaches at least about 4.58:1 on any background, so the fallback passes too.
    return ContrastRatio(wanted, background) >= kTextContrast ? wanted.toRgb() : StrongestOn(background);
}

QColor StrongestOn(const QColor& background) { return IsDark(background) ? QColor(255, 255, 255) : QColor(0, 0, 0); }

bool IsDark(const QColor& background) {
    // The two ratios meet at a luminance of about 0.179: grey 117 counts as dark, grey 118 as
    // light.
    return ContrastRatio(QColor(255, 255, 255), background) > ContrastRatio(QColor(0, 0, 0), background);
}

}  // namespace platform
