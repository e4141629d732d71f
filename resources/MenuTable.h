#pragma once
// The application's menu and toolbar tables, item by item with their flags,
// walked by the menu loader: a popup item opens a level, the last item of a
// level closes it.

#include <cstdint>
#include <span>

namespace resources {

// The flags of a menu item, as the tables and the item records keep them.
inline constexpr unsigned MF_STRING = 0x0000;
inline constexpr unsigned MF_BYCOMMAND = 0x0000;
inline constexpr unsigned MF_POPUP = 0x0010;
inline constexpr unsigned MF_END = 0x0080;
inline constexpr unsigned MF_OWNERDRAW = 0x0100;
inline constexpr unsigned MF_BYPOSITION = 0x0400;
inline constexpr unsigned MF_SEPARATOR = 0x0800;

// The flags a menu template item carries.
inline constexpr std::uint16_t kMenuPopup = MF_POPUP;
inline constexpr std::uint16_t kMenuEnd = MF_END;  // last item of its level

struct MenuTemplateItem {
    std::uint16_t flags;
    std::uint16_t commandId;  // 0 for a separator; unused by popups
    const char16_t* text;     // UTF-16
};

// The menu of the given id (128 is the main menu, 129 the View menu after
// it); empty when there is none.
std::span<const MenuTemplateItem> FindMenuTemplate(int id);

// A toolbar table: picture size and one command per button (0: separator).
struct ToolbarTemplate {
    int id;
    int pictureWidth;
    int pictureHeight;
    std::span<const std::uint16_t> buttons;
};

// The toolbar of the given id (137 is the menu pictures' strip); nullptr when
// there is none.
const ToolbarTemplate* FindToolbarTemplate(int id);

}  // namespace resources
