#pragma once
// The main toolbar's seven buttons in order: command, tooltip, picture.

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
