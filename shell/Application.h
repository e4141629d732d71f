#pragma once
// The application object: the start-up sequence, one running copy per user,
// opening files of the three kinds, resuming interrupted encodings, and the
// application-wide commands New, Open, About and Help Topics.
//
// Every way of opening a file ends in OpenDocumentFile: Open, the command
// line, a file dropped on the main window, a request from a later copy or
// from the desktop, and the resume scan at start-up.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

#include "foreign/ForeignPictures.h"
#include "job/OpenFile.h"
#include "shell/SingleInstance.h"

class MainWindow;
class QMdiSubWindow;
namespace platform {
class Profile;
}

// The two kinds of document window: pictures and checkpoints get the
// encoding window, compressed files the decoding window.
enum class WindowKind { Encoding, Decoding };
WindowKind WindowKindFor(OpenKind kind);

class Application : public QObject {
    Q_OBJECT
public:
    // Makes the window of an opened file (views/OpenDocumentWindow.h).
    using WindowOpener = std::function<QMdiSubWindow*(MainWindow&, OpenResult)>;

    struct Options {
        WindowOpener openWindow;
        QString serverName;  // the single-instance socket; empty: the user's
        bool registerWithDesktop = true;
        QString program;     // for the desktop entry; empty: this program
        QString helpFolder;  // where index.html lies; empty: beside the program
        // The program that opens the help page in a browser and says by its
        // exit status whether one did; when it is not found, the desktop's
        // own way (QDesktopServices), which cannot tell.
        QString helpOpener = QStringLiteral("xdg-open");
        // Reads the pictures of other programs; none: only the own formats.
        const PictureLibrary* pictures = &ForeignPictures();
        // Notes of what happened ("opened Encoding lena.bmp"), for test scripts.
        std::function<void(const QString&)> trace;
    };

    Application(platform::Profile& profile, Options options);
    ~Application() override;

    // The start-up sequence. False ends the application before its event
    // loop: when another copy took the request (handedOver()), when the main
    // window cannot be made, or when the file named on the command line does
    // not open.
    bool InitInstance(const QStringList& arguments);
    bool handedOver() const { return m_handedOver; }

    // Opens a window for the file; nullptr when nothing opened (any message
    // has been shown). Opening a file twice gives two windows.
    QMdiSubWindow* OpenDocumentFile(const QString& path);
    // Opens every checkpoint of the checkpoint folder.
    void ResumeCheckpoints();

    void OnNew();
    void OnOpen();
    void OnAbout();
    void OnHelpTopics();

    MainWindow* mainWindow() const { return m_frame.get(); }

    // The Open dialog's filters, first one chosen; with a picture library,
    // one more for the formats it reads.
    static QStringList OpenDialogFilters(const PictureLibrary* pictures = nullptr);
    // The help page, or empty when it is not there.
    QString HelpPagePath() const;

    // The property of every document window that holds the path it was
    // opened from: New opens the active window's file again.
    static constexpr const char* kPathProperty = "tessaranPath";

protected:
    // The file the user picks in the Open dialog; empty when cancelled.
    virtual QString ChooseFileToOpen();

private:
    QMdiSubWindow* ShowWindow(OpenResult opened, const QString& path);
    void OnInstanceRequest(const InstanceRequest& request);
    void Trace(const QString& note) const;

    platform::Profile& m_profile;
    Options m_options;
    std::unique_ptr<SingleInstance> m_instance;
    std::unique_ptr<MainWindow> m_frame;
    bool m_handedOver = false;
    bool m_started = false;
    std::vector<InstanceRequest> m_pending;  // arrived while starting up
};
