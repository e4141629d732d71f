// Pictures of the whole screen with the program on it, under a window
// manager and a notification area (for looking at by hand, on a real or
// virtual X display):
//   desktop_screenshots OUTPUT_FOLDER SCENE [--dark] [FILE]
// SCENE is one of
//   start     the main window as the program starts, sized to the screen
//   picture   FILE opened (a large picture shows how windows fit)
//   decoding  FILE (.tsi) decoded at double size, three steps on, with the
//             inspector, error map, difference view and convergence plot
//             in their docks
//   restart   as decoding, the plot's dock moved to the left; then the
//             program closed and started again on the same settings, FILE
//             opened once more: the docks as the first run left them
//   tray      the notification icon's menu while FILE is encoded
//   stop      the question Start / Stop asks while FILE is encoded
//   quadtree-sheet     the "Basic Options" sheet with "Quadtree compression" chosen
//   quadtree-running   FILE encoded by "Quadtree compression" on one thread,
//                      a third of the way, with the inspector and error map
//   quadtree-finished  the same encoding at its end
//   quadtree-stop      the question Start / Stop asks during it
// Each writes SCENE.png, the whole screen as it looks.

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QScreen>
#include <QStyleFactory>
#include <QSystemTrayIcon>
#include <QThread>
#include <QTimer>
#include <cstring>

#include "job/OpenFile.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "shell/MainWindow.h"
#include "shell/PanelDocks.h"
#include "tools/screenshots/DarkPalette.h"
#include "views/BlockOverlay.h"
#include "views/DecodingView.h"
#include "views/DocumentWindow.h"
#include "views/EncodingView.h"
#include "views/OpenDocumentWindow.h"

namespace {

void Settle(int milliseconds = 600) {
    for (int waited = 0; waited < milliseconds; waited += 10) {
        QApplication::processEvents();
        QThread::msleep(10);
    }
}

void SaveScreen(const QDir& folder, const QString& name) {
    Settle();
    QScreen* screen = QGuiApplication::primaryScreen();
    screen->grabWindow(0).save(folder.filePath(name + QStringLiteral(".png")));
}

DocumentWindow* Open(MainWindow& frame, const std::string& path, const ViewOptions& options = {}) {
    auto* child = static_cast<DocumentWindow*>(OpenDocumentWindowWith(frame, OpenFile(path), options));
    Settle(300);
    return child;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        qWarning("usage: desktop_screenshots OUTPUT_FOLDER SCENE [--dark] [FILE]");
        return 2;
    }
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    QDir().mkpath(folder.path());
    const QString scene = QString::fromLocal8Bit(argv[2]);
    int next = 3;
    const bool dark = argc > next && std::strcmp(argv[next], "--dark") == 0;
    if (dark) {
        DarkPalette();
        ++next;
    }
    const std::string file = argc > next ? argv[next] : "";

    platform::MemoryProfile profile;
    const bool decodes = scene == QStringLiteral("decoding") || scene == QStringLiteral("restart");
    ViewOptions offered;
    offered.chooseReference = [](QWidget*, const QString&, const QString& file) { return file; };
    if (scene == QStringLiteral("restart")) {
        // The first run, ended as the user ends it.
        MainWindow first(profile);
        first.LoadIconMenu();
        first.LoadSettingsAtStartUp();
        first.settings().imageSize = ImageSize::Double;
        first.SaveSettings();
        first.ShowAtStartUp();
        first.CreateProgressBar();
        Settle(1000);
        DocumentWindow* child = Open(first, file, offered);
        if (!child) return 1;
        for (int i = 0; i < 3; ++i) first.OnCommand(ID_NEXT_ITERATION);
        for (int id : {ID_VIEW_INSPECTOR, ID_VIEW_ERROR_MAP, ID_VIEW_DIFFERENCE, ID_VIEW_CONVERGENCE})
            first.OnCommand(id);
        first.addDockWidget(Qt::LeftDockWidgetArea, first.panelDocks()->dock(ID_VIEW_CONVERGENCE));
        Settle(600);
        first.close();
        Settle(300);
    }
    MainWindow frame(profile);
    frame.LoadIconMenu();
    frame.LoadSettingsAtStartUp();
    frame.settings().compressionMethod = Method::Classical;
    if (decodes) frame.settings().imageSize = ImageSize::Double;
    frame.ShowAtStartUp();
    frame.CreateProgressBar();
    Settle(1000);

