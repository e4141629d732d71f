#include "iconmenu/IconMenu.h"

#include <QApplication>
#include <QMenuBar>
#include <QPainter>
#include <QStyleOptionMenuItem>
#include <algorithm>
#include <cmath>

#include "iconmenu/IconMenuStyle.h"
#include "iconmenu/MenuColours.h"
#include "iconmenu/MenuPictures.h"
#include "resources/Pictures.h"

using iconmenu::Edges;
using iconmenu::ItemSize;
using iconmenu::MenuLook;
using iconmenu::SystemColours;

CIconMenu::CIconMenu(QWidget* parent) : QMenu(parent) {}

CIconMenu::~CIconMenu() { DestroyIconMenu(); }

bool CIconMenu::LoadFromResource(int id) {
    const auto items = resources::FindMenuTemplate(id);
    if (items.empty()) return false;
    return LoadFromResource(items);
}

bool CIconMenu::LoadFromResource(std::span<const resources::MenuTemplateItem> items) {
    if (items.empty()) return false;
    DestroyIconMenu();
    if (!m_style) {
        // The widgets do not own their style; the root keeps it as a child.
        m_style = new iconmenu::IconMenuStyle;
        m_style->setParent(this);
    }
    setStyle(m_style);

    struct Level {
        CIconMenu* menu;
        bool ended = false;
        bool endsWithPopup = false;  // ends when its open popup closes
    };
    std::vector<Level> levels{{this}};
    for (const auto& entry : items) {
        if (levels.empty()) break;
        const QString text = QString::fromUtf16(entry.text);
        const unsigned flags = entry.flags & ~unsigned{resources::kMenuEnd};
        if (entry.flags & resources::kMenuPopup) {
            if (entry.flags & resources::kMenuEnd) levels.back().endsWithPopup = true;
            auto* popup = new CIconMenu(levels.back().menu);
            popup->m_sharesParentSettings = true;
            popup->m_iconWidth = m_iconWidth;
            popup->m_iconHeight = m_iconHeight;
            popup->setStyle(m_style);
            levels.back().menu->AppendOwnerDrawn(this, text, flags, 0, popup);
            levels.push_back({popup});
            continue;
        }
        levels.back().menu->AppendOwnerDrawn(this, text, flags, entry.commandId, nullptr);
        if (entry.flags & resources::kMenuEnd) levels.back().ended = true;
        while (!levels.empty() && levels.back().ended) {
            levels.back().menu->LineUpShortcuts();
            levels.pop_back();
            if (!levels.empty() && levels.back().endsWithPopup) levels.back().ended = true;
        }
    }
    // The titles of the menu itself are drawn by the menu bar.
    for (auto& item : m_items) item->flags = MF_STRING | MF_BYPOSITION | (item->popup ? MF_POPUP : 0);
    return true;
}

void CIconMenu::AppendOwnerDrawn(CIconMenu* root, const QString& text, unsigned flags, unsigned commandId,
                                 CIconMenu* popup) {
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
        connect(action, &QAction::triggered, root,
                [root, commandId] { emit root->commandTriggered(static_cast<int>(commandId)); });
    }
    item->action = action;
    m_byAction[action] = item.get();
    m_items.push_back(std::move(item));
}

void CIconMenu::LineUpShortcuts() {
    std::vector<QString*> texts;
    for (auto& item : m_items) texts.push_back(&item->text);
    iconmenu::AlignShortcuts(texts, [this](const QString& t) { return TextWidth(t); });
}

int CIconMenu::TextWidth(const QString& text) const { return QFontMetrics(font()).horizontalAdvance(text); }

