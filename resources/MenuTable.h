#pragma once
// The application's menu and toolbar tables, kept in the order and with the
// flags of the platform's menu template so the loader walks them the same way:
// a popup item opens a level, the last item of a level closes it.

#include <cstdint>
#include <span>

namespace resources {

// Flags of a menu template item.
inline constexpr std::uint16_t kMenuPopup = 0x0010;
inline constexpr std::uint16_t kMenuEnd = 0x0080;  // last item of its level

struct MenuTemplateItem {
    std::uint16_t flags;
    std::uint16_t commandId;  // 0 for a separator; unused by popups
    const char16_t* text;     // UTF-16, as the template stores it
};

// The menu of the given id (128 is the main menu); empty when there is none.
std::span<const MenuTemplateItem> FindMenuTemplate(int id);

// A toolbar resource: picture size and one command per button (0: separator).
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
