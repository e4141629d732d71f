/*
 * Builds a tree of menus from a flat template, puts toolbar pictures beside its commands and draws
 * the items itself. Each menu owns a record per item, found again from its QAction when the style
 * measures or paints, because the action holds only the label while the record holds the full
 * text, flags and picture. Commands at any depth are reported by the root's commandTriggered
 * signal. Pictures are matched to commands already in the tree, so they are added after loading,
 * and again after each reload, which throws the records away.
 */
#include "iconmenu/IconMenu.h"

#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <algorithm>
#include <cmath>

#include "artwork/Pictures.h"
#include "iconmenu/IconMenuStyle.h"
#include "iconmenu/MenuColours.h"
#include "iconmenu/MenuPictures.h"

using iconmenu::Edges;
using iconmenu::ItemGeometry;
using iconmenu::ItemSize;
using iconmenu::MenuLook;
using iconmenu::SystemColours;

IconMenu::IconMenu(QWidget* parent) : QMenu(parent) {}

IconMenu::~IconMenu() { DestroyIconMenu(); }

// An unknown id or an empty template returns false before anything is destroyed, so the menu keeps
// its present items.
bool IconMenu::LoadFromResource(int id) {
    const auto items = resources::FindMenuTemplate(id);
    if (items.empty()) return false;
    return LoadFromResource(items);
}

// The template is a flat list in which a popup's entries follow the popup itself, and the end flag
// marks the last entry of a level. A stack of open levels turns that back into a tree. Example:
// File (popup), Open, Exit (end), Help (popup, end), About (end). Exit closes File and leaves the
// root open; About closes Help, and since Help was the root's last entry the root closes with it.
// Entries after that are ignored.
bool IconMenu::LoadFromResource(std::span<const resources::MenuTemplateItem> items) {
    if (items.empty()) return false;
    DestroyIconMenu();
    if (!m_style) {
        // The widgets do not own their style; the root keeps it as a child.
        m_style = new iconmenu::IconMenuStyle;
        m_style->setParent(this);
    }
    setStyle(m_style);

    struct Level {
        IconMenu* menu;
        bool ended = false;
        bool endsWithPopup = false;  // ends when its open popup closes
    };
    std::vector<Level> levels{{this}};
    for (const auto& entry : items) {
        if (levels.empty()) break;
        const QString text = QString::fromUtf16(entry.text);
        // The end flag only describes the template's structure, so it is kept out of the item's
        // own flags.
        const unsigned flags = entry.flags & ~unsigned{resources::kMenuEnd};
        if (entry.flags & resources::kMenuPopup) {
            // This is the last entry of its level, but its own entries still follow, so the level
            // may only close once the popup has.
            if (entry.flags & resources::kMenuEnd) levels.back().endsWithPopup = true;
            auto* popup = new IconMenu(levels.back().menu);
            popup->m_sharesParentSettings = true;
            popup->m_iconWidth = m_iconWidth;
            popup->m_iconHeight = m_iconHeight;
            // QWidget::setStyle does not reach child widgets, so every popup is given the root's
            // style directly.
            popup->setStyle(m_style);
            levels.back().menu->AppendOwnerDrawn(this, text, flags, 0, popup);
            levels.push_back({popup});
            continue;
        }
        levels.back().menu->AppendOwnerDrawn(this, text, flags, entry.commandId, nullptr);
        if (entry.flags & resources::kMenuEnd) levels.back().ended = true;
        // One entry can close several levels, when each closed popup was the last entry of the
        // level above it.
        while (!levels.empty() && levels.back().ended) {
            // Done only when the level is complete, as the shortcut column depends on all its
            // texts.
            levels.back().menu->LineUpShortcuts();
            levels.pop_back();
            if (!levels.empty() && levels.back().endsWithPopup) levels.back().ended = true;
        }
    }
    // The titles of the menu itself are drawn by the menu bar.
    for (auto& item : m_items) item->flags = MF_STRING | MF_BYPOSITION | (item->popup ? MF_POPUP : 0);
    return true;
}

