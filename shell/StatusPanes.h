#pragma once
// The status bar's three panes: fixed right edges at 210, 420 and 630 pixels
// from the bar's left edge, whatever the window's width. Pane 1 holds the
// progress bar; the views write into panes 0 and 2.

#include <array>

struct PaneEdges {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom just outside
    bool operator==(const PaneEdges&) const = default;
};

inline constexpr std::array<int, 3> kPaneRightEdges{210, 420, 630};
inline constexpr int kPaneGap = 2;        // between two panes
inline constexpr int kPaneTopBorder = 2;  // above every pane
inline constexpr int kPaneBottomBorder = 1;

// The rectangle of pane index (0 to 2) in a bar of the given height.
PaneEdges StatusPaneEdges(int index, int barHeight);
