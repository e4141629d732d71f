#pragma once
// Command identifiers of the menu, the toolbar and the keyboard.

// The application's own toolbar commands.
inline constexpr int ID_NEXT_ITERATION = 103;
inline constexpr int ID_PREVIOUS_ITERATION = 104;
inline constexpr int ID_START_STOP = 105;
inline constexpr int ID_BASIC_OPTIONS = 32773;

// The View menu: what the workbench shows beside the picture, per window.
inline constexpr int ID_VIEW_CONVERGENCE = 32801;  // decoding windows
inline constexpr int ID_VIEW_INSPECTOR = 32802;
inline constexpr int ID_VIEW_ERROR_MAP = 32803;
inline constexpr int ID_VIEW_DIFFERENCE = 32804;  // decoding windows
inline constexpr int ID_VIEW_REFERENCE = 32805;   // decoding windows
// The Compare window of the active window's picture.
inline constexpr int ID_VIEW_COMPARE = 32806;

// The View menu's zoom of the active window's picture.
inline constexpr int ID_VIEW_ZOOM_FIT = 32811;
inline constexpr int ID_VIEW_ZOOM_1_1 = 32812;
inline constexpr int ID_VIEW_ZOOM_2_1 = 32813;
inline constexpr int ID_VIEW_ZOOM_1_2 = 32814;

// The standard commands, with their traditional numbers.
inline constexpr int ID_FILE_NEW = 57600;
inline constexpr int ID_FILE_OPEN = 57601;
inline constexpr int ID_FILE_SAVE_AS = 57604;
inline constexpr int ID_WINDOW_ARRANGE = 57649;
inline constexpr int ID_WINDOW_CASCADE = 57650;
inline constexpr int ID_WINDOW_TILE_HORZ = 57651;
inline constexpr int ID_APP_ABOUT = 57664;
inline constexpr int ID_APP_EXIT = 57665;
inline constexpr int ID_HELP_FINDER = 57666;