// Makes one record and its action in this menu. A popup wins over the command id, and an id of 0
// without a popup means a separator. The root is passed along because commands are reported there,
// however deep this menu lies.
void IconMenu::AppendOwnerDrawn(IconMenu* root, const QString& text, unsigned flags, unsigned commandId,
                                IconMenu* popup) {
    auto item = std::make_unique<IconMenuItem>();
    item->text = text;
    item->commandId = commandId;
    item->popup = popup;
    const QString label = iconmenu::LabelOf(text);
    QAction* action = nullptr;
    if (popup) {
        item->flags = flags | MF_OWNERDRAW;
        popup->setTitle(label);
        action = addMenu(popup);
        // QMenu::addMenu does not take ownership, so the popup is listed here for DestroyIconMenu
        // to delete.
        m_popups.push_back(popup);
    } else if (commandId == 0) {
        item->flags = MF_SEPARATOR | MF_OWNERDRAW;
        action = addSeparator();
    } else {
        item->flags = flags | MF_OWNERDRAW;
        // The action carries the label only: the shortcut column is the item's
        // own text, so the menu must not add a column of its own.
        action = addAction(label);
        action->setData(commandId);
        // The root is also the connection's context, so Qt drops the connection when the root
        // goes. Listeners need to connect to the root alone.
        connect(action, &QAction::triggered, root,
                [root, commandId] { emit root->commandTriggered(static_cast<int>(commandId)); });
    }
    item->action = action;
    // The map holds a plain pointer to the record. It stays good when m_items grows, because only
    // the unique_ptr moves, not the record.
    m_byAction[action] = item.get();
    m_items.push_back(std::move(item));
}

// Passes pointers to the records' texts so they are aligned in place; the actions keep their bare
// labels. Widths come from this menu's font, so a later font change would call for a new
// alignment.
void IconMenu::LineUpShortcuts() {
    std::vector<QString*> texts;
    for (auto& item : m_items) texts.push_back(&item->text);
    iconmenu::AlignShortcuts(texts, [this](const QString& t) { return TextWidth(t); });
}

int IconMenu::TextWidth(const QString& text) const { return QFontMetrics(font()).horizontalAdvance(text); }

// Returns false if any toolbar or its strip is missing, but still handles the others. When two
// toolbars carry the same command, the later one's picture stays.
bool IconMenu::AddToolbarPictures(const int* ids, int count) {
    bool allLoaded = true;
    const SystemColours colours = SystemColours::FromPalette(palette());
    // Drawn for the finest screen, so no picture is ever blown up.
    const int scale = std::max(1, static_cast<int>(std::ceil(qApp->devicePixelRatio())));
    for (int n = 0; n < count; ++n) {
        const resources::ToolbarTemplate* toolbar = resources::FindToolbarTemplate(ids[n]);
        const QImage strip = artwork::MenuPictureStrip(ids[n], scale);
        if (!toolbar || strip.isNull()) {
            allLoaded = false;
            continue;
        }
        const QImage bitmap = iconmenu::PrepareToolbarBitmap(strip, colours);
        // The strip is drawn scale times larger, so its cells are too: at scale 2 a 16-pixel
        // picture takes 32 pixels, and a strip 320 wide holds 10.
        const int width = toolbar->pictureWidth * scale;
        const int height = toolbar->pictureHeight * scale;
        const int pictureCount = bitmap.width() / width;
        int pictureIndex = 0;  // separators take no picture
        // Buttons {10, 0, 11} show the counting: command 10 takes picture 0, the separator none,
        // and command 11 picture 1 although its index is 2.
        for (std::size_t index = 0; index < toolbar->buttons.size(); ++index) {
            const unsigned command = toolbar->buttons[index];
            if (command == 0) continue;
            const int number = pictureIndex > 0 ? pictureIndex : static_cast<int>(index);
            ++pictureIndex;
            // A strip with fewer pictures than buttons leaves the remaining commands without one.
            if (number >= pictureCount) continue;
            // A command may stand in several popups; all its items share the one pixmap.
            const std::vector<IconMenuItem*> targets = FindItems(command);
            if (targets.empty()) continue;
            QImage cut =
                bitmap.copy(number * width, 0, width, height).scaled(m_iconWidth * scale, m_iconHeight * scale);
            // Makes the enlarged picture draw at its logical size: 32 pixels at ratio 2 take up
            // 16.
            cut.setDevicePixelRatio(scale);
            const QPixmap picture = QPixmap::fromImage(cut);
            for (IconMenuItem* item : targets) {
                item->pictures = picture;
                item->pictureSlot = 0;
                item->pictureNumber = 0;
                item->flags = (item->flags & ~MF_BYPOSITION) | MF_OWNERDRAW | MF_BYCOMMAND;
            }
        }
    }
    return allLoaded;
}

// Used both by the destructor and before a reload, and harmless on an empty menu. clear() leaves a
// popup's title action alone, since that belongs to the popup; deleting the popup removes it and,
// through its own destructor, everything below. The map is emptied before the records it points
// to. The style is kept for the next load.
void IconMenu::DestroyIconMenu() {
    clear();  // deletes the item actions, which the menu owns
    for (IconMenu* popup : m_popups) delete popup;
    m_popups.clear();
    m_byAction.clear();
    m_items.clear();
}

// Only popups go on the bar; a plain command at the top level is left out. The bar does not own
// them, so this menu must stay alive while they are shown, and after a reload they have to be
// installed again.
void IconMenu::InstallIn(QMenuBar* bar) {
    for (auto& item : m_items)
        if (item->popup) bar->addMenu(item->popup);
}

