/*
 * Turns a Qt palette into the colours of a single menu item. FromPalette reads the roles,
 * ChooseLook picks the look from the display depth and two of those colours, and ColoursOfItem
 * combines the look with the item's state. Text is settled last, because its contrast is judged
 * against the background already chosen.
 */
#include "iconmenu/MenuColours.h"

#include "platform/qt/Contrast.h"

namespace iconmenu {

SystemColours SystemColours::FromPalette(const QPalette& palette) {
    SystemColours c;
    c.btnFace = palette.color(QPalette::Active, QPalette::Button);
    c.menu = palette.color(QPalette::Active, QPalette::Window);
    c.highlight = palette.color(QPalette::Active, QPalette::Highlight);
    c.highlightText = palette.color(QPalette::Active, QPalette::HighlightedText);
    c.menuText = palette.color(QPalette::Active, QPalette::WindowText);
    c.grayText = palette.color(QPalette::Disabled, QPalette::WindowText);
    c.btnShadow = palette.color(QPalette::Active, QPalette::Dark);
    c.btnHighlight = palette.color(QPalette::Active, QPalette::Light);
    c.btnText = palette.color(QPalette::Active, QPalette::ButtonText);
    return c;
}

MenuLook ChooseLook(int deviceDepth, const QColor& face, const QColor& menu) {
    if (deviceDepth <= 8) return MenuLook::Classic;
    // rgb() leaves alpha out, so colours that differ only in transparency count as equal and give
    // the classic look.
    return face.rgb() != menu.rgb() ? MenuLook::Flat : MenuLook::Classic;
}

QColor Lighten(const QColor& colour, double f) {
    // Written as a negated range test so that NaN is turned away too.
    if (!(f > 0.0 && f <= 1.0)) return colour;
    // With f = 0.7 a channel of 100 becomes 208 (208.5 truncated), and 255 stays 255.
    auto channel = [f](int x) { return static_cast<int>(x + f * (255 - x)); };
    return QColor(channel(colour.red()), channel(colour.green()), channel(colour.blue()));
}

ItemColours ColoursOfItem(MenuLook look, const SystemColours& c, bool enabled, bool selected) {
    ItemColours paint;
    QColor wanted;
    if (look == MenuLook::Flat) {
        // A disabled flat item never takes the highlight.
        const bool highlighted = selected && enabled;
        paint.background = highlighted ? Lighten(c.highlight, 0.7) : c.menu;
        wanted = enabled ? c.menuText : c.grayText;
    } else if (selected) {
        paint.background = c.highlight;
        wanted = enabled ? c.highlightText : c.btnFace;
    } else {
        paint.background = c.btnFace;
        wanted = enabled ? c.menuText : c.grayText;
        // A selected disabled item takes the branch above and is not embossed. The emboss colour
        // is filled in either way, so the flag decides whether it counts.
        paint.embossed = !enabled && !platform::IsDark(c.btnFace);
        paint.emboss = c.btnHighlight;
    }
    if (enabled) {
        paint.text = platform::TextOn(wanted, paint.background);
    } else {
        paint.text = platform::ReadableOn(wanted, paint.background, platform::kFadedTextContrast);
    }
    return paint;
}

SystemColours EmbossColours(const SystemColours& colours, const QColor& background) {
    SystemColours emboss = colours;
    emboss.btnShadow = platform::ReadableOn(colours.btnShadow, background, 2.0);
    // A light copy in the background's own colour disappears into it, so the painting code needs
    // no special case.
    if (platform::IsDark(background)) emboss.btnHighlight = background;
    return emboss;
}

}  // namespace iconmenu
