// Pictures of the main window, its menus in both looks and the two settings
// pages, for looking at by hand: gui_screenshots OUTPUT_FOLDER
// Runs on any platform; with QT_QPA_PLATFORM=offscreen no display is needed.

#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QProgressBar>
#include <QTimer>

#include "iconmenu/IconMenu.h"
#include "platform/Profile.h"
#include "shell/AppSettings.h"
#include "shell/CommandIds.h"
#include "shell/FRCSheet.h"
#include "shell/MainFrame.h"

namespace {

void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

void Save(QWidget* widget, const QDir& folder, const QString& name) {
    Settle();
    widget->grab().save(folder.filePath(name + QStringLiteral(".png")));
}

CIconMenu* Popup(CMainFrame& frame, int index) { return frame.iconMenu().popups()[index]; }

void ShootMenu(CMainFrame& frame, const QDir& folder, const QString& look) {
    for (int index = 0; index < 3; ++index) {
        CIconMenu* popup = Popup(frame, index);
        const QRect title = frame.menuBar()->actionGeometry(frame.menuBar()->actions()[index]);
        popup->popup(frame.menuBar()->mapToGlobal(title.bottomLeft()));
        Settle();
        // Highlight the first item, then the second (Save As, disabled, in File).
        const auto actions = popup->actions();
        popup->setActiveAction(actions[0]);
        Save(popup, folder, QStringLiteral("menu%1-%2-first").arg(index).arg(look));
        popup->setActiveAction(actions[1]);
        Save(popup, folder, QStringLiteral("menu%1-%2-second").arg(index).arg(look));
        popup->hide();
    }
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 2) {
        qWarning("usage: gui_screenshots OUTPUT_FOLDER");
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[1]));
    folder.mkpath(QStringLiteral("."));

    platform::MemoryProfile profile;
    {
        CMainFrame frame(profile);
        frame.LoadIconMenu();
        frame.LoadSettingsAtStartUp();
        frame.resize(800, 500);
        frame.ShowAtStartUp();
        frame.CreateProgressBar();
        frame.SetStatusText(0, QStringLiteral("  Encoded :   40"));
        frame.SetProgress(40);
        frame.SetStatusText(2, QStringLiteral("  Elapsed Time :   12"));
        Save(&frame, folder, QStringLiteral("main"));
        ShootMenu(frame, folder, QStringLiteral("classic"));

        CFRCSheet* sheet = frame.sheet();
        sheet->BuildPages();
        sheet->show();
        Save(sheet, folder, QStringLiteral("sheet-settings"));
        sheet->SelectPage(1);
        Save(sheet, folder, QStringLiteral("sheet-misc"));
        sheet->reject();
    }

    // A colour scheme whose menus are lighter than the 3-D face: the flat look.
    QPalette palette = QApplication::palette();
    palette.setColor(QPalette::Window, Qt::white);
    palette.setColor(QPalette::Light, Qt::white);
    palette.setColor(QPalette::Button, QColor(0xEC, 0xE9, 0xD8));
    palette.setColor(QPalette::Highlight, QColor(0x31, 0x6A, 0xC5));
    QApplication::setPalette(palette);
    CMainFrame frame(profile);
    frame.LoadIconMenu();
    frame.LoadSettingsAtStartUp();
    frame.resize(800, 500);
    frame.show();
    ShootMenu(frame, folder, QStringLiteral("flat"));
    return 0;
}