// Knows this menu's own actions only, not those inside its popups; any other action gives null.
IconMenuItem* IconMenu::ItemFor(const QAction* action) const {
    auto it = m_byAction.find(action);
    return it == m_byAction.end() ? nullptr : it->second;
}

// Searches depth first, in menu order. Popup titles and separators, which both store command 0,
// are not returned. The pointers hold only until the next load or destruction.
std::vector<IconMenuItem*> IconMenu::FindItems(unsigned commandId) const {
    std::vector<IconMenuItem*> found;
    for (const auto& item : m_items) {
        if (item->popup) {
            auto inner = item->popup->FindItems(commandId);
            found.insert(found.end(), inner.begin(), inner.end());
        } else if (!item->isSeparator() && item->commandId == commandId) {
            found.push_back(item.get());
        }
    }
    return found;
}

std::vector<QAction*> IconMenu::FindActions(unsigned commandId) const {
    std::vector<QAction*> actions;
    for (IconMenuItem* item : FindItems(commandId)) actions.push_back(item->action);
    return actions;
}

// The base call comes first because it fills the text from the action, which has the label alone.
// An action without a record keeps that text.
void IconMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    // The style measures the full text: label, the blanks, the tab, the shortcut.
    if (const IconMenuItem* item = ItemFor(action)) option->text = item->text;
}

ItemSize IconMenu::MeasureItem(const IconMenuItem& item) const {
    const int lineHeight = iconmenu::MenuLineHeight(QFontMetrics(font()).height());
    return iconmenu::MeasureItem(
        item.isSeparator(), item.text, [this](const QString& t) { return TextWidth(t); }, lineHeight, Picture());
}

namespace {

// A dark line with a light one below it, so it takes two pixels in height. The right end is
// exclusive, and an empty span draws nothing.
void EtchedLine(QPainter& p, int left, int right, int y, const SystemColours& c) {
    if (right <= left) return;
    p.fillRect(left, y, right - left, 1, c.btnShadow);
    p.fillRect(left, y + 1, right - left, 1, c.btnHighlight);
}

// Light at the top and left, dark at the bottom and right. The dark sides come last and so take
// the corners they share with the light ones. The box's right and bottom are exclusive, hence the
// - 1.
void RaisedFrame(QPainter& p, const Edges& box, const SystemColours& c) {
    p.fillRect(box.left, box.top, box.width(), 1, c.btnHighlight);
    p.fillRect(box.left, box.top, 1, box.height(), c.btnHighlight);
    p.fillRect(box.left, box.bottom - 1, box.width(), 1, c.btnShadow);
    p.fillRect(box.right - 1, box.top, 1, box.height(), c.btnShadow);
}

// Four one-pixel columns, 7, 5, 3 and 1 high, form a triangle pointing right around cy. It starts
// 9 pixels from the right edge and so leaves 5 free.
void SubmenuArrow(QPainter& p, const Edges& item, const QColor& colour) {
    const int cx = item.right - 9;
    const int cy = item.top + item.height() / 2;
    for (int i = 0; i < 4; ++i) p.fillRect(cx + i, cy - 3 + i, 1, 7 - 2 * i, colour);
}

}  // namespace

namespace {

// The label at the left and the shortcut at the right of the item's text
// places, moved by (dx, dy) for an embossed copy.
void DrawItemTexts(QPainter& p, const ItemGeometry& g, const QString& text, const QColor& colour, int dx = 0,
                   int dy = 0) {
    // TextShowMnemonic draws the label's ampersand as an underline instead of a character.
    const int flags = Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::AlignVCenter;
    const QString shortcut = iconmenu::ShortcutOf(text);
    p.setPen(colour);
    p.drawText(g.text.toRect().translated(dx, dy), flags | Qt::AlignLeft, iconmenu::LabelOf(text));
    if (!shortcut.isEmpty()) p.drawText(g.shortcut.toRect().translated(dx, dy), flags | Qt::AlignRight, shortcut);
}

void DrawSeparator(QPainter& p, const Edges& e, const ItemGeometry& g, bool flat, const QColor& bg,
                   const SystemColours& c) {
    p.fillRect(e.toRect(), bg);
    if (flat) {
        p.fillRect(g.column.toRect(), c.btnFace);
        EtchedLine(p, g.flatSeparatorLeft, e.right, g.separatorY, c);
    } else {
        EtchedLine(p, e.left, e.right, g.separatorY, c);
    }
}

// The item's ground: the flat look's picture column or outlined highlight,
// the classic look's highlight beside a raised picture frame.
void FillItemGround(QPainter& p, const Edges& e, const ItemGeometry& g, bool flat, bool enabled, bool selected,
                    bool hasPicture, const QColor& bg, const iconmenu::ItemColours& paint, const SystemColours& c) {
    if (flat) {
        if (selected) {
            p.fillRect(e.toRect(), paint.background);
            p.setPen(c.highlight);
            p.setBrush(Qt::NoBrush);
            // With a one-pixel pen drawRect covers one pixel more than the size it is given, so a
            // width of 100 is passed as 99 to stay inside the item.
            p.drawRect(e.left, e.top, e.width() - 1, e.height() - 1);
        } else {
            p.fillRect(e.toRect(), bg);
            p.fillRect(g.column.toRect(), c.btnFace);
        }
    } else if (selected) {
        // The highlight may not cover the whole item, so the ground is filled first.
        p.fillRect(e.toRect(), bg);
        p.fillRect(g.highlight.toRect(), paint.background);
        if (hasPicture && enabled) {
            p.fillRect(g.pictureBox.toRect(), bg);
            RaisedFrame(p, g.pictureBox, c);
        }
    } else {
        p.fillRect(e.toRect(), bg);
    }
}

// A disabled item's picture: its ink embossed on the ground.
void DrawEmbossedPicture(QPainter& p, const ItemGeometry& g, const IconMenuItem& item, const QColor& ground,
                         const SystemColours& c) {
    iconmenu::PaintEmbossed(p, g.pictureX, g.pictureY, iconmenu::EmbossInk(item.pictures.toImage(), c), ground,
                            iconmenu::EmbossColours(c, ground));
}

}  // namespace

