#pragma once
// The View menu (menu 129) after the main menu's titles: the workbench's
// views of the active document window, with their keyboard shortcuts. The
// window decides which of them it offers and which are on; a view that is on
// shows a tick in the picture column.

#include <QObject>
#include <array>
#include <map>

#include "iconmenu/IconMenu.h"
#include "shell/CommandState.h"

class MainWindow;
class CommandSource;
class QAction;
class QMenuBar;

// The View menu's commands, in menu order.
extern const std::array<int, 5> kWorkbenchCommands;
bool IsWorkbenchCommand(int commandId);
// Its zoom of the active window's picture, in menu order.
extern const std::array<int, 4> kZoomCommands;
bool IsZoomCommand(int commandId);
// Without a document window none is offered.
CommandState WorkbenchCommandState(const CommandSource* source, int commandId);

class ViewMenu : public QObject {
    Q_OBJECT
public:
    explicit ViewMenu(MainWindow& frame);

    // Puts the menu on the bar, after what is there; false without menu 129.
    bool InstallIn(QMenuBar* bar);
    void Update(const CommandSource* source);

    IconMenu& menu() { return m_menu; }
    // The frame's action that carries a command's shortcut.
    QAction* shortcutAction(int commandId) const;

private:
    MainWindow& m_frame;
    IconMenu m_menu;
    std::map<int, QAction*> m_shortcuts;
    std::map<int, CommandState> m_shown;
};
