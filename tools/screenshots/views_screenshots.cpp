// Pictures of the document windows, for looking at by hand:
//   views_screenshots PICTURE OUTPUT_FOLDER   (any picture the program opens)
// An encoding in progress and finished (fast method), then decodings of its
// result at iterations 0, 1 and 10 on a background picture and on black.

#include <QApplication>
#include <QDir>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QProgressBar>
#include <QThread>

#include "foreign/ForeignPictures.h"
#include "job/OpenFile.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "shell/MainWindow.h"
#include "views/DecodingView.h"
#include "views/DocumentWindow.h"
#include "views/EncodingView.h"
#include "views/OpenDocumentWindow.h"

namespace {

// Runs several rounds, because handling one event can post others, such as a layout that asks for
// a repaint.
void Settle() {
    for (int i = 0; i < 10; ++i) QApplication::processEvents();
}

void Save(QWidget* widget, const QDir& folder, const QString& name) {
    Settle();
    widget->grab().save(folder.filePath(name + QStringLiteral(".png")));
}

// Gives null when no window comes of the path; only a real window is resized.
QMdiSubWindow* Open(MainWindow& frame, const std::string& path) {
    QMdiSubWindow* child = OpenDocumentWindow(frame, OpenFile(path, &ForeignPictures()));
    if (child) child->resize(560, 560);
    Settle();
    return child;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        qWarning("usage: views_screenshots PICTURE OUTPUT_FOLDER");
        return 2;
    }
    QDir folder(QString::fromLocal8Bit(argv[2]));
    folder.mkpath(QStringLiteral("."));
    platform::MemoryProfile profile;
    MainWindow frame(profile);
    frame.LoadIconMenu();
    frame.resize(1000, 760);
    frame.show();
    frame.CreateProgressBar();
    frame.settings().compressionMethod = Method::Classical;

    auto* child = static_cast<DocumentWindow*>(Open(frame, argv[1]));
    if (!child) return 1;
    auto* encoding = static_cast<EncodingView*>(child->view());
    encoding->codec().threads = 1;  // slow enough to be seen half-way
    frame.OnCommand(ID_START_STOP);
    // Events are handled between the naps so that the window stays live. The second condition ends
    // the wait if the worker stops before progress reaches 30.
    while (encoding->codec().progress.load() < 30 && encoding->WorkerAlive()) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    // Called by hand, so that the picture does not depend on when the timer last fired.
    encoding->OnTimer(EncodingView::kStatusTimer);
    Save(&frame, folder, QStringLiteral("encoding-progress"));
    // The worker's end is not enough: the picture and the saved result wait until the timers have
    // stopped too.
    while (encoding->WorkerAlive() || encoding->TimersActive()) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    Save(&frame, folder, QStringLiteral("encoding-finished"));
    const std::string tsi = folder.filePath(QStringLiteral("result.tsi")).toStdString();
    encoding->SaveCompressedTo(tsi);

    for (int background : {1, 0, 2}) {
        // Written before the window is opened, so that each decoding starts with its own
        // background already in the profile.
        profile.WriteInt("Options", "Background image", background);
        auto* decodingChild = static_cast<DocumentWindow*>(Open(frame, tsi));
        // The picture is taken before the command, so n counts the iterations already asked for:
        // it0 follows no command, it10 follows ten.
        for (int n = 0; n <= 10; ++n) {
            if (n == 0 || n == 1 || n == 10)
                Save(&frame, folder, QStringLiteral("decoding-bg%1-it%2").arg(background).arg(n));
            frame.OnCommand(ID_NEXT_ITERATION);
        }
        decodingChild->close();
        Settle();
    }
    // The encoding's window has stayed open behind the decodings and goes here.
    frame.mdiArea()->closeAllSubWindows();
    Settle();
    return 0;
}
