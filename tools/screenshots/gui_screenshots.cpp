// Pictures of the main window, its menus in both looks, the two settings
// pages (the toggles out and in), the About box and the application icon at
// notification-area sizes on light and dark panels, for looking at by hand:
//   gui_screenshots OUTPUT_FOLDER [default|light|dark]
// The second word picks the colour scheme (Fusion's own, or a light or dark
// one); QT_SCALE_FACTOR=2 shows them at a pixel ratio of 2.
// Runs on any platform; with QT_QPA_PLATFORM=offscreen no display is needed.

#include <QApplication>
#include <QDir>
#include <QMenuBar>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTimer>

#include "artwork/Pictures.h"
#include "iconmenu/IconMenu.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "shell/AboutDialog.h"
#include "shell/MainWindow.h"
#include "shell/MiscPage.h"
#include "shell/SettingsDialog.h"
#include "views/AppSettings.h"

namespace {

void Settle() {
    for (int i = 0; i < 5; ++i) QApplication::processEvents();
}

void Save(QWidget* widget, const QDir& folder, const QString& name) {
    Settle();
    widget->grab().save(folder.filePath(name + QStringLiteral(".png")));
}

QPalette Scheme(const QString& name) {
    QPalette p = QApplication::style()->standardPalette();
    if (name == QStringLiteral("light")) {
        // Disabled text in the menu's own white, as some light schemes have it.
        p = QPalette(QColor(0xF3, 0xF3, 0xF3), QColor(0xFF, 0xFF, 0xFF));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0xFF, 0xFF, 0xFF));
        p.setColor(QPalette::Highlight, QColor(0x9C, 0xC4, 0xF0));
        p.setColor(QPalette::HighlightedText, Qt::white);
    } else if (name == QStringLiteral("dark")) {
        p = QPalette(QColor(0x3C, 0x3C, 0x3C), QColor(0x2B, 0x2B, 0x2B));
        p.setColor(QPalette::WindowText, QColor(0xEE, 0xEE, 0xEE));
        p.setColor(QPalette::ButtonText, QColor(0xEE, 0xEE, 0xEE));
        p.setColor(QPalette::Text, QColor(0xEE, 0xEE, 0xEE));
        p.setColor(QPalette::Base, QColor(0x23, 0x23, 0x23));
        p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x50, 0x50, 0x50));
        p.setColor(QPalette::Highlight, QColor(0x3D, 0x6F, 0xA8));
        p.setColor(QPalette::HighlightedText, Qt::white);
    }
    return p;
}

// The icon at the sizes of notification areas, on four panels from white to black.
void ShootIcon(const QDir& folder) {
    const qreal ratio = qApp->devicePixelRatio();
    const int sides[] = {16, 22, 24, 32};
    const QColor panels[] = {Qt::white, QColor(0xEF, 0xEF, 0xEF), QColor(0x2D, 0x2D, 0x2D), Qt::black};
    QImage sheet(QSize(4 * 40, 4 * 40) * ratio, QImage::Format_RGB32);
    sheet.setDevicePixelRatio(ratio);
    QPainter p(&sheet);
    for (int row = 0; row < 4; ++row) {
        p.fillRect(0, row * 40, 160, 40, panels[row]);
        for (int column = 0; column < 4; ++column)
            artwork::ApplicationIcon().paint(&p, QRect(column * 40 + 4, row * 40 + 4, sides[column], sides[column]));
    }
    p.end();
    sheet.save(folder.filePath(QStringLiteral("tray-icon.png")));
}

IconMenu* Popup(MainWindow& frame, int index) { return frame.iconMenu().popups()[index]; }

void ShootMenu(MainWindow& frame, const QDir& folder, const QString& look) {
    for (int index = 0; index < 3; ++index) {
        IconMenu* popup = Popup(frame, index);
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
    const QString scheme = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("default");
    QApplication::setStyle(QStringLiteral("Fusion"));
    // First the classic look: face and menu in one colour.
    QPalette classic = Scheme(scheme);
    classic.setColor(QPalette::Button, classic.color(QPalette::Window));
    QApplication::setPalette(classic);
    ShootIcon(folder);

    platform::MemoryProfile profile;
    {
        MainWindow frame(profile);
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

        SettingsDialog* sheet = frame.sheet();
        sheet->BuildPages();
        sheet->show();
        Save(sheet, folder, QStringLiteral("sheet-settings"));
        sheet->SelectPage(1);
        Save(sheet, folder, QStringLiteral("sheet-misc"));
        if (auto* misc = sheet->findChild<MiscPage*>()) {
            misc->resumeToggle()->setChecked(true);
            misc->startIconToggle()->setChecked(false);
            misc->minimizeIconToggle()->setChecked(true);
            misc->resumeToggle()->setFocus();
        }
        Save(sheet, folder, QStringLiteral("sheet-misc-toggled"));
        sheet->reject();

        AboutDialog about(&frame);
        about.show();
        Save(&about, folder, QStringLiteral("about"));
        about.reject();
    }

    // The scheme with menus apart from the 3-D face: the flat look.
    QPalette palette = Scheme(scheme);
    if (palette.color(QPalette::Button).rgb() == palette.color(QPalette::Window).rgb())
        palette.setColor(QPalette::Button, palette.color(QPalette::Window).darker(112));
    if (scheme == QStringLiteral("default")) {
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::Light, Qt::white);
        palette.setColor(QPalette::Button, QColor(0xEC, 0xE9, 0xD8));
        palette.setColor(QPalette::Highlight, QColor(0x31, 0x6A, 0xC5));
    }
    QApplication::setPalette(palette);
    MainWindow frame(profile);
    frame.LoadIconMenu();
    frame.LoadSettingsAtStartUp();
    frame.resize(800, 500);
    frame.show();
    ShootMenu(frame, folder, QStringLiteral("flat"));
    return 0;
}
