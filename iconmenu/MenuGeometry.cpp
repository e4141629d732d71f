/*
 * Works out the pixel sizes and positions of one item and pads labels so that a popup's shortcuts
 * line up. It keeps no state, and text is measured through a function the caller supplies.
 * AlignShortcuts rewrites the strings, so it has to run before MeasureItem if the padding is to
 * count in the width.
 */
#include "iconmenu/MenuGeometry.h"

#include <algorithm>

namespace iconmenu {

ItemSize MeasureItem(bool separator, const QString& text, const TextWidth& textWidth, int menuLineHeight,
                     PictureSize picture) {
    if (separator) return {0, menuLineHeight / 2};
    // For a 16 by 15 picture, text 80 wide and a line height of 20, this gives 113 by 20.
    return {textWidth(text) + 2 * picture.width + 1, std::max(menuLineHeight, picture.height + 4)};
}

int MenuLineHeight(int fontHeight) { return fontHeight + 6; }

ItemGeometry LayOutItem(const Edges& item, bool hasPicture, bool flatLook, PictureSize picture) {
    ItemGeometry g;
    // An item 23 high with a picture 15 high gives v = 2, so the box covers rows 2 to 20. In an
    // item too short for the box, v stays 0 and the box overhangs the bottom.
    const int v = std::max(0, (item.height() - picture.height - 4) / 2);
    g.pictureBox = {item.left, item.top + v, item.left + picture.width + 4, item.top + v + picture.height + 4};
    g.pictureX = item.left + (flatLook ? 3 : 2);
    g.pictureY = item.top + v + 2;
    g.column = {item.left, item.top, item.left + picture.width + 5, item.bottom};
    g.text = {item.left + picture.width + 9, item.top - 1, item.right, item.bottom - 1};
    g.shortcut = g.text;
    g.shortcut.right -= picture.width;
    g.highlight = item;
    if (hasPicture) g.highlight.left = item.left + picture.width + 5;
    g.separatorY = item.top + item.height() / 2;
    g.flatSeparatorLeft = g.column.right + 4;
    return g;
}

QString LabelOf(const QString& text) {
    const qsizetype tab = text.indexOf(u'\t');
    return tab < 0 ? text : text.left(tab);
}

QString ShortcutOf(const QString& text) {
    // The last tab counts here but the first in LabelOf, so a middle part between two tabs belongs
    // to neither.
    const qsizetype tab = text.lastIndexOf(u'\t');
    return tab < 0 ? QString() : text.mid(tab + 1);
}

void AlignShortcuts(std::vector<QString*>& texts, const TextWidth& textWidth) {
    int widest = 0;
    // Labels without a shortcut also count towards the widest, although they are not padded below.
    for (const QString* text : texts) widest = std::max(widest, textWidth(LabelOf(*text) + u' '));
    for (QString* text : texts) {
        const qsizetype tab = text->indexOf(u'\t');
        if (tab < 0) continue;
        QString label = text->left(tab);
        const QString rest = text->mid(tab);
        // A blank that measures nothing would never reach the width.
        if (textWidth(QStringLiteral(" ")) <= 0) continue;
        while (textWidth(label) < widest) label += u' ';
        *text = label + rest;
    }
}

}  // namespace iconmenu
