#pragma once
// The main toolbar's seven buttons in order, each with its command and its
// tooltip; button i shows picture i of the toolbar strips.

#include <array>

struct ToolbarButton {
    int commandId;
    const char* toolTip;  // the text after the line break of the command's prompt
};

extern const std::array<ToolbarButton, 7> kToolbarButtons;

inline constexpr int kToolbarButtonWidth = 45;
inline constexpr int kToolbarButtonHeight = 32;
inline constexpr int kToolbarButtonMaxWidth = 150;
inline constexpr int kToolbarImageWidth = 26;
inline constexpr int kToolbarImageHeight = 24;
