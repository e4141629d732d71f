#pragma once
// The system colours the icon menu paints with, taken from a Qt palette, and
// the choice between its two looks.

#include <QColor>
#include <QPalette>

namespace iconmenu {

// The colours by their old system names. The palette has no menu role of its
// own; menus are painted on the window colour, so "menu" is the window colour.
struct SystemColours {
    QColor btnFace;    // 3-D face: the picture column, the classic background
    QColor menu;       // menu background
    QColor highlight;  // selected item
    QColor highlightText;
    QColor menuText;
    QColor grayText;  // disabled text
    QColor btnShadow;
    QColor btnHighlight;
    QColor btnText;

    static SystemColours FromPalette(const QPalette& palette);
};

enum class MenuLook { Classic, Flat };

// A palette device (256 colours or fewer) always gets the classic look; else
// the flat look when the face and menu colours differ.
MenuLook ChooseLook(int deviceDepth, const QColor& face, const QColor& menu);

// Moves each channel the fraction f (0 < f <= 1) of the way to 255,
// truncating; any other f leaves the colour as it is.
QColor Lighten(const QColor& colour, double f);

// What one item is painted with: the background its text sits on and the
// text (label, shortcut and submenu arrow), plus the light copy a disabled
// classic item's text is embossed with. The colours are the look's own
// except where a colour scheme pairs text with a background it does not
// read on (a light scheme may give disabled text the menu's own white):
// then ordinary text becomes black or white, whichever reads, and disabled
// text moves towards it only until it reaches 3:1, so it still looks faded.
// An etched look needs a light edge on a mid face; on a dark face the light
// copy only smears the text, so there it is left out.
struct ItemColours {
    QColor background;
    QColor text;
    bool embossed = false;
    QColor emboss;
};
ItemColours ColoursOfItem(MenuLook look, const SystemColours& colours, bool enabled, bool selected);

// The colours a disabled item's picture is embossed with on this background:
// the scheme's, except that the ink stands at least 2:1 apart from the
// background and, on a dark background, the light copy is left out.
SystemColours EmbossColours(const SystemColours& colours, const QColor& background);

}  // namespace iconmenu
