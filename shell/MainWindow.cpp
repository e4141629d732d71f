#include "shell/MainWindow.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QProgressBar>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <new>
#include <utility>
#include <vector>

#include "artwork/Pictures.h"
#include "platform/File.h"
#include "platform/Message.h"
#include "platform/Profile.h"
#include "platform/qt/Contrast.h"
#include "platform/qt/LocalPath.h"
#include "resources/CommandIds.h"
#include "shell/CompareCommand.h"
#include "shell/PanelDocks.h"
#include "shell/StatusBar.h"
#include "shell/ToolbarButtons.h"
#include "shell/ViewMenu.h"
#include "views/CommandSource.h"
#include "views/DocumentWindow.h"
#include "views/PictureView.h"
#include "views/WindowFit.h"

void LegibleOnToolbar(QImage& picture, const QColor& background) {
    // The pictures are drawn for a light toolbar; on a dark one their dark
    // ink would all but vanish, so ink below 3:1 is moved towards white
    // until it reads.
    const bool dark = platform::RelativeLuminance(background) < 0.25;
    for (int y = 0; y < picture.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(picture.scanLine(y));
        for (int x = 0; x < picture.width(); ++x) {
            if ((line[x] | 0xFF000000) == artwork::kToolbarClear) {
                line[x] = 0;
                continue;
            }
            if (!dark || qAlpha(line[x]) == 0) continue;
            const QColor ink = QColor::fromRgba(line[x]);
            if (platform::ContrastRatio(ink, background) >= platform::kFadedTextContrast) continue;
            QColor readable = platform::ReadableOn(ink, background, platform::kFadedTextContrast);
            readable.setAlpha(ink.alpha());
            line[x] = readable.rgba();
        }
    }
}

namespace {

// How often the command states follow the active window when nothing else
// asks.
constexpr int kIdleUpdateMs = 250;

// Where the window was at the end of the last run, in the profile.
constexpr const char* kWindowSection = "Window";
constexpr const char* kWindowKeys[] = {"Left", "Top", "Width", "Height"};
constexpr const char* kMaximizedKey = "Maximized";
// The docks' layout (QMainWindow::saveState), a byte string beside them.
constexpr const char* kDocksKey = "Docks";
// The layout's version: a layout of another version is not restored.
constexpr int kDocksVersion = 1;

// What a window manager adds around a window before the window is on the
// screen and can say: a title bar and thin borders.
constexpr QMargins kDecorationGuess(6, 32, 6, 6);

// Pictures drawn for these pixel ratios; Qt picks the one of the screen.
constexpr int kToolbarScales[] = {1, 2, 3};

QPixmap StripPicture(const QImage& strip, int index, int scale, const QColor& background) {
    const int width = kToolbarImageWidth * scale;
    const int height = kToolbarImageHeight * scale;
    QImage picture = strip.copy(index * width, 0, width, height).convertToFormat(QImage::Format_ARGB32);
    LegibleOnToolbar(picture, background);
    picture.setDevicePixelRatio(scale);
    return QPixmap::fromImage(picture);
}

// A button under which the pointer left while a dialog had it no longer
// shows the hover frame; one still under it does.
void RefreshHover(QToolButton* button, const QPoint& cursor) {
    const bool over = button->isVisible() && button->rect().contains(button->mapFromGlobal(cursor));
    if (button->underMouse() && !over) {
        button->setAttribute(Qt::WA_UnderMouse, false);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(button, &leave);
    }
    button->update();
}

}  // namespace

QKeySequence CommandShortcut(int commandId) {
    switch (commandId) {
    case ID_FILE_NEW: return QKeySequence(Qt::CTRL | Qt::Key_N);
    case ID_FILE_OPEN: return QKeySequence(Qt::CTRL | Qt::Key_O);
    case ID_FILE_SAVE_AS: return QKeySequence(Qt::CTRL | Qt::Key_S);
    case ID_START_STOP: return QKeySequence(Qt::Key_F5);
    case ID_PREVIOUS_ITERATION: return QKeySequence(Qt::CTRL | Qt::Key_Left);
    case ID_NEXT_ITERATION: return QKeySequence(Qt::CTRL | Qt::Key_Right);
    case ID_HELP_FINDER: return QKeySequence(Qt::Key_F1);
    default: return {};
    }
}