void IconMenu::DrawDisabledFlatItem(QPainter& painter, const QRect& rect, const IconMenuItem& item,
                                    const iconmenu::ItemColours& paint, const SystemColours& c) const {
    // Composed off screen and copied in one step, at the device's own pixel
    // ratio so its text stays as sharp as the rest.
    const qreal ratio = painter.device()->devicePixelRatioF();
    // The buffer is sized in device pixels: an item of 200 by 22 at ratio 1.5 gets 300 by 33.
    // Setting the ratio afterwards lets the drawing below keep logical coordinates.
    QPixmap buffer(rect.size() * ratio);
    buffer.setDevicePixelRatio(ratio);
    QPainter off(&buffer);
    // A new painter starts with the pixmap's default font, not the menu's.
    off.setFont(painter.font());
    const Edges local{0, 0, rect.width(), rect.height()};
    const auto g = iconmenu::LayOutItem(local, item.hasPicture(), true, Picture());
    // A new pixmap's contents are undefined, so the first fill has to cover all of it.
    off.fillRect(local.toRect(), paint.background);
    off.fillRect(g.column.toRect(), c.btnFace);
    if (item.hasPicture()) DrawEmbossedPicture(off, g, item, c.btnFace, c);
    DrawItemTexts(off, g, item.text, paint.text);
    if (item.popup) SubmenuArrow(off, local, paint.text);
    // Painting on the buffer must end before the buffer itself is drawn.
    off.end();
    painter.drawPixmap(rect.topLeft(), buffer);
}

// Colours and look are worked out anew at each call, so a changed palette or another device shows
// at the next paint. Disabled items in the flat look take their own path through a buffer;
// separators stop after their line; the rest is layered as ground, picture, text and arrow.
void IconMenu::DrawItem(QPainter& painter, const QRect& rect, const IconMenuItem& item, bool enabled,
                        bool selected) const {
    const SystemColours c = SystemColours::FromPalette(palette());
    const MenuLook look = iconmenu::ChooseLook(painter.device()->depth(), c.btnFace, c.menu);
    const bool flat = look == MenuLook::Flat;
    const iconmenu::ItemColours paint = iconmenu::ColoursOfItem(look, c, enabled, selected);
    if (flat && !enabled && !item.isSeparator()) {
        DrawDisabledFlatItem(painter, rect, item, paint, c);
        return;
    }

    // Edges are exclusive at the right and bottom, while QRect::right() is the last pixel inside:
    // left 10 and width 100 give 109 there but 110 here. Hence the sums.
    const Edges e{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    const auto g = iconmenu::LayOutItem(e, item.hasPicture(), flat, Picture());
    const QColor bg = flat ? c.menu : c.btnFace;
    if (item.isSeparator()) {
        DrawSeparator(painter, e, g, flat, bg, c);
        return;
    }
    FillItemGround(painter, e, g, flat, enabled, selected, item.hasPicture(), bg, paint, c);
    if (item.hasPicture()) {
        if (enabled)
            painter.drawPixmap(g.pictureX, g.pictureY, item.pictures);
        else
            DrawEmbossedPicture(painter, g, item, bg, c);
    }
    // The embossed copy goes one pixel down and right, and before the real text, which must lie on
    // top of it.
    if (paint.embossed) DrawItemTexts(painter, g, item.text, paint.emboss, 1, 1);
    DrawItemTexts(painter, g, item.text, paint.text);
    if (item.popup) SubmenuArrow(painter, e, paint.text);
}
