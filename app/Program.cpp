#include "app/Program.h"

#include <QApplication>

#include "app/CommandLine.h"
#include "artwork/Pictures.h"
#include "generated/Version.h"
#include "platform/SafeFile.h"
#include "platform/qt/EndSignals.h"
#include "platform/qt/LocalPath.h"
#include "platform/qt/QtProfile.h"
#include "shell/MainWindow.h"
#include "views/OpenDocumentWindow.h"

int RunProgram(int argc, char** argv, const PrepareStart& prepare) {
    if (const auto answered = AnswerWithoutWindows(argc, argv)) return *answered;
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("KELMAR"));
    QApplication::setApplicationName(QStringLiteral("Tessaran"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARAN_VERSION));
    // The windows are matched with the desktop entry by its name.
    QApplication::setDesktopFileName(QStringLiteral(TESSARAN_APP_ID));
    // Every window of the program, the document windows too, shows its icon.
    QApplication::setWindowIcon(artwork::ApplicationIcon());

    Application::Options options;
    options.openWindow = &OpenDocumentWindow;
    // The arguments' own bytes (Qt has taken out its options by now):
    // QApplication::arguments() loses those of a name that is not UTF-8.
    QStringList arguments;
    for (int i = 1; i < argc; ++i) arguments << platform::qt::PathToQString(argv[i]);
    prepare(options, arguments);

    platform::QtProfile profile;
    Application application(profile, std::move(options));
    // Killed by a signal, the program leaves no half-written file behind;
    // asked to end (a logout, the terminal closed), it ends as closing its
    // window does, keeping running jobs as checkpoints.
    platform::RemoveTemporariesOnSignals();
    platform::EndSignals ends;
    // A window that stays (its checkpoint failed, which it has said) does
    // not keep the program from ending: it was asked to end.
    QObject::connect(&ends, &platform::EndSignals::endRequested, [&application] {
        if (MainWindow* window = application.mainWindow()) window->EndSession();
        QCoreApplication::quit();
    });
    if (!application.InitInstance(arguments)) return application.handedOver() ? 0 : 1;
    return app.exec();
}
