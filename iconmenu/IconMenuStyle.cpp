/*
 * Routes Qt's requests to size and paint a menu to the IconMenu concerned, and lets requests for
 * other widgets fall through to QProxyStyle. Sizing measures a temporary record built from the
 * style option, while painting looks up the menu's stored record through the action at the item's
 * position. The look is worked out again from the widget's palette and depth whenever it is
 * needed, and no state is kept here, so a palette change shows at the next paint.
 */
#include "iconmenu/IconMenuStyle.h"

#include <QPainter>
#include <QStyleOptionMenuItem>

#include "iconmenu/IconMenu.h"
#include "iconmenu/MenuColours.h"

namespace iconmenu {
namespace {

const IconMenu* AsIconMenu(const QWidget* widget) { return qobject_cast<const IconMenu*>(widget); }

// The widget must not be null. Callers make sure of that by testing AsIconMenu first, since
// qobject_cast gives null for a null pointer.
MenuLook LookOf(const QWidget* widget) {
    const SystemColours c = SystemColours::FromPalette(widget->palette());
    return ChooseLook(widget->depth(), c.btnFace, c.menu);
}

}  // namespace

IconMenuStyle::IconMenuStyle() = default;

QSize IconMenuStyle::sizeFromContents(ContentsType type, const QStyleOption* option, const QSize& size,
                                      const QWidget* widget) const {
    const IconMenu* menu = AsIconMenu(widget);
    const auto* item = qstyleoption_cast<const QStyleOptionMenuItem*>(option);
    if (type != CT_MenuItem || !menu || !item) return QProxyStyle::sizeFromContents(type, option, size, widget);
    // The option holds no record, so a throwaway one carries the text, tabs included, and the
    // separator flag. Its picture fields keep their defaults, so hasPicture() is false while
    // measuring.
    IconMenuItem record;
    record.text = item->text;
    if (item->menuItemType == QStyleOptionMenuItem::Separator) record.flags = MF_SEPARATOR;
    const ItemSize measured = menu->MeasureItem(record);
    // The menu drops items of no width; a separator's width comes from the column anyway.
    return QSize(std::max(1, measured.width), measured.height);
}

void IconMenuStyle::drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                                const QWidget* widget) const {
    const IconMenu* menu = AsIconMenu(widget);
    if (menu && element == CE_MenuItem) {
        // The style option does not name its action, so the centre of the item's rectangle finds
        // it. When no record belongs to that action, control runs on to the base style at the end.
        const QAction* action = menu->actionAt(option->rect.center());
        if (const IconMenuItem* item = menu->ItemFor(action)) {
            menu->DrawItem(*painter, option->rect, *item, option->state & State_Enabled,
                           option->state & State_Selected);
            return;
        }
    }
    if (menu && element == CE_MenuEmptyArea) {
        const SystemColours c = SystemColours::FromPalette(widget->palette());
        painter->fillRect(option->rect, LookOf(widget) == MenuLook::Flat ? c.menu : c.btnFace);
        return;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

void IconMenuStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                                  const QWidget* widget) const {
    const IconMenu* menu = AsIconMenu(widget);
    if (menu && (element == PE_PanelMenu || element == PE_FrameMenu)) {
        const SystemColours c = SystemColours::FromPalette(widget->palette());
        const QRect r = option->rect;
        // Only the panel is filled, and before the edge, which would otherwise be covered. A frame
        // request draws the edge alone and leaves the contents as they are.
        if (element == PE_PanelMenu) painter->fillRect(r, LookOf(widget) == MenuLook::Flat ? c.menu : c.btnFace);
        // A raised edge: face and highlight on the top and left, shadow and
        // text colour on the bottom and right.
        painter->fillRect(r.left(), r.top(), r.width(), 1, c.btnFace);
        painter->fillRect(r.left(), r.top(), 1, r.height(), c.btnFace);
        // QRect's bottom() and right() are the last pixels inside, so they need no correction. The
        // dark lines come after the face lines and so own the top right and bottom left corners.
        painter->fillRect(r.left(), r.bottom(), r.width(), 1, c.btnText);
        painter->fillRect(r.right(), r.top(), 1, r.height(), c.btnText);
        painter->fillRect(r.left() + 1, r.top() + 1, r.width() - 2, 1, c.btnHighlight);
        painter->fillRect(r.left() + 1, r.top() + 1, 1, r.height() - 2, c.btnHighlight);
        painter->fillRect(r.left() + 1, r.bottom() - 1, r.width() - 2, 1, c.btnShadow);
        painter->fillRect(r.right() - 1, r.top() + 1, 1, r.height() - 2, c.btnShadow);
        return;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

int IconMenuStyle::pixelMetric(PixelMetric metric, const QStyleOption* option, const QWidget* widget) const {
    if (AsIconMenu(widget)) {
        switch (metric) {
        // The raised edge drawn above takes two of these three pixels, which leaves one pixel of
        // background between it and the items.
        case PM_MenuPanelWidth: return 3;
        case PM_MenuHMargin:
        case PM_MenuVMargin: return 0;
        default: break;
        }
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int IconMenuStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                             QStyleHintReturn* returnData) const {
    // The classic look highlights a disabled item under the mouse; the flat look never does.
    if (hint == SH_Menu_AllowActiveAndDisabled && AsIconMenu(widget))
        return LookOf(widget) == MenuLook::Classic ? 1 : 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

}  // namespace iconmenu
