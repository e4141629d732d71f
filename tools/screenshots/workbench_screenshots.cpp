// Pictures of the workbench's views, for looking at by hand:
//   workbench_screenshots PICTURE.bmp OUTPUT_FOLDER [--dark]
// The block inspector and the error map of an encoding while it runs and
// after; of its decoding at 1x, 2x and half size; the convergence plot run
// ahead; the difference view. --dark shows them in the Fusion style with a
// dark palette.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPalette>
#include <QStyleFactory>
#include <QThread>
#include <cstring>

#include "job/OpenFile.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "shell/MainWindow.h"
#include "tools/screenshots/DarkPalette.h"
#include "views/BlockOverlay.h"
#include "views/ConvergencePlot.h"
#include "views/DecodingView.h"
#include "views/DocumentWindow.h"
#include "views/EncodingView.h"
#include "views/OpenDocumentWindow.h"

namespace {

void Settle(int rounds = 10) {
    for (int i = 0; i < rounds; ++i) {
        QApplication::processEvents();
        QThread::msleep(5);
    }
}

void Save(QWidget* widget, const QDir& folder, const QString& name) {
    Settle();
    widget->grab().save(folder.filePath(name + QStringLiteral(".png")));
}

DocumentWindow* Open(MainWindow& frame, const std::string& path) {
    auto* child = static_cast<DocumentWindow*>(OpenDocumentWindow(frame, OpenFile(path)));
    Settle();
    return child;
}

// A block a little inside the picture, so its domain square is apart from it.
std::size_t SomeBlock(const PictureView& view) {
    (void)view;
    return 9 * 32 + 20;
}

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        qWarning("usage: workbench_screenshots PICTURE.bmp OUTPUT_FOLDER [--dark]");
        return 2;
    }
    if (argc > 3 && std::strcmp(argv[3], "--dark") == 0) DarkPalette();
    QDir folder(QString::fromLocal8Bit(argv[2]));
    folder.mkpath(QStringLiteral("."));
    // The picture and its compressed file side by side, as a user keeps them.
    const QString picture = folder.filePath(QStringLiteral("picture.bmp"));
    QFile::remove(picture);
    QFile::copy(QString::fromLocal8Bit(argv[1]), picture);

    platform::MemoryProfile profile;
    MainWindow frame(profile);
    frame.LoadIconMenu();
    frame.resize(1300, 860);
    frame.show();
    frame.CreateProgressBar();
    frame.settings().compressionMethod = Method::Fast;

    DocumentWindow* child = Open(frame, picture.toStdString());
    if (!child) return 1;
    child->move(0, 0);
    auto* encoding = static_cast<EncodingView*>(child->view());
    encoding->codec().threads = 1;  // slow enough to be seen half-way
    frame.OnCommand(ID_VIEW_INSPECTOR);
    frame.OnCommand(ID_VIEW_ERROR_MAP);
    frame.OnCommand(ID_START_STOP);
    while (encoding->codec().progress.load() < 35 && encoding->WorkerAlive()) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    encoding->OnTimer(EncodingView::kStatusTimer);
    Settle();
    encoding->OnTimer(EncodingView::kStatusTimer);
    encoding->overlay()->Select(SomeBlock(*encoding));
    Save(&frame, folder, QStringLiteral("encoding-running-inspector-errormap"));
    while (encoding->WorkerAlive() || encoding->TimersActive()) {
        QApplication::processEvents();
        QThread::msleep(20);
    }
    Settle();
    Save(&frame, folder, QStringLiteral("encoding-finished-inspector-errormap"));
    const std::string tsi = folder.filePath(QStringLiteral("picture.tsi")).toStdString();
    encoding->SaveCompressedTo(tsi);
    child->close();
    Settle();

    profile.WriteInt("Options", "Background image", 1);
    const struct {
        int imageSize;
        const char* name;
    } sizes[] = {{0, "1x"}, {1, "2x"}, {2, "half"}};
    for (const auto& size : sizes) {
        frame.settings().imageSize = static_cast<ImageSize>(size.imageSize);
        DocumentWindow* decodingChild = Open(frame, tsi);
        decodingChild->move(0, 0);
        auto* decoding = static_cast<DecodingView*>(decodingChild->view());
        decoding->SetReferenceFrom(picture.toStdString());
        for (int n = 0; n < 4; ++n) frame.OnCommand(ID_NEXT_ITERATION);
        frame.OnCommand(ID_VIEW_INSPECTOR);
        decoding->overlay()->Select(SomeBlock(*decoding));
        if (size.imageSize == 0) {
            frame.OnCommand(ID_VIEW_CONVERGENCE);
            ConvergencePlot* plot = decoding->convergencePlot();
            plot->RunAhead(30);
            while (plot->Busy()) Settle(1);
            QThread::msleep(300);  // the plot redraws a moment after its last figure
            Settle();
            frame.mdiArea()->setActiveSubWindow(decodingChild);
            Save(&frame, folder, QStringLiteral("decoding-1x-plot-inspector"));
            frame.OnCommand(ID_VIEW_ERROR_MAP);
            Save(&frame, folder, QStringLiteral("decoding-1x-errormap"));
            frame.OnCommand(ID_VIEW_ERROR_MAP);
            frame.OnCommand(ID_VIEW_DIFFERENCE);
            Save(&frame, folder, QStringLiteral("decoding-1x-difference"));
            frame.OnCommand(ID_VIEW_CONVERGENCE);
            frame.OnCommand(ID_VIEW_DIFFERENCE);
            // Without a reference: the change from iteration to iteration.
            decoding->ClearReference();
            frame.OnCommand(ID_VIEW_CONVERGENCE);
            plot = decoding->convergencePlot();
            plot->RunAhead(25);
            while (plot->Busy()) Settle(1);
            QThread::msleep(300);
            Settle();
            Save(&frame, folder, QStringLiteral("decoding-1x-plot-no-reference"));
        } else {
            frame.OnCommand(ID_VIEW_ERROR_MAP);
            Save(&frame, folder, QStringLiteral("decoding-%1-inspector-errormap").arg(QString::fromLatin1(size.name)));
        }
        decodingChild->close();
        Settle();
    }
    frame.mdiArea()->closeAllSubWindows();
    Settle();
    return 0;
}