MainWindow::MainWindow(platform::Profile& profile, QWidget* parent) : QMainWindow(parent), m_profile(profile) {
    setWindowTitle(QString::fromLatin1(kTitle));
    setWindowIcon(artwork::ApplicationIcon());
    // A size for the screen until the window is placed at its first show.
    resize(FirstGeometry().size());

    m_mdiArea = new QMdiArea(this);
    setCentralWidget(m_mdiArea);
    connect(m_mdiArea, &QMdiArea::subWindowActivated, this, [this] { UpdateCommandStates(); });

    CreateToolBar();
    m_statusBar = new StatusBar(this);
    setStatusBar(m_statusBar);
    setDockOptions(QMainWindow::AnimatedDocks | QMainWindow::AllowTabbedDocks);
    m_panels = new PanelDocks(*this);
    // Measured once the layout has given the docks their room.
    connect(m_panels, &PanelDocks::dockShown, this,
            [this] { QTimer::singleShot(0, this, &MainWindow::MakeRoomForPicture); });

    m_sheet = new SettingsDialog(m_profile, this);

    m_trayIcon = new QSystemTrayIcon(artwork::ApplicationIcon(), this);
    m_trayIcon->setToolTip(QString::fromLatin1(kTitle));
    connect(m_trayIcon, &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { OnTrayActivated(reason); });
    m_trayMenu = new QMenu(this);
    m_trayIcon->setContextMenu(m_trayMenu);
    connect(m_trayMenu, &QMenu::aboutToShow, this, &MainWindow::FillTrayMenu);
    FillTrayMenu();

    connect(&m_iconMenu, &IconMenu::commandTriggered, this, &MainWindow::OnCommand);
    m_viewMenu = new ViewMenu(*this);
    // Help Topics has no toolbar button to carry its key.
    auto* help = new QAction(this);
    help->setShortcut(CommandShortcut(ID_HELP_FINDER));
    help->setShortcutContext(Qt::WindowShortcut);
    connect(help, &QAction::triggered, this, [this] { OnCommand(ID_HELP_FINDER); });
    addAction(help);

    m_idleTimer = new QTimer(this);
    m_idleTimer->setInterval(kIdleUpdateMs);
    connect(m_idleTimer, &QTimer::timeout, this, &MainWindow::UpdateCommandStates);
    m_idleTimer->start();

    setAcceptDrops(true);
    UpdateCommandStates();
}

MainWindow::~MainWindow() {
    // The document windows go first, while the frame is whole: each one that
    // closes activates the next, and no such signal may reach a frame whose
    // members are being taken down.
    m_idleTimer->stop();
    m_mdiArea->disconnect(this);
    for (QMdiSubWindow* window : m_mdiArea->subWindowList()) delete window;
    RemoveTrayIcon();
}

void MainWindow::CreateToolBar() {
    m_toolBar = new QToolBar(this);
    m_toolBar->setObjectName(QStringLiteral("toolBar59392"));
    m_toolBar->setAllowedAreas(Qt::TopToolBarArea);
    m_toolBar->setFloatable(false);
    m_toolBar->setMovable(true);  // keeps the gripper shown
    m_toolBar->setToolButtonStyle(Qt::ToolButtonIconOnly);
    addToolBar(Qt::TopToolBarArea, m_toolBar);

    for (std::size_t i = 0; i < kToolbarButtons.size(); ++i) {
        const ToolbarButton& b = kToolbarButtons[i];
        auto* action = new QAction(QString::fromLatin1(b.toolTip), this);
        action->setToolTip(QString::fromLatin1(b.toolTip));
        action->setData(b.commandId);
        action->setCheckable(b.commandId == ID_START_STOP);
        if (const QKeySequence keys = CommandShortcut(b.commandId); !keys.isEmpty()) action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        const int id = b.commandId;
        connect(action, &QAction::triggered, this, [this, id, action] {
            // A checkable button flips itself on a click; its state belongs to the view.
            if (action->isCheckable()) action->setChecked(!action->isChecked());
            OnCommand(id);
            // The command may have shown a dialog, while which the button
            // heard nothing of the pointer.
            RefreshToolbarButtons();
        });
        m_toolBar->addAction(action);
        addAction(action);  // the shortcuts work while the toolbar is hidden too
        m_toolbarActions[id] = action;
    }
    ApplyToolbarPictures();
    ApplyToolbarSizes();
}

