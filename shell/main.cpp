// Tessaran: the main window with its settings. The application object that
// opens files and keeps one copy running builds on this.

#include <QApplication>

#include "platform/qt/MessageBoxSink.h"
#include "platform/qt/QtProfile.h"
#include "shell/MainFrame.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("KELMAR"));
    QApplication::setApplicationName(QStringLiteral("Tessaran"));
    QApplication::setApplicationVersion(QStringLiteral("1.4"));

    platform::QtProfile profile;
    CMainFrame frame(profile);
    platform::InstallMessageBoxSink();
    frame.LoadIconMenu();
    frame.LoadSettingsAtStartUp();
    frame.ShowAtStartUp();
    frame.CreateProgressBar();
    return app.exec();
}
