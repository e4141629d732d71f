#include "shell/Application.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>
#include <new>

#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Message.h"
#include "platform/qt/LocalPath.h"
#include "shell/AboutDialog.h"
#include "shell/DesktopIntegration.h"
#include "shell/MainWindow.h"
#include "shell/StartUpRules.h"

namespace {

// Names the system gives may be any bytes; they survive the trip through
// QString whole.
std::string LocalPath(const QString& path) { return platform::qt::PathFromQString(path); }
QString FromLocalPath(const std::string& path) { return platform::qt::PathToQString(path); }

void ShowFileError(const platform::FileError& error) {
    platform::ShowMessage(error.path() + ": " + error.reason(), platform::MessageIcon::Stop);
}

QString KindName(WindowKind kind) {
    return kind == WindowKind::Encoding ? QStringLiteral("Encoding") : QStringLiteral("Decoding");
}

}  // namespace

WindowKind WindowKindFor(OpenKind kind) {
    return kind == OpenKind::Compressed || kind == OpenKind::Quadtree ? WindowKind::Decoding : WindowKind::Encoding;
}

Application::Application(platform::Profile& profile, Options options)
    : m_profile(profile), m_options(std::move(options)) {}

Application::~Application() {
    if (!m_frame) return;
    // The document windows go first, each stopping its encoding as it closes,
    // while the main window they report to still stands.
    QMdiArea* area = m_frame->mdiArea();
    area->closeAllSubWindows();
    qDeleteAll(area->subWindowList());
    m_frame.reset();
}

bool Application::InitInstance(const QStringList& arguments) {
    std::vector<std::string> args;
    for (const QString& argument : arguments) args.push_back(LocalPath(argument));
    const std::optional<std::string> named = FileToOpenAtStartUp(args);

    // One copy per user comes first: a later one hands its file, if any, to
    // the first (whose working folder may differ, hence the absolute path)
    // and ends before it has made any window.
    const QString serverName = m_options.serverName.isEmpty() ? SingleInstanceServerName(SingleInstanceKeyForThisUser())
                                                              : m_options.serverName;
    m_instance = std::make_unique<SingleInstance>(serverName);
    InstanceRequest request;
    if (named) request.openPath = QFileInfo(FromLocalPath(*named)).absoluteFilePath();
    if (m_instance->Claim(request) == SingleInstance::Role::HandedOver) {
        m_handedOver = true;
        Trace(QStringLiteral("handed over"));
        return false;
    }
    // Requests may arrive during a message box of the start-up; they wait
    // until the start-up is done.
    connect(m_instance.get(), &SingleInstance::requested, this, &Application::OnInstanceRequest, Qt::QueuedConnection);

    // The main window, hidden while the desktop, the menu and the settings
    // are set up and the named file opens. The settings store is the
    // caller's, and the window opener makes the two kinds of document window.
    m_frame = std::make_unique<MainWindow>(m_profile);
    m_frame->SetPictureLibrary(m_options.pictures);
    connect(m_frame.get(), &MainWindow::newRequested, this, &Application::OnNew);
    connect(m_frame.get(), &MainWindow::openRequested, this, &Application::OnOpen);
    connect(m_frame.get(), &MainWindow::aboutRequested, this, &Application::OnAbout);
    connect(m_frame.get(), &MainWindow::helpTopicsRequested, this, &Application::OnHelpTopics);

    // The file type and the program, made known to the desktop, unless an
    // installation did so already.
    if (m_options.registerWithDesktop) {
        const QString program =
            m_options.program.isEmpty() ? QCoreApplication::applicationFilePath() : m_options.program;
        if (!InstalledWithDesktopEntry(program)) RegisterWithDesktop(UserDataHome(), program, true);
    }

    // The icon menu, then the settings, with the defaults written when any is
    // missing: the named file's window needs both.
    m_frame->LoadIconMenu();
    m_frame->LoadSettingsAtStartUp();

    // The file named on the command line; the application ends when it does
    // not open.
    if (named && !OpenDocumentFile(FromLocalPath(*named))) return false;

    // Only now the window shows (or only the notification icon), with the
    // progress bar on its status bar.
    m_frame->ShowAtStartUp();
    m_frame->CreateProgressBar();

    // Files dropped on the main window open as the named one did.
    connect(m_frame.get(), &MainWindow::filesDropped, this, [this](const QStringList& paths) {
        for (const QString& path : paths) OpenDocumentFile(path);
    });

    // Last, the encodings that were interrupted, when the user asked for
    // them to go on at start.
    if (m_frame->settings().resume == 1) ResumeCheckpoints();

    m_started = true;
    if (!m_pending.empty()) {
        QTimer::singleShot(0, this, [this] {
            std::vector<InstanceRequest> pending;
            pending.swap(m_pending);
            for (const InstanceRequest& r : pending) OnInstanceRequest(r);
        });
    }
    Trace(QStringLiteral("started"));
    return true;
}

void Application::OnInstanceRequest(const InstanceRequest& request) {
    if (!m_started) {
        m_pending.push_back(request);
        return;
    }
    m_frame->OnShowInstance();
    Trace(QStringLiteral("front"));
    if (!request.openPath.isEmpty()) OpenDocumentFile(request.openPath);
}

QMdiSubWindow* Application::OpenDocumentFile(const QString& path) {
    try {
        OpenResult opened = OpenFile(LocalPath(path), m_options.pictures);
        if (opened.kind == OpenKind::None) return nullptr;
        return ShowWindow(std::move(opened), path);
    } catch (const platform::FileError& error) {
        ShowFileError(error);
    } catch (const std::bad_alloc&) {
        platform::ShowMessage("Out of memory.", platform::MessageIcon::Stop);
    }
    return nullptr;
}