    if (scene == QStringLiteral("start")) {
        SaveScreen(folder, scene);
        return 0;
    }
    const bool tree = scene.startsWith(QStringLiteral("quadtree-"));
    if (tree) {
        frame.settings().compressionMethod = Method::Quadtree;
        frame.settings().quadtreeTolerance = 4.5;
    }
    if (scene == QStringLiteral("quadtree-sheet")) {
        QTimer::singleShot(1500, [&] {
            SaveScreen(folder, scene);
            if (auto* sheet = qobject_cast<QDialog*>(QApplication::activeModalWidget())) sheet->reject();
        });
        frame.OnBasicOptions();
        return 0;
    }
    if (scene == QStringLiteral("picture")) {
        Open(frame, file);
        Open(frame, file);
        SaveScreen(folder, scene);
        return 0;
    }
    if (decodes) {
        DocumentWindow* child = Open(frame, file, offered);
        if (!child) return 1;
        frame.mdiArea()->setActiveSubWindow(child);
        for (int i = 0; i < 3; ++i) frame.OnCommand(ID_NEXT_ITERATION);
        // Once started again, the docks come as they were, with the panels
        // of the window on.
        if (scene == QStringLiteral("decoding"))
            for (int id : {ID_VIEW_INSPECTOR, ID_VIEW_ERROR_MAP, ID_VIEW_DIFFERENCE, ID_VIEW_CONVERGENCE})
                frame.OnCommand(id);
        if (auto* view = qobject_cast<DecodingView*>(child->view())) {
            // The user's reference again (View, Reference Picture).
            if (scene == QStringLiteral("restart")) view->ChooseReference();
            view->overlay()->Select(9 * 32 + 20);
        }
        SaveScreen(folder, scene);
        return 0;
    }
    ViewOptions asked;  // the questions in their message boxes
    DocumentWindow* child = Open(frame, file, asked);
    if (!child) return 1;
    if (tree) {
        auto* view = qobject_cast<EncodingView*>(child->view());
        view->codec().threads = 1;  // slow enough to be seen on the way
        if (scene != QStringLiteral("quadtree-stop")) {
            frame.OnCommand(ID_VIEW_INSPECTOR);
            frame.OnCommand(ID_VIEW_ERROR_MAP);
        }
        frame.OnCommand(ID_START_STOP);
        while (view->codec().progress.load() < 35 && view->WorkerAlive()) Settle(20);
        if (scene == QStringLiteral("quadtree-finished")) {
            while (view->WorkerAlive() || view->TimersActive()) Settle(20);
        } else {
            // The texts and the shown blocks of this moment, not of the last tick.
            view->OnTimer(EncodingView::kStatusTimer);
            Settle(300);
            view->OnTimer(EncodingView::kStatusTimer);
        }
        // A block a little inside the picture, its domain apart from it.
        const std::size_t blocks = view->ShownQuadtree().leaves.size();
        if (blocks > 0) view->overlay()->Select(blocks / 3);
        if (scene != QStringLiteral("quadtree-stop")) {
            SaveScreen(folder, scene);
            view->OnDestroy();
            return 0;
        }
    } else {
        frame.OnCommand(ID_START_STOP);
        Settle(2500);
    }
    if (scene == QStringLiteral("tray")) {
        frame.AddTrayIcon();
        frame.UpdateCommandStates();
        Settle(1000);
        frame.FillTrayMenu();
        const QRect icon = frame.trayIcon()->geometry();
        frame.trayMenu()->popup(icon.isValid() ? icon.bottomLeft() : QPoint(200, 40));
        SaveScreen(folder, scene);
        frame.trayMenu()->hide();
    } else if (scene == QStringLiteral("stop") || scene == QStringLiteral("quadtree-stop")) {
        QTimer::singleShot(1500, [&] {
            SaveScreen(folder, scene);
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) box->reject();
        });
        frame.OnCommand(ID_START_STOP);
    }
    if (auto* view = qobject_cast<EncodingView*>(child->view())) view->OnDestroy();
    return 0;
}
