#include "resources/MenuTable.h"

#include <array>

#include "resources/CommandIds.h"

namespace resources {
namespace {

// Menu 128. A '\t' separates an item's label from its shortcut text.
constexpr std::array<MenuTemplateItem, 15> kMenu128{{
    {kMenuPopup, 0, u"&File"},
    {0, ID_FILE_OPEN, u"&Open...\tCtrl+O"},
    {0, ID_FILE_SAVE_AS, u"Save &As...\tCtrl+S"},
    {0, 0, u""},
    {kMenuEnd, ID_APP_EXIT, u"E&xit"},
    {kMenuPopup, 0, u"&Tessaran"},
    {0, ID_BASIC_OPTIONS, u"Basic Options"},
    {kMenuPopup | kMenuEnd, 0, u"&Window"},
    {0, ID_WINDOW_CASCADE, u"&Cascade"},
    {0, ID_WINDOW_TILE_HORZ, u"&Tile"},
    {kMenuEnd, ID_WINDOW_ARRANGE, u"&Arrange Icons"},
    {kMenuPopup | kMenuEnd, 0, u"&Help"},
    {0, ID_HELP_FINDER, u"Help Topics\tF1"},
    {0, 0, u""},
    {kMenuEnd, ID_APP_ABOUT, u"&About Tessaran..."},
}};

// Menu 129, which joins menu 128 on the menu bar, before its Help: the
// toolbar's commands of the active window with their keys, and the View
// menu, the workbench's views of the active window, each off until asked
// for, the comparison of its picture with other codecs, and the window's
// zoom.
constexpr std::array<MenuTemplateItem, 18> kMenu129{{
    {kMenuPopup, 0, u"&Picture"},
    {0, ID_START_STOP, u"&Start / Stop\tF5"},
    {0, ID_PREVIOUS_ITERATION, u"&Previous iteration\tCtrl+Left"},
    {kMenuEnd, ID_NEXT_ITERATION, u"&Next iteration\tCtrl+Right"},
    {kMenuPopup | kMenuEnd, 0, u"&View"},
    {0, 32801, u"&Convergence Plot\tCtrl+Shift+C"},
    {0, 32802, u"Block &Inspector\tCtrl+Shift+I"},
    {0, 32803, u"&Error Map\tCtrl+Shift+E"},
    {0, 32804, u"&Difference View\tCtrl+Shift+D"},
    {0, 0, u""},
    {0, 32805, u"&Reference Picture...\tCtrl+Shift+R"},
    {0, 0, u""},
    {0, ID_VIEW_COMPARE, u"Co&mpare with Other Codecs...\tCtrl+Shift+M"},
    {0, 0, u""},
    {0, ID_VIEW_ZOOM_FIT, u"Zoom to &Fit\tCtrl+0"},
    {0, ID_VIEW_ZOOM_1_1, u"Zoom &1:1\tCtrl+1"},
    {0, ID_VIEW_ZOOM_2_1, u"Zoom &2:1\tCtrl+2"},
    {kMenuEnd, ID_VIEW_ZOOM_1_2, u"Zoom 1:&2\tCtrl+-"},
}};

// Toolbar 137: the pictures beside the menu items, in strip order.
constexpr std::array<std::uint16_t, 9> kToolbar137Buttons{
    ID_FILE_OPEN,         // Open
    ID_FILE_SAVE_AS,      // Save As
    ID_HELP_FINDER,       // Help Topics
    ID_BASIC_OPTIONS,     // Basic Options
    ID_APP_EXIT,          // Exit
    ID_WINDOW_CASCADE,    // Cascade
    ID_WINDOW_TILE_HORZ,  // Tile
    ID_APP_ABOUT,         // About
    ID_WINDOW_ARRANGE,    // Arrange Icons
};
constexpr ToolbarTemplate kToolbar137{137, 16, 15, kToolbar137Buttons};

}  // namespace

std::span<const MenuTemplateItem> FindMenuTemplate(int id) {
    if (id == 128) return kMenu128;
    if (id == 129) return kMenu129;
    return {};
}

const ToolbarTemplate* FindToolbarTemplate(int id) {
    if (id == 137) return &kToolbar137;
    return nullptr;
}

}  // namespace resources
