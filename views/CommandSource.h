#pragma once
// What the active document window tells the main window about the commands.
//
// The frame asks, before a menu opens and on a short idle timer, whether each
// of the seven view commands is enabled and checked: New, Open, Save As,
// Previous iteration, Next iteration, Start / Stop and About (CommandIds.h).
// It asks the active MDI child: the QMdiSubWindow itself when it implements
// this interface, else the widget it holds. With no child, or one that
// implements nothing, the frame's defaults decide (CommandState.h).
//
// A chosen command goes to the active child's Execute first; when that returns
// false (or there is no child) the frame handles it or emits its signal.

class CommandSource {
public:
    virtual ~CommandSource() = default;
    virtual bool IsEnabled(int commandId) const = 0;
    virtual bool IsChecked(int commandId) const {
        (void)commandId;
        return false;
    }
    // Runs the command; false when this window leaves it to the application.
    virtual bool Execute(int commandId) {
        (void)commandId;
        return false;
    }
};
