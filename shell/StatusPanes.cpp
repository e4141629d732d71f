/*
 * Computes a pane's rectangle from the fixed edges; an index out of range yields an all-zero one.
 */
#include "shell/StatusPanes.h"

PaneEdges StatusPaneEdges(int index, int barHeight) {
    if (index < 0 || index >= static_cast<int>(kPaneRightEdges.size())) return {};
    const int left = index == 0 ? 0 : kPaneRightEdges[index - 1] + kPaneGap;
    return {left, kPaneTopBorder, kPaneRightEdges[index], barHeight - kPaneBottomBorder};
}