void MainWindow::ApplyToolbarPictures() {
    const QColor background = m_toolBar->palette().color(m_toolBar->backgroundRole());
    std::vector<std::pair<QImage, QImage>> strips;  // normal and hot, per scale
    for (int scale : kToolbarScales)
        strips.emplace_back(artwork::ToolbarStrip(130, scale), artwork::ToolbarStrip(131, scale));
    for (std::size_t i = 0; i < kToolbarButtons.size(); ++i) {
        QIcon icon;
        for (std::size_t n = 0; n < strips.size(); ++n) {
            icon.addPixmap(StripPicture(strips[n].first, static_cast<int>(i), kToolbarScales[n], background),
                           QIcon::Normal);
            icon.addPixmap(StripPicture(strips[n].second, static_cast<int>(i), kToolbarScales[n], background),
                           QIcon::Active);
        }
        if (QAction* action = toolbarAction(kToolbarButtons[i].commandId)) action->setIcon(icon);
    }
}

void MainWindow::ApplyToolbarSizes() {
    m_toolBar->setIconSize(QSize(kToolbarImageWidth, kToolbarImageHeight));
    for (const auto& [id, action] : m_toolbarActions) {
        if (QWidget* button = m_toolBar->widgetForAction(action)) {
            button->setMinimumSize(kToolbarButtonWidth, kToolbarButtonHeight);
            button->setMaximumSize(kToolbarButtonMaxWidth, kToolbarButtonHeight);
            button->resize(kToolbarButtonWidth, kToolbarButtonHeight);
        }
    }
}

void MainWindow::RefreshToolbarButtons() {
    const QPoint cursor = QCursor::pos();
    for (QToolButton* button : m_toolBar->findChildren<QToolButton*>()) RefreshHover(button, cursor);
}

bool MainWindow::LoadIconMenu() {
    if (!m_iconMenu.LoadFromResource(128)) return false;
    const int toolbars[] = {137};
    m_iconMenu.AddToolbarPictures(toolbars, 1);
    menuBar()->clear();
    m_iconMenu.InstallIn(menuBar());
    m_viewMenu->InstallIn(menuBar());
    // Help comes last, as on every desktop.
    if (!m_iconMenu.popups().empty()) {
        QAction* help = m_iconMenu.popups().back()->menuAction();
        menuBar()->removeAction(help);
        menuBar()->addAction(help);
    }
    for (IconMenu* popup : m_iconMenu.popups()) {
        connect(popup, &QMenu::aboutToShow, this, &MainWindow::UpdateCommandStates);
        for (IconMenu* inner : popup->popups())
            connect(inner, &QMenu::aboutToShow, this, &MainWindow::UpdateCommandStates);
    }
    UpdateCommandStates();
    return true;
}

void MainWindow::LoadSettingsAtStartUp() { ::LoadSettingsAtStartUp(m_profile, settings()); }

QRect MainWindow::FirstGeometry() const {
    MainWindowFitInput fit;
    const QList<QScreen*> screens = QGuiApplication::screens();
    for (QScreen* screen : screens) fit.screens.push_back(screen->availableGeometry());
    fit.primary = static_cast<int>(screens.indexOf(QGuiApplication::primaryScreen()));
    // Once the window has been on the screen its own decoration is known.
    const QMargins known(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                         frameGeometry().right() - geometry().right(), frameGeometry().bottom() - geometry().bottom());
    fit.decoration = known.isNull() ? kDecorationGuess : known;
    fit.minimum = minimumSizeHint().expandedTo(QSize(320, 240));
    bool kept = true;
    int values[4] = {};
    for (int i = 0; i < 4; ++i) {
        kept = kept && m_profile.Contains(kWindowSection, kWindowKeys[i]);
        values[i] = m_profile.GetInt(kWindowSection, kWindowKeys[i], 0);
    }
    if (kept) fit.saved = QRect(values[0], values[1], values[2], values[3]);
    return FitMainWindow(fit);
}

void MainWindow::PlaceOnScreen() {
    setGeometry(FirstGeometry());
    if (m_profile.GetInt(kWindowSection, kMaximizedKey, 0) == 1) setWindowState(windowState() | Qt::WindowMaximized);
}

void MainWindow::RestoreDocks() {
    const std::optional<std::vector<std::uint8_t>> kept = m_profile.GetBytes(kWindowSection, kDocksKey);
    if (kept &&
        restoreState(QByteArray(reinterpret_cast<const char*>(kept->data()), static_cast<qsizetype>(kept->size())),
                     kDocksVersion))
        return;
    m_panels->PlaceByDefault(size());
}

