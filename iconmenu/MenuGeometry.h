#pragma once
// Where the icon menu puts things: the size of an item and, inside an item's
// rectangle, the picture box, the picture, the text and the highlight. Plain
// arithmetic so tests check it without a window.
//
// Rectangles are edges: left and top inside, right and bottom just outside.

#include <QRect>
#include <QString>
#include <functional>
#include <vector>

namespace iconmenu {

struct Edges {
    int left = 0, top = 0, right = 0, bottom = 0;
    int width() const { return right - left; }
    int height() const { return bottom - top; }
    QRect toRect() const { return QRect(left, top, right - left, bottom - top); }
    bool operator==(const Edges&) const = default;
};

struct PictureSize {
    int width = 16;
    int height = 15;
};

using TextWidth = std::function<int(const QString&)>;

struct ItemSize {
    int width = 0;
    int height = 0;
};

// The size of one item. menuLineHeight is the height of a menu-bar line.
ItemSize MeasureItem(bool separator, const QString& text, const TextWidth& textWidth, int menuLineHeight,
                     PictureSize picture = {});

// A menu line as tall as the menu font needs, with the bar's margins.
int MenuLineHeight(int fontHeight);

struct ItemGeometry {
    Edges pictureBox;  // the raised frame of a highlighted classic item
    int pictureX = 0;  // where the picture goes
    int pictureY = 0;
    Edges column;        // the picture column, full height
    Edges text;          // the label, left-aligned, vertically centred
    Edges shortcut;      // the shortcut, right-aligned
    Edges highlight;     // classic look: what the highlight colour covers
    int separatorY = 0;  // the etched line of a separator
    int flatSeparatorLeft = 0;
};

ItemGeometry LayOutItem(const Edges& item, bool hasPicture, bool flatLook, PictureSize picture = {});

// The text before the first tab and the text after the last tab (empty when
// the text has no tab).
QString LabelOf(const QString& text);
QString ShortcutOf(const QString& text);

// Pads the label of every item that has a shortcut with blanks until it is at
// least as wide as the widest label plus one blank, so the shortcuts of a
// popup start in one column.
void AlignShortcuts(std::vector<QString*>& texts, const TextWidth& textWidth);

}  // namespace iconmenu
