// Tessaran: the application object runs the start-up, then the event loop.
//
// Two environment variables exist for test scripts only:
//   TESSARAN_TEST_LOG=FILE            messages are appended to FILE instead of
//                                     shown in a box (so nothing waits for a
//                                     click), with notes of what opened
//   TESSARAN_NO_DESKTOP_REGISTRATION  leaves the user's desktop files alone

#include <QApplication>
#include <QFile>

#include "artwork/Pictures.h"
#include "generated/Version.h"
#include "platform/Message.h"
#include "platform/qt/LocalPath.h"
#include "platform/qt/MessageBoxSink.h"
#include "platform/qt/QtProfile.h"
#include "shell/FRCApp.h"
#include "shell/MainFrame.h"
#include "views/ChildFrame.h"
#include "views/DocumentWindows.h"
#include "views/EncodingView.h"

namespace {

void AppendLine(const QString& log, const QByteArray& line) {
    QFile file(log);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append)) file.write(line + '\n');
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("KELMAR"));
    QApplication::setApplicationName(QStringLiteral("Tessaran"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARAN_VERSION));
    // Every window of the program, the document windows too, shows its icon.
    QApplication::setWindowIcon(artwork::ApplicationIcon());

    CFRCApp::Options options;
    options.openWindow = &OpenDocumentWindow;
    options.registerWithDesktop = qEnvironmentVariableIsEmpty("TESSARAN_NO_DESKTOP_REGISTRATION");
    const QString log = qEnvironmentVariable("TESSARAN_TEST_LOG");
    if (log.isEmpty()) {
        platform::InstallMessageBoxSink();
    } else {
        platform::SetMessageSink([log](const std::string& text, platform::MessageIcon icon) {
            const char* kind = icon == platform::MessageIcon::Stop ? "stop" : "exclamation";
            AppendLine(log, QByteArray("message ") + kind + ": " + QByteArray::fromStdString(text));
        });
        options.trace = [log](const QString& note) { AppendLine(log, note.toUtf8()); };
        // Whether an encoding window's job runs, and when it ends.
        options.openWindow = [log](CMainFrame& frame, OpenResult opened) {
            QMdiSubWindow* window = OpenDocumentWindow(frame, std::move(opened));
            auto* child = qobject_cast<CChildFrame*>(window);
            if (auto* view = child ? qobject_cast<CFRCView*>(child->view()) : nullptr) {
                const QString title = child->windowTitle();
                if (view->WorkerAlive()) AppendLine(log, "encoding runs " + title.toUtf8());
                QObject::connect(view, &CFRCView::encodingEnded, view, [log, title](bool finished) {
                    AppendLine(log, (finished ? "encoding finished " : "encoding stopped ") + title.toUtf8());
                });
            }
            return window;
        };
    }

    platform::QtProfile profile;
    CFRCApp application(profile, std::move(options));
    // The arguments' own bytes (Qt has taken out its options by now):
    // QApplication::arguments() loses those of a name that is not UTF-8.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << platform::qt::PathToQString(argv[i]);
    if (!application.InitInstance(arguments)) return application.handedOver() ? 0 : 1;
    return app.exec();
}