bool CIconMenu::AddToolbarPictures(const int* ids, int count) {
    bool allLoaded = true;
    const SystemColours colours = SystemColours::FromPalette(palette());
    // Drawn for the finest screen, so no picture is ever blown up.
    const int scale = std::max(1, static_cast<int>(std::ceil(qApp->devicePixelRatio())));
    for (int n = 0; n < count; ++n) {
        const resources::ToolbarTemplate* toolbar = resources::FindToolbarTemplate(ids[n]);
        const QImage strip = resources::MenuPictureStrip(ids[n], scale);
        if (!toolbar || strip.isNull()) {
            allLoaded = false;
            continue;
        }
        const QImage bitmap = iconmenu::PrepareToolbarBitmap(strip, colours);
        const int width = toolbar->pictureWidth * scale;
        const int height = toolbar->pictureHeight * scale;
        const int pictureCount = bitmap.width() / width;
        int pictureIndex = 0;  // separators take no picture
        for (std::size_t index = 0; index < toolbar->buttons.size(); ++index) {
            const unsigned command = toolbar->buttons[index];
            if (command == 0) continue;
            const int number = pictureIndex > 0 ? pictureIndex : static_cast<int>(index);
            ++pictureIndex;
            if (number >= pictureCount) continue;
            const std::vector<IconMenuItem*> targets = FindItems(command);
            if (targets.empty()) continue;
            QImage cut =
                bitmap.copy(number * width, 0, width, height).scaled(m_iconWidth * scale, m_iconHeight * scale);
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

void CIconMenu::DestroyIconMenu() {
    clear();  // deletes the item actions, which the menu owns
    for (CIconMenu* popup : m_popups) delete popup;
    m_popups.clear();
    m_byAction.clear();
    m_items.clear();
}

void CIconMenu::InstallIn(QMenuBar* bar) {
    for (auto& item : m_items)
        if (item->popup) bar->addMenu(item->popup);
}

IconMenuItem* CIconMenu::ItemFor(const QAction* action) const {
    auto it = m_byAction.find(action);
    return it == m_byAction.end() ? nullptr : it->second;
}

std::vector<IconMenuItem*> CIconMenu::FindItems(unsigned commandId) const {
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

std::vector<QAction*> CIconMenu::FindActions(unsigned commandId) const {
    std::vector<QAction*> actions;
    for (IconMenuItem* item : FindItems(commandId)) actions.push_back(item->action);
    return actions;
}

void CIconMenu::initStyleOption(QStyleOptionMenuItem* option, const QAction* action) const {
    QMenu::initStyleOption(option, action);
    // The style measures the full text: label, the blanks, the tab, the shortcut.
    if (const IconMenuItem* item = ItemFor(action)) option->text = item->text;
}

ItemSize CIconMenu::MeasureItem(const IconMenuItem& item) const {
    const int lineHeight = iconmenu::MenuLineHeight(QFontMetrics(font()).height());
    return iconmenu::MeasureItem(
        item.isSeparator(), item.text, [this](const QString& t) { return TextWidth(t); }, lineHeight, Picture());
}

namespace {

void EtchedLine(QPainter& p, int left, int right, int y, const SystemColours& c) {
    if (right <= left) return;
    p.fillRect(left, y, right - left, 1, c.btnShadow);
    p.fillRect(left, y + 1, right - left, 1, c.btnHighlight);
}

void RaisedFrame(QPainter& p, const Edges& box, const SystemColours& c) {
    p.fillRect(box.left, box.top, box.width(), 1, c.btnHighlight);
    p.fillRect(box.left, box.top, 1, box.height(), c.btnHighlight);
    p.fillRect(box.left, box.bottom - 1, box.width(), 1, c.btnShadow);
    p.fillRect(box.right - 1, box.top, 1, box.height(), c.btnShadow);
}

void SubmenuArrow(QPainter& p, const Edges& item, const QColor& colour) {
    const int cx = item.right - 9;
    const int cy = item.top + item.height() / 2;
    for (int i = 0; i < 4; ++i) p.fillRect(cx + i, cy - 3 + i, 1, 7 - 2 * i, colour);
}

}  // namespace

void CIconMenu::DrawItem(QPainter& painter, const QRect& rect, const IconMenuItem& item, bool enabled,
                         bool selected) const {
    const SystemColours c = SystemColours::FromPalette(palette());
    const MenuLook look = iconmenu::ChooseLook(painter.device()->depth(), c.btnFace, c.menu);
    const bool flat = look == MenuLook::Flat;
    const iconmenu::ItemColours paint = iconmenu::ColoursOfItem(look, c, enabled, selected);

    // A disabled flat item is composed off screen and copied in one step, at
    // the device's own pixel ratio so its text stays as sharp as the rest.
    if (flat && !enabled && !item.isSeparator()) {
        const qreal ratio = painter.device()->devicePixelRatioF();
        QPixmap buffer(rect.size() * ratio);
        buffer.setDevicePixelRatio(ratio);
        QPainter off(&buffer);
        off.setFont(painter.font());
        const Edges local{0, 0, rect.width(), rect.height()};
        const auto g = iconmenu::LayOutItem(local, item.hasPicture(), true, Picture());
        off.fillRect(local.toRect(), paint.background);
        off.fillRect(g.column.toRect(), c.btnFace);
        if (item.hasPicture())
            iconmenu::PaintEmbossed(off, g.pictureX, g.pictureY, iconmenu::EmbossInk(item.pictures.toImage(), c),
                                    c.btnFace, iconmenu::EmbossColours(c, c.btnFace));
        off.setPen(paint.text);
        const int flags = Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::AlignVCenter;
        off.drawText(g.text.toRect(), flags | Qt::AlignLeft, iconmenu::LabelOf(item.text));
        if (!iconmenu::ShortcutOf(item.text).isEmpty())
            off.drawText(g.shortcut.toRect(), flags | Qt::AlignRight, iconmenu::ShortcutOf(item.text));
        if (item.popup) SubmenuArrow(off, local, paint.text);
        off.end();
        painter.drawPixmap(rect.topLeft(), buffer);
        return;
    }

    const Edges e{rect.left(), rect.top(), rect.left() + rect.width(), rect.top() + rect.height()};
    const auto g = iconmenu::LayOutItem(e, item.hasPicture(), flat, Picture());
    const QColor bg = flat ? c.menu : c.btnFace;

    if (item.isSeparator()) {
        painter.fillRect(e.toRect(), bg);
        if (flat) {
            painter.fillRect(g.column.toRect(), c.btnFace);
            EtchedLine(painter, g.flatSeparatorLeft, e.right, g.separatorY, c);
        } else {
            EtchedLine(painter, e.left, e.right, g.separatorY, c);
        }
        return;
    }

    if (flat) {
        if (selected) {
            painter.fillRect(e.toRect(), paint.background);
            painter.setPen(c.highlight);
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(e.left, e.top, e.width() - 1, e.height() - 1);
        } else {
            painter.fillRect(e.toRect(), bg);
            painter.fillRect(g.column.toRect(), c.btnFace);
        }
    } else if (selected) {
        painter.fillRect(e.toRect(), bg);
        painter.fillRect(g.highlight.toRect(), paint.background);
        if (item.hasPicture() && enabled) {
            painter.fillRect(g.pictureBox.toRect(), bg);
            RaisedFrame(painter, g.pictureBox, c);
        }
    } else {
        painter.fillRect(e.toRect(), bg);
    }

    if (item.hasPicture()) {
        if (enabled)
            painter.drawPixmap(g.pictureX, g.pictureY, item.pictures);
        else
            iconmenu::PaintEmbossed(painter, g.pictureX, g.pictureY, iconmenu::EmbossInk(item.pictures.toImage(), c),
                                    bg, iconmenu::EmbossColours(c, bg));
    }

    const int flags = Qt::TextSingleLine | Qt::TextShowMnemonic | Qt::AlignVCenter;
    const QString label = iconmenu::LabelOf(item.text);
    const QString shortcut = iconmenu::ShortcutOf(item.text);
    auto drawTexts = [&](int dx, int dy, const QColor& colour) {
        painter.setPen(colour);
        painter.drawText(g.text.toRect().translated(dx, dy), flags | Qt::AlignLeft, label);
        if (!shortcut.isEmpty())
            painter.drawText(g.shortcut.toRect().translated(dx, dy), flags | Qt::AlignRight, shortcut);
    };
    if (paint.embossed) drawTexts(1, 1, paint.emboss);
    drawTexts(0, 0, paint.text);
    if (item.popup) SubmenuArrow(painter, e, paint.text);
}