QMdiSubWindow* Application::ShowWindow(OpenResult opened, const QString& path) {
    if (!m_options.openWindow || !opened.document) return nullptr;
    const WindowKind kind = WindowKindFor(opened.kind);
    const QString title = QString::fromStdString(opened.document->title);
    QMdiSubWindow* window = m_options.openWindow(*m_frame, std::move(opened));
    if (!window) return nullptr;
    window->setProperty(kPathProperty, path);
    if (window->windowTitle().isEmpty()) window->setWindowTitle(title);
    Trace(QStringLiteral("opened %1 %2").arg(KindName(kind), title));
    return window;
}

void Application::ResumeCheckpoints() {
    const std::optional<std::string> folder = platform::CheckpointFolder();
    if (!folder) return;  // no safe folder, so nothing was ever saved there
    for (const std::string& checkpoint : CheckpointsToResume(*folder)) OpenDocumentFile(FromLocalPath(checkpoint));
}

void Application::OnNew() {
    // The command is enabled only by a decoding window; should another be
    // active, its file is no compressed file and nothing opens.
    QMdiSubWindow* active = m_frame->mdiArea()->currentSubWindow();
    if (!active) return;
    const QString path = active->property(kPathProperty).toString();
    if (path.isEmpty()) return;
    try {
        // The file is read as every file is; only a compressed file gives a
        // further window, anything else nothing, without a word.
        FileContent content = ReadFileContent(LocalPath(path));
        if (content.kind != OpenKind::Compressed && content.kind != OpenKind::Quadtree) return;
        ShowWindow(OpenResult{content.kind, std::move(content.document)}, path);
    } catch (const platform::FileError& error) {
        ShowFileError(error);
    } catch (const std::bad_alloc&) {
        platform::ShowMessage("Out of memory.", platform::MessageIcon::Stop);
    }
}

QStringList Application::OpenDialogFilters(const PictureLibrary* pictures) {
    // The names as the dialog shows them, each with the patterns it takes
    // in its one pair of parentheses.
    QStringList filters = {QStringLiteral("All Formats (*)"), QStringLiteral("Image Files (*.bmp *.tif)"),
                           QStringLiteral("Tessaran Images (*.tsi)")};
    if (pictures) {
        QStringList patterns;
        for (const std::string& extension : pictures->ReadableExtensions())
            patterns << QStringLiteral("*.") + QString::fromStdString(extension);
        if (!patterns.isEmpty())
            filters.insert(2, QStringLiteral("Other Pictures (%1)").arg(patterns.join(QLatin1Char(' '))));
    }
    return filters;
}

QString Application::ChooseFileToOpen() {
    QFileDialog dialog(m_frame.get(), QStringLiteral("Open"));
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
    const QStringList filters = OpenDialogFilters(m_options.pictures);
    dialog.setNameFilters(filters);
    dialog.selectNameFilter(filters.front());
    if (dialog.exec() != QDialog::Accepted) return {};
    return dialog.selectedFiles().value(0);
}

void Application::OnOpen() {
    const QString path = ChooseFileToOpen();
    if (!path.isEmpty()) OpenDocumentFile(path);
}

void Application::OnAbout() {
    AboutDialog dialog(m_frame.get());
    dialog.exec();
}

QString Application::HelpPagePath() const {
    QStringList folders;
    if (!m_options.helpFolder.isEmpty()) {
        folders << m_options.helpFolder;
    } else {
        // Only the program's own folders: installed, then the build tree.
        const QString bin = QCoreApplication::applicationDirPath();
        folders << bin + QStringLiteral("/../share/tessaran/help") << bin + QStringLiteral("/help");
    }
    for (const QString& folder : folders) {
        const QFileInfo page(folder + QStringLiteral("/index.html"));
        if (page.isFile()) return page.canonicalFilePath();
    }
    return {};
}

void Application::OnHelpTopics() {
    const QString page = HelpPagePath();
    if (page.isEmpty()) {
        platform::ShowMessage("The help page is not installed.", platform::MessageIcon::Exclamation);
        return;
    }
    const std::string unshown =
        "No program could show the help page " + LocalPath(page) + ".\nOpen that file in a web browser to read it.";
    const QString opener =
        m_options.helpOpener.isEmpty() ? QString() : QStandardPaths::findExecutable(m_options.helpOpener);
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(page)))
            platform::ShowMessage(unshown, platform::MessageIcon::Exclamation);
        return;
    }
    // The opener ends at once with a failure when no browser is there; a
    // browser it runs may keep it waiting, which is no failure.
    auto* process = new QProcess(this);
    process->setProgram(opener);
    process->setArguments({QUrl::fromLocalFile(page).toString()});
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    connect(process, &QProcess::finished, this, [process, unshown](int code, QProcess::ExitStatus status) {
        if (status != QProcess::NormalExit || code != 0)
            platform::ShowMessage(unshown, platform::MessageIcon::Exclamation);
        process->deleteLater();
    });
    connect(process, &QProcess::errorOccurred, this, [process, unshown](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart) return;
        platform::ShowMessage(unshown, platform::MessageIcon::Exclamation);
        process->deleteLater();
    });
    process->start();
}

void Application::Trace(const QString& note) const {
    if (m_options.trace) m_options.trace(note);
}