void MainWindow::MakeRoomForPicture() {
    auto* child = qobject_cast<DocumentWindow*>(m_mdiArea->currentSubWindow());
    if (!child || !child->view() || child->isMaximized() || child->isMinimized()) return;
    if (isMaximized() || isFullScreen() || isMinimized() || !isVisible()) return;
    QScreen* shownOn = screen();
    if (!shownOn) return;
    const QSize wanted = QSize(child->geometry().right() + 1, child->geometry().bottom() + 1) +
                         (child->view()->sizeHint() - child->view()->size()).expandedTo(QSize(0, 0));
    const QMargins decoration(geometry().left() - frameGeometry().left(), geometry().top() - frameGeometry().top(),
                              frameGeometry().right() - geometry().right(),
                              frameGeometry().bottom() - geometry().bottom());
    const QRect grown =
        GrowForPicture(geometry(), decoration, m_mdiArea->viewport()->size(), wanted, shownOn->availableGeometry());
    if (grown != geometry()) {
        // The window manager may take its time: the area is measured once
        // the window has its new size.
        m_keepInAreaPending = true;
        setGeometry(grown);
        return;
    }
    KeepActiveInArea();
}

void MainWindow::KeepActiveInArea() {
    m_keepInAreaPending = false;
    // Where the screen had not the room, the window goes back into the area
    // (with scroll bars), never partly out of reach behind a dock.
    auto* child = qobject_cast<DocumentWindow*>(m_mdiArea->currentSubWindow());
    if (!child || !child->view() || child->isMaximized() || child->isMinimized()) return;
    // As large as its whole picture, where the area now has the room.
    const QSize whole = child->size().expandedTo(child->size() + child->view()->sizeHint() - child->view()->size());
    const QRect kept = KeepInArea(QRect(child->pos(), whole), m_mdiArea->viewport()->size());
    if (kept != child->geometry()) child->setGeometry(kept);
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QMainWindow::resizeEvent(event);
    if (m_keepInAreaPending) QTimer::singleShot(0, this, &MainWindow::KeepActiveInArea);
}

void MainWindow::KeepGeometry() {
    const QByteArray docks = saveState(kDocksVersion);
    m_profile.WriteBytes(kWindowSection, kDocksKey, std::vector<std::uint8_t>(docks.begin(), docks.end()));
    const QRect normal = isMaximized() || isMinimized() ? normalGeometry() : geometry();
    if (!normal.isValid()) return;
    const int values[4] = {normal.left(), normal.top(), normal.width(), normal.height()};
    for (int i = 0; i < 4; ++i) m_profile.WriteInt(kWindowSection, kWindowKeys[i], values[i]);
    m_profile.WriteInt(kWindowSection, kMaximizedKey, isMaximized() ? 1 : 0);
}

void MainWindow::ShowAtStartUp() {
    // The docks first: the room they need is part of the least the window
    // may be, which its place on the screen takes into account.
    RestoreDocks();
    PlaceOnScreen();
    // Without a notification area the icon could never bring the window back.
    if (settings().startIcon == 1 && TrayAvailable()) {
        AddTrayIcon();
        return;
    }
    show();
}

QProgressBar* MainWindow::CreateProgressBar() { return m_statusBar->CreateProgressBar(); }

QProgressBar* MainWindow::progressBar() const { return m_statusBar->progressBar(); }

void MainWindow::SetStatusText(int pane, const QString& text) {
    if (QThread::currentThread() != thread()) {
        // Queued, not waited for: a worker must never wait on a window that
        // may itself be waiting for the worker to end.
        QMetaObject::invokeMethod(
            this, [this, pane, text] { m_statusBar->SetPaneText(pane, text); }, Qt::QueuedConnection);
        return;
    }
    m_statusBar->SetPaneText(pane, text);
}

void MainWindow::SetProgress(int percent) {
    if (QProgressBar* bar = progressBar()) bar->setValue(percent);
}

QAction* MainWindow::toolbarAction(int commandId) const {
    auto it = m_toolbarActions.find(commandId);
    return it == m_toolbarActions.end() ? nullptr : it->second;
}

CommandSource* MainWindow::ActiveCommandSource() const {
    // The current window, not only the active one: while a dialog or a menu
    // has the focus the document window still decides.
    QMdiSubWindow* child = m_mdiArea->currentSubWindow();
    if (!child) return nullptr;
    if (auto* source = dynamic_cast<CommandSource*>(child)) return source;
    return dynamic_cast<CommandSource*>(child->widget());
}

