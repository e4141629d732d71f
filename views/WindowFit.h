#pragma once
// Where a new document window goes and how large it is, inside the area of
// the main window that holds the document windows:
// - large enough to show the whole picture without scroll bars when that
//   fits in the area;
// - otherwise as large as the area allows, with the room of the scroll bars
//   the picture then needs, and never beyond the area;
// - placed on the cascade, one step down and right of the window before it,
//   and back to the top-left corner of the cascade once the next step would
//   push the window out of the area. A window too large for the area gives
//   up to a quarter of it to the cascade, so it never lands exactly on the
//   one before.
// And the main window's first place: where it was at the end of the last
// run when that still lies wholly on a screen, else on the screen it opens
// on, large for a workbench and never larger than that screen; and how far
// it grows when docks beside the area leave a picture window less room than
// its picture needs.
// Plain arithmetic on sizes, so tests check it without a window.

#include <QMargins>
#include <QRect>
#include <QSize>
#include <optional>
#include <vector>

struct WindowFitInput {
    QSize picture;            // what the view shows, one picture pixel to a screen pixel
    QSize frame;              // what the window adds around the picture: borders, title, view frame
    int scrollBarExtent = 0;  // the room one scroll bar takes across
    QSize minimum;            // the least the window may be (its title bar's buttons)
    QRect area;               // the room for document windows
    int cascadeIndex = 0;     // how many windows come before this one on the cascade
    int cascadeStep = 0;      // how far each step moves down and right
};

QRect FitDocumentWindow(const WindowFitInput& input);

struct MainWindowFitInput {
    // The room of each screen for windows (without panels and docks), in
    // the device-independent pixels Qt places windows in, at any scale.
    std::vector<QRect> screens;
    int primary = 0;      // the screen a new window opens on
    QMargins decoration;  // what the window manager adds around the window
    QSize minimum;        // the least the window may be (its bars and menu)
    // Where the window was (without its decoration), when it was kept.
    std::optional<QRect> saved;
};

// The share of the screen a main window opens at when nothing was kept.
inline constexpr double kMainWindowShare = 0.85;

// The main window's geometry without its decoration.
QRect FitMainWindow(const MainWindowFitInput& input);

// The main window's geometry (without its decoration) grown by what the area
// lacks for wanted (the active document window's whole picture, from the
// area's top left), as far as the screen lets it with its decoration: never
// smaller than it is, moved left or up only as far as it must to stay on the
// screen.
QRect GrowForPicture(const QRect& window, const QMargins& decoration, QSize area, QSize wanted, const QRect& screen);

// A document window moved back into an area that has become smaller (docks
// took room): left and up as far as it must, then no larger than the area,
// so its title bar and buttons stay in reach.
QRect KeepInArea(const QRect& child, QSize area);
