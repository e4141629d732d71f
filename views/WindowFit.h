#pragma once
// Where a new document window goes and how large it is, inside the area of
// the main window that holds the document windows:
// - large enough to show the whole picture without scroll bars when that
//   fits in the area;
// - otherwise as large as the area allows, with the room of the scroll bars
//   the picture then needs, and never beyond the area;
// - placed on the cascade, one step down and right of the window before it,
//   and back to the top-left corner of the cascade once the next step would
//   push the window out of the area.
// Plain arithmetic on sizes, so tests check it without a window.

#include <QRect>
#include <QSize>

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