PictureView* MainWindow::ActivePictureView() const {
    auto* child = qobject_cast<DocumentWindow*>(m_mdiArea->currentSubWindow());
    return child ? child->view() : nullptr;
}

Zoom ZoomOfCommand(int commandId) {
    switch (commandId) {
    case ID_VIEW_ZOOM_FIT: return Zoom::Fit;
    case ID_VIEW_ZOOM_2_1: return Zoom::TwoToOne;
    case ID_VIEW_ZOOM_1_2: return Zoom::OneToTwo;
    default: return Zoom::OneToOne;
    }
}

void MainWindow::UpdateCommandStates() {
    const CommandSource* source = ActiveCommandSource();
    auto apply = [](QAction* action, const CommandState& state) {
        if (action->isEnabled() != state.enabled) action->setEnabled(state.enabled);
        if (action->isCheckable() && action->isChecked() != state.checked) action->setChecked(state.checked);
    };
    for (int id : kViewCommands) {
        const CommandState state = ResolveCommandState(source, id);
        if (QAction* action = toolbarAction(id)) apply(action, state);
        for (QAction* action : m_iconMenu.FindActions(static_cast<unsigned>(id))) apply(action, state);
        for (QAction* action : m_viewMenu->menu().FindActions(static_cast<unsigned>(id))) apply(action, state);
    }
    // The window commands need a document window to act on.
    const bool haveWindows = !m_mdiArea->subWindowList().isEmpty();
    for (int id : {ID_WINDOW_CASCADE, ID_WINDOW_TILE_HORZ, ID_WINDOW_ARRANGE})
        for (QAction* action : m_iconMenu.FindActions(static_cast<unsigned>(id))) apply(action, {haveWindows, false});
    m_viewMenu->Update(source);
    m_panels->Follow(ActivePictureView());
    // The tip says how far the encodings have come.
    const QString tip = TrayToolTip(QString::fromLatin1(kTitle), RunningJobs());
    if (m_trayIcon->toolTip() != tip) m_trayIcon->setToolTip(tip);
}

void MainWindow::OnCommand(int commandId) {
    // Device errors and exhausted memory end the command, not the program.
    try {
        RunCommand(commandId);
    } catch (const platform::FileError& error) {
        platform::ShowMessage(error.path() + ": " + error.reason(), platform::MessageIcon::Stop);
    } catch (const std::bad_alloc&) {
        platform::ShowMessage("Out of memory.", platform::MessageIcon::Stop);
    }
    UpdateCommandStates();
}

void MainWindow::RunCommand(int commandId) {
    if (IsZoomCommand(commandId)) {
        if (PictureView* view = ActivePictureView()) view->SetZoom(ZoomOfCommand(commandId));
        return;
    }
    if (IsPanelCommand(commandId)) {
        m_panels->Toggle(commandId, ActivePictureView());
        return;
    }
    if (commandId == ID_VIEW_COMPARE) {
        if (PictureView* view = ActivePictureView()) OpenCompareWindow(*this, *view);
        return;
    }
    CommandSource* source = ActiveCommandSource();
    if (!ResolveCommandState(source, commandId).enabled) return;
    if (source && source->Execute(commandId)) return;
    switch (commandId) {
    case ID_FILE_NEW: emit newRequested(); break;
    case ID_FILE_OPEN: emit openRequested(); break;
    case ID_FILE_SAVE_AS: emit saveAsRequested(); break;
    case ID_START_STOP: emit startStopRequested(); break;
    case ID_NEXT_ITERATION: emit nextIterationRequested(); break;
    case ID_PREVIOUS_ITERATION: emit previousIterationRequested(); break;
    case ID_APP_ABOUT: emit aboutRequested(); break;
    case ID_HELP_FINDER: emit helpTopicsRequested(); break;
    case ID_BASIC_OPTIONS: OnBasicOptions(); break;
    case ID_APP_EXIT: close(); break;
    case ID_WINDOW_CASCADE: m_mdiArea->cascadeSubWindows(); break;
    case ID_WINDOW_TILE_HORZ: m_mdiArea->tileSubWindows(); break;
    case ID_WINDOW_ARRANGE: ArrangeIcons(); break;
    default: break;
    }
}

void MainWindow::OnBasicOptions() { m_sheet->DoModal(); }

