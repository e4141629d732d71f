/*
 * Shows messages given to the platform's message sink as modal boxes. The installed function
 * copies the text, then runs the box on the application's thread: directly when it is already
 * there, otherwise through a blocking queued call, so the sender goes on after the box is closed.
 */
#include "platform/qt/MessageBoxSink.h"

#include <QApplication>
#include <QMessageBox>
#include <QThread>

#include "platform/Message.h"

namespace platform {
namespace {

void ShowBox(QWidget* parent, const QString& text, MessageIcon icon) {
    QMessageBox box(
        icon == MessageIcon::Stop ? QMessageBox::Critical : QMessageBox::Warning,
        QApplication::applicationName().isEmpty() ? QStringLiteral("Tessaran") : QApplication::applicationName(), text,
        QMessageBox::Ok, parent);
    box.exec();
}

}  // namespace

void InstallMessageBoxSink(QWidget* (*parentFinder)()) {
    SetMessageSink([parentFinder](const std::string& text, MessageIcon icon) {
        QCoreApplication* app = QCoreApplication::instance();
        // Without an application object no box can be shown, so the message is dropped.
        if (!app) return;
        const QString message = QString::fromStdString(text);
        auto show = [parentFinder, message, icon] {
            // Asked inside show, so the window is looked up on the user-interface thread.
            QWidget* parent = parentFinder ? parentFinder() : QApplication::activeWindow();
            ShowBox(parent, message, icon);
        };
        // A box belongs to the user-interface thread; a worker waits until it is closed.
        if (QThread::currentThread() == app->thread())
            show();
        else
            QMetaObject::invokeMethod(app, show, Qt::BlockingQueuedConnection);
    });
}

}  // namespace platform
