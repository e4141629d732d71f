#include "resources/MenuTable.h"

#include <array>

namespace resources {
namespace {

// Menu 128. A '\t' separates an item's label from its shortcut text.
constexpr std::array<MenuTemplateItem, 15> kMenu128{{
    {kMenuPopup, 0, u"&File"},
    {0, 57601, u"&Open...\tCtrl+O"},
    {0, 57604, u"Save &As..."},
    {0, 0, u""},
    {kMenuEnd, 57665, u"E&xit"},
    {kMenuPopup, 0, u"&Tessaran"},
    {0, 32773, u"Basic Options"},
    {kMenuPopup | kMenuEnd, 0, u"&Window"},
    {0, 57650, u"&Cascade"},
    {0, 57651, u"&Tile"},
    {kMenuEnd, 57649, u"&Arrange Icons"},
    {kMenuPopup | kMenuEnd, 0, u"&Help"},
    {0, 57666, u"Help Topics"},
    {0, 0, u""},
    {kMenuEnd, 57664, u"&About Tessaran..."},
}};

// Toolbar 137: the pictures beside the menu items, in strip order.
constexpr std::array<std::uint16_t, 9> kToolbar137Buttons{
    57601,  // Open
    57604,  // Save As
    57666,  // Help Topics
    32773,  // Basic Options
    57665,  // Exit
    57650,  // Cascade
    57651,  // Tile
    57664,  // About
    57649,  // Arrange Icons
};
constexpr ToolbarTemplate kToolbar137{137, 16, 15, kToolbar137Buttons};

}  // namespace

std::span<const MenuTemplateItem> FindMenuTemplate(int id) {
    if (id == 128) return kMenu128;
    return {};
}

const ToolbarTemplate* FindToolbarTemplate(int id) {
    if (id == 137) return &kToolbar137;
    return nullptr;
}

}  // namespace resources