void MainWindow::ArrangeIcons() {
    // Minimized document windows in a row along the bottom, left to right.
    int x = 0;
    const int bottom = m_mdiArea->viewport()->height();
    for (QMdiSubWindow* child : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        if (!child->isMinimized()) continue;
        const QSize size = child->size();
        child->move(x, bottom - size.height());
        x += size.width();
    }
}

void MainWindow::AddTrayIcon() { m_trayIcon->show(); }

std::vector<RunningJob> MainWindow::RunningJobs() const {
    std::vector<RunningJob> jobs;
    for (QMdiSubWindow* window : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        auto* child = qobject_cast<DocumentWindow*>(window);
        if (!child || !child->view()) continue;
        if (const std::optional<int> percent = child->view()->RunningPercent())
            jobs.push_back({child->windowTitle(), *percent});
    }
    return jobs;
}

void MainWindow::FillTrayMenu() {
    m_trayMenu->clear();
    const bool shown = isVisible() && !isMinimized();
    m_trayMenu->addAction(shown ? QStringLiteral("Hide") : QStringLiteral("Show"), this, [this, shown] {
        if (shown)
            hide();
        else
            OnTrayActivated(QSystemTrayIcon::DoubleClick);
    });
    bool first = true;
    for (QMdiSubWindow* window : m_mdiArea->subWindowList(QMdiArea::CreationOrder)) {
        auto* child = qobject_cast<DocumentWindow*>(window);
        const std::optional<int> percent = child && child->view() ? child->view()->RunningPercent() : std::nullopt;
        if (!percent) continue;
        if (first) m_trayMenu->addSeparator();
        first = false;
        m_trayMenu->addAction(RunningJobText({child->windowTitle(), *percent}), this, [this, window] {
            OnTrayActivated(QSystemTrayIcon::DoubleClick);
            if (m_mdiArea->subWindowList().contains(window)) m_mdiArea->setActiveSubWindow(window);
        });
    }
    m_trayMenu->addSeparator();
    m_trayMenu->addAction(QStringLiteral("Quit"), this, [this] {
        OnTrayActivated(QSystemTrayIcon::DoubleClick);
        close();
    });
}

void MainWindow::RemoveTrayIcon() {
    if (m_trayIcon) m_trayIcon->hide();
}

bool MainWindow::TrayAvailable() const { return QSystemTrayIcon::isSystemTrayAvailable(); }

void MainWindow::OnShowInstance() {
    if (isMinimized()) setWindowState(windowState() & ~Qt::WindowMinimized);
    show();
    raise();
    activateWindow();
    RemoveTrayIcon();
}

void MainWindow::OnTrayActivated(int reason) {
    if (reason != QSystemTrayIcon::DoubleClick) return;
    setWindowState(windowState() & ~Qt::WindowMinimized);
    showNormal();
    raise();
    activateWindow();
    RemoveTrayIcon();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::WindowStateChange) {
        if (isMinimized() && settings().minimizeIcon == 1 && TrayAvailable()) {
            AddTrayIcon();
            // Hiding inside the state change would be undone by it; do it next.
            QTimer::singleShot(0, this, [this] {
                if (isMinimized()) hide();
            });
        }
    } else if (event->type() == QEvent::PaletteChange) {
        ApplyToolbarPictures();  // light or dark, the pictures read
    } else if (event->type() == QEvent::ActivationChange && isActiveWindow()) {
        ApplyToolbarSizes();
        RefreshToolbarButtons();  // back from a dialog, whichever command opened it
    }
}

void MainWindow::closeEvent(QCloseEvent* event) {
    for (QMdiSubWindow* child : m_mdiArea->subWindowList()) {
        if (!child->close()) {
            m_mdiArea->setActiveSubWindow(child);
            event->ignore();
            return;
        }
    }
    KeepGeometry();
    QMainWindow::closeEvent(event);
}

bool MainWindow::EndSession() {
    m_sessionEnding = true;
    const bool closed = close();
    m_sessionEnding = false;
    return closed;
}

void MainWindow::dragEnterEvent(QDragEnterEvent* event) {
    if (event->mimeData()->hasUrls()) event->acceptProposedAction();
}

void MainWindow::dropEvent(QDropEvent* event) {
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        // The URL's bytes, not toLocalFile(), which loses those of a name
        // that is not UTF-8.
        if (url.isLocalFile())
            paths << platform::qt::PathToQString(
                QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()).toStdString());
    if (paths.isEmpty()) return;
    event->acceptProposedAction();
    emit filesDropped(paths);
}
