#pragma once
// The main window's menu: every item of every popup drawn by the program, with
// the toolbar's picture beside each command that also sits on the toolbar, the
// shortcuts of a popup lined up in one column, and one of two looks (classic:
// raised picture and highlight beside the column; flat: a tinted, framed
// highlight over the whole item) chosen from the display and its colours.
//
// The loaded object is the root; its popups are IconMenu objects of their
// own, children of the root, which keeps them, their item records and their
// pictures until DestroyIconMenu. The top-level titles are ordinary items that
// the menu bar draws.

#include <QMenu>
#include <QPixmap>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "iconmenu/MenuGeometry.h"
#include "resources/MenuTable.h"

class QMenuBar;
class QStyleOptionMenuItem;

namespace iconmenu {
class IconMenuStyle;
struct ItemColours;
struct SystemColours;
}  // namespace iconmenu

// The menu-item flags an item record keeps (MF_STRING, MF_POPUP, ...) are
// those of resources/MenuTable.h.
using resources::MF_BYCOMMAND;
using resources::MF_BYPOSITION;
using resources::MF_OWNERDRAW;
using resources::MF_POPUP;
using resources::MF_SEPARATOR;
using resources::MF_STRING;

class IconMenu;

struct IconMenuItem {
    QString text;            // as read, after the shortcuts were lined up
    int pictureSlot = -1;    // 0 when pictures holds the item's picture
    int pictureNumber = -1;  // 0 when the item has a picture
    unsigned flags = 0;
    unsigned commandId = 0;  // 0 for separators and popups
    IconMenu* popup = nullptr;
    QPixmap pictures;  // the item's own copy of its picture
    QAction* action = nullptr;

    bool hasPicture() const { return pictureSlot == 0 && !pictures.isNull(); }
    bool isSeparator() const { return (flags & MF_SEPARATOR) != 0; }
};

class IconMenu : public QMenu {
    Q_OBJECT
public:
    explicit IconMenu(QWidget* parent = nullptr);
    ~IconMenu() override;

    // Loads menu template id (128: the main menu). False when there is none.
    virtual bool LoadFromResource(int id);
    // Loads the given template; the loader's level stack walks its flags.
    virtual bool LoadFromResource(std::span<const resources::MenuTemplateItem> items);
    // Gives pictures to the items whose commands are on these toolbars; true
    // only when every toolbar and its bitmap were found.
    bool AddToolbarPictures(const int* ids, int count);
    // Releases the popups, item records and pictures, and empties the menu.
    virtual void DestroyIconMenu();

    // Puts the top-level titles, with their popups, on a menu bar.
    void InstallIn(QMenuBar* bar);

    iconmenu::ItemSize MeasureItem(const IconMenuItem& item) const;
    void DrawItem(QPainter& painter, const QRect& rect, const IconMenuItem& item, bool enabled, bool selected) const;

    const std::vector<std::unique_ptr<IconMenuItem>>& items() const { return m_items; }
    const std::vector<IconMenu*>& popups() const { return m_popups; }
    IconMenuItem* ItemFor(const QAction* action) const;
    // Every action of the tree with this command id, depth first, in item order.
    std::vector<QAction*> FindActions(unsigned commandId) const;
    std::vector<IconMenuItem*> FindItems(unsigned commandId) const;

    int m_iconWidth = 16;
    int m_iconHeight = 15;
    bool m_sharesParentSettings = false;

signals:
    // A command item of this menu or of any of its popups was chosen.
    void commandTriggered(int commandId);

protected:
    void initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const override;

private:
    void AppendOwnerDrawn(IconMenu* root, const QString& text, unsigned flags, unsigned commandId, IconMenu* popup);
    void LineUpShortcuts();
    // A disabled item of the flat look, whose text is drawn once, off screen.
    void DrawDisabledFlatItem(QPainter& painter, const QRect& rect, const IconMenuItem& item,
                              const iconmenu::ItemColours& paint, const iconmenu::SystemColours& c) const;
    int TextWidth(const QString& text) const;
    iconmenu::PictureSize Picture() const { return {m_iconWidth, m_iconHeight}; }

    std::vector<std::unique_ptr<IconMenuItem>> m_items;
    std::vector<IconMenu*> m_popups;
    std::unordered_map<const QAction*, IconMenuItem*> m_byAction;
    iconmenu::IconMenuStyle* m_style = nullptr;  // owned by the root, shared by its popups
};
