#pragma once
// The docks of the workbench's panels on the main window: Block Inspector,
// Error Map, Difference View and Convergence Plot. Each dock shows the panel
// of the active document window and follows it when another window becomes
// active; while that window has nothing to show there (no window, a panel
// only decoding windows have, no reference picture yet) the dock says so in
// a short text.
//
// A dock that is shown stands for its panel being on: the View menu's
// command shows or hides the dock (turning the active window's panel on or
// off, asking for a reference where one is needed), the dock's close button
// turns the panel off, and a window that becomes active turns on the panels
// whose docks are shown, where it can without a question. Their places,
// sizes and visibility are the main window's state (saveState), kept between
// runs.

#include <QDockWidget>
#include <QObject>
#include <QPointer>
#include <QString>
#include <array>
#include <optional>

class QLabel;
class QMainWindow;
class QStackedWidget;
class PictureView;

// The View menu commands that have a panel, in dock order.
extern const std::array<int, 4> kPanelCommands;
bool IsPanelCommand(int commandId);

// Why a dock has no panel to show.
enum class PanelAbsence { NoWindow, NotOffered, NeedsReference, Off };
// The dock's short text for it.
QString PanelAbsenceText(int commandId, PanelAbsence absence);

// One dock: the active window's panel, or the short text.
class PanelDock : public QDockWidget {
    Q_OBJECT
public:
    PanelDock(int commandId, QWidget* parent);
    int commandId() const { return m_command; }
    // Shows panel (taken into the dock; the window keeps deleting it), or
    // the text when there is none.
    void Show(QWidget* panel, const QString& absence);
    QWidget* shownPanel() const;
    QString absenceText() const;
    // A dock the user has not hidden: shown, or behind another in its tabs,
    // or in a main window that is itself hidden now.
    bool wanted() const { return !isHidden(); }

private:
    int m_command;
    QWidget* m_scroller = nullptr;  // the scroll area about the stack
    QStackedWidget* m_stack = nullptr;
    QLabel* m_absence = nullptr;
};

class PanelDocks : public QObject {
    Q_OBJECT
public:
    explicit PanelDocks(QMainWindow& frame);

    PanelDock* dock(int commandId) const;
    // The first placement, for a main window of this size: all on the right,
    // one above the other where the height has room, else as tabs.
    void PlaceByDefault(QSize window);

    // The window whose panels the docks show; nullptr for none. Turns its
    // panels on or off to match the docks where it can without asking.
    void Follow(PictureView* view);
    // The View menu command: shows or hides the dock and turns the view's
    // panel on or off with it. True when the dock was shown.
    bool Toggle(int commandId, PictureView* view);

signals:
    // A dock was shown: the picture window may need more room.
    void dockShown();

private:
    void Apply(PanelDock& dock, PictureView* view);
    void ShareHeight(PanelDock& shown);

    QMainWindow& m_frame;
    std::array<PanelDock*, 4> m_docks{};
    QPointer<PictureView> m_view;
    bool m_toggling = false;
};
