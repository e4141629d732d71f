#pragma once
// The main window: the area for the document windows, the toolbar, the status
// bar with its progress bar, the icon menu as the menu bar, the notification
// icon that stands in for the window when it is hidden, and the "Basic
// Options" sheet with the nine live settings.
//
// The application object and the views plug in here:
// - the views reach it only as their ViewHost;
// - a document window (QMdiSubWindow, or the widget it holds) that implements
//   CommandSource decides the state of the seven view commands and gets the
//   first chance to run every command;
// - commands nobody ran become the signals below;
// - OnShowInstance() is the answer to a second copy of the program.

#include <QKeySequence>
#include <QMainWindow>
#include <QStringList>
#include <map>
#include <vector>

#include "generated/Version.h"
#include "iconmenu/IconMenu.h"
#include "shell/CommandState.h"
#include "shell/SettingsDialog.h"
#include "shell/TrayTexts.h"
#include "views/AppSettings.h"
#include "views/ViewHost.h"

class QMdiArea;
class QMenu;
class QProgressBar;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class StatusBar;
class ViewMenu;
class PanelDocks;
class CommandSource;
namespace platform {
class Profile;
}

class PictureView;
enum class Zoom;

// Makes the toolbar's transparent colour clear and, on a dark toolbar, moves
// ink that would not read (below 3:1) towards white.
void LegibleOnToolbar(QImage& picture, const QColor& background);

// The keys of a command, empty for one without.
QKeySequence CommandShortcut(int commandId);
// The zoom a View menu command asks for.
Zoom ZoomOfCommand(int commandId);

class MainWindow : public QMainWindow, public ViewHost {
    Q_OBJECT
public:
    explicit MainWindow(platform::Profile& profile, QWidget* parent = nullptr);
    ~MainWindow() override;

    static constexpr const char* kTitle = "Tessaran " TESSARAN_VERSION;

    // Start-up steps, in the order the application runs them.
    bool LoadIconMenu();                // menu 128 with the pictures of toolbar 137
    void LoadSettingsAtStartUp();       // load; on failure write the defaults, load again
    void ShowAtStartUp();               // placed on the screen; the window, or only the notification icon
    QProgressBar* CreateProgressBar();  // over status-bar pane 1

    // The settings, kept by the sheet.
    AppSettings& settings() override { return m_sheet->settings(); }
    platform::Profile& profile() override { return m_profile; }
    const PictureLibrary* pictures() const override { return m_pictures; }
    // The library the views read and write pictures of other programs with;
    // none until the application gives one.
    void SetPictureLibrary(const PictureLibrary* pictures) { m_pictures = pictures; }
    bool LoadSettings() { return ::LoadSettings(m_profile, settings()); }
    void WriteDefaultSettings() { ::WriteDefaultSettings(m_profile); }
    void SaveSettings() { ::SaveSettings(m_profile, settings()); }
    SettingsDialog* sheet() const { return m_sheet; }

    QMdiArea* mdiArea() const override { return m_mdiArea; }
    QToolBar* toolBar() const { return m_toolBar; }
    StatusBar* frameStatusBar() const { return m_statusBar; }
    QProgressBar* progressBar() const;
    IconMenu& iconMenu() { return m_iconMenu; }
    ViewMenu* viewMenu() const { return m_viewMenu; }
    // The docks of the workbench's panels (shell/PanelDocks.h).
    PanelDocks* panelDocks() const { return m_panels; }
    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }

    // Pane 0 or 2 of the status bar. From a worker thread the text is handed
    // to the user-interface thread, which sets it at its next turn.
    void SetStatusText(int pane, const QString& text) override;
    void SetProgress(int percent) override;

    // The toolbar action of a command (nullptr for commands not on it).
    QAction* toolbarAction(int commandId) const;
    // The window that decides command states now, or nullptr.
    virtual CommandSource* ActiveCommandSource() const;
    // The view of the current document window, or nullptr.
    PictureView* ActivePictureView() const;
    // Applies the active window's (or the default) states to every action.
    void UpdateCommandStates() override;

    void AddTrayIcon();
    void RemoveTrayIcon();
    // The notification icon's menu: Show or Hide, the running encodings with
    // their percentage (each brings its window up), Quit.
    QMenu* trayMenu() const { return m_trayMenu; }
    void FillTrayMenu();
    // The encodings that run now, in window order.
    std::vector<RunningJob> RunningJobs() const;

    // Where the window goes at its first show: where it was at the end of
    // the last run if that still fits a screen, else sized to the screen
    // (views/WindowFit.h).
    QRect FirstGeometry() const;
    void PlaceOnScreen();
    // Keeps the window's place, and its docks' places, sizes and visibility,
    // for the next run (on closing).
    void KeepGeometry();
    // The docks as the last run left them, else their first placement.
    void RestoreDocks();
    // Grows the window, as far as its screen allows, where the docks leave
    // the active document window less room than its picture needs.
    void MakeRoomForPicture();
    // Moves the active document window back into the area, no larger.
    void KeepActiveInArea();

    // Ends the program's windows as closing them does, without questions:
    // running jobs are kept as checkpoints (SIGTERM, SIGHUP). True when the
    // window closed; false when a document window stayed (its checkpoint
    // failed, which it has said).
    bool EndSession();
    bool SessionEnding() const override { return m_sessionEnding; }

    // Makes every toolbar button show whether the pointer is over it now.
    void RefreshToolbarButtons();

public slots:
    // A second copy asks this one to come to the front.
    void OnShowInstance();
    void OnCommand(int commandId);
    void OnBasicOptions();

signals:
    void newRequested();
    void openRequested();
    void saveAsRequested();
    void startStopRequested();
    void nextIterationRequested();
    void previousIterationRequested();
    void aboutRequested();
    void helpTopicsRequested();
    void filesDropped(const QStringList& paths);

protected:
    // Whether the desktop shows notification icons; without them minimizing
    // stays an ordinary minimize.
    virtual bool TrayAvailable() const;

    void changeEvent(QEvent* event) override;
    // The document windows close first, each asking what it must; one that
    // stays open keeps the program running.
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void CreateToolBar();
    void ApplyToolbarPictures();
    void ApplyToolbarSizes();
    void ArrangeIcons();
    void RunCommand(int commandId);
    void OnTrayActivated(int reason);

    platform::Profile& m_profile;
    const PictureLibrary* m_pictures = nullptr;
    IconMenu m_iconMenu;
    ViewMenu* m_viewMenu = nullptr;  // menu 129, after menu 128's titles
    PanelDocks* m_panels = nullptr;
    QToolBar* m_toolBar = nullptr;
    StatusBar* m_statusBar = nullptr;
    SettingsDialog* m_sheet = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    QMdiArea* m_mdiArea = nullptr;
    QTimer* m_idleTimer = nullptr;
    std::map<int, QAction*> m_toolbarActions;
    bool m_sessionEnding = false;
    bool m_keepInAreaPending = false;  // once the window has grown
};
