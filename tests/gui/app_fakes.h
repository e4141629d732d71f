#pragma once
// What the application's tests stand on: a window opener that makes a plain
// document window in place of the views, and a private set of folders
// (TMPDIR, HOME, data, runtime) so that nothing touches the user's own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <system_error>
#include <vector>

#include "job/OpenFile.h"
#include "shell/Application.h"
#include "shell/MainWindow.h"
#include "support/Wait.h"

namespace appfakes {

struct OpenedWindow {
    OpenKind kind;
    std::string title;
    std::string path;
};

// Opens a bare MDI child per document and notes what it was given.
inline Application::WindowOpener RecordingOpener(std::shared_ptr<std::vector<OpenedWindow>> log) {
    return [log](MainWindow& frame, OpenResult opened) -> QMdiSubWindow* {
        if (opened.kind == OpenKind::None || !opened.document) return nullptr;
        log->push_back({opened.kind, opened.document->title, opened.document->path});
        auto* window = new QMdiSubWindow;
        window->setWidget(new QLabel(QString::fromStdString(opened.document->title)));
        window->setAttribute(Qt::WA_DeleteOnClose);
        frame.mdiArea()->addSubWindow(window);
        window->setWindowTitle(QString::fromStdString(opened.document->title));
        window->show();
        return window;
    };
}

// Runs the event loop until done() or the time is up.
inline bool WaitFor(const std::function<bool()>& done, int ms = 5000) {
    return fixtures::WaitUntil(done, std::chrono::milliseconds(ms),
                               [] { QApplication::processEvents(QEventLoop::AllEvents, 20); });
}

// A folder of the test's own that stands in for TMPDIR, HOME and the XDG
// folders while the test runs.
class PrivateFolders {
public:
    PrivateFolders()
        : saved_{Save("TMPDIR"), Save("HOME"), Save("XDG_DATA_HOME"), Save("XDG_RUNTIME_DIR"), Save("XDG_CACHE_HOME")} {
        root_ = QDir(dir_.path());
        for (const char* name : {"tmp", "home", "data", "runtime", "files"}) root_.mkpath(QString::fromLatin1(name));
        QFile::setPermissions(path("runtime"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("TMPDIR", path("tmp").toLocal8Bit());
        qputenv("HOME", path("home").toLocal8Bit());
        qputenv("XDG_DATA_HOME", path("data").toLocal8Bit());
        qputenv("XDG_RUNTIME_DIR", path("runtime").toLocal8Bit());
        qunsetenv("XDG_CACHE_HOME");
    }
    ~PrivateFolders() {
        // The tests leave names that are not UTF-8 behind, which QTemporaryDir
        // cannot remove; the folder's own name is plain ASCII.
        std::error_code ignored;
        std::filesystem::remove_all(QFile::encodeName(dir_.path()).toStdString(), ignored);
        for (const auto& [name, value, had] : saved_) {
            if (had)
                qputenv(name, value);
            else
                qunsetenv(name);
        }
    }
    QString path(const QString& name) const { return root_.filePath(name); }
    std::string file(const std::string& name) const {
        return path(QStringLiteral("files/") + QString::fromStdString(name)).toStdString();
    }
    // A socket name no other test uses.
    QString serverName() const { return path(QStringLiteral("runtime/instance")); }

private:
    struct Saved {
        const char* name;
        QByteArray value;
        bool had;
    };
    static Saved Save(const char* name) { return {name, qgetenv(name), qEnvironmentVariableIsSet(name)}; }

    QTemporaryDir dir_;
    QDir root_;
    std::vector<Saved> saved_;
};

}  // namespace appfakes
