#pragma once
// The enabled and checked state of a command, from the active window or, when
// no window decides, from the main window's defaults.

#include <array>

class CommandSource;

struct CommandState {
    bool enabled = false;
    bool checked = false;
    bool operator==(const CommandState&) const = default;
};

// The seven commands whose state the document windows decide, toolbar order.
extern const std::array<int, 7> kViewCommands;

bool IsViewCommand(int commandId);

// With no document window: Open and About enabled, the rest disabled and
// Start / Stop unchecked. Commands that are not view commands are enabled.
CommandState DefaultCommandState(int commandId);

// The state of a command with source as the active window (may be null).
CommandState ResolveCommandState(const CommandSource* source, int commandId);
