#include "iconmenu/MenuColours.h"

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
    return face.rgb() != menu.rgb() ? MenuLook::Flat : MenuLook::Classic;
}

QColor Lighten(const QColor& colour, double f) {
    if (!(f > 0.0 && f <= 1.0)) return colour;
    auto channel = [f](int x) { return static_cast<int>(x + f * (255 - x)); };
    return QColor(channel(colour.red()), channel(colour.green()), channel(colour.blue()));
}

}  // namespace iconmenu
