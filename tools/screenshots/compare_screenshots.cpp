// Pictures of the Compare window, for looking at by hand:
//   compare_screenshots PICTURE OUTPUT_FOLDER [--dark]
// The window while it codes the default comparison (compare-computing);
// finished, with a point of the fast search picked and JPEG beside it
// (compare-picked); the two decodings zoomed on one area (compare-zoom),
// and with their error maps and the chart showing SSIM (compare-errormaps);
// a JPEG point with no classical point at or under its bytes (compare-none).
// --dark shows them in the Fusion style with a dark palette.

#include <QApplication>
#include <QDir>
#include <QPalette>
#include <QStyleFactory>
#include <QThread>
#include <cstring>

#include "compare/CompareWindow.h"
#include "compare/RdChartView.h"
#include "compare/SideBySide.h"
#include "compare/ZoomedPicture.h"
#include "job/OpenFile.h"
#include "rd/Comparison.h"
#include "tools/screenshots/DarkPalette.h"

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

}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    if (argc < 3) {
        qWarning("usage: compare_screenshots PICTURE OUTPUT_FOLDER [--dark]");
        return 2;
    }
    if (argc > 3 && std::strcmp(argv[3], "--dark") == 0) DarkPalette();
    const OpenResult opened = OpenFile(argv[1]);
    if (!opened.document || !opened.document->rasterImage.complete()) {
        qWarning("%s: not a picture", argv[1]);
        return 1;
    }
    const RasterImage& shown = opened.document->rasterImage;
    rd::Picture picture;
    picture.path = opened.document->title;
    picture.width = shown.width;
    picture.height = shown.height;
    picture.pixels = shown.pixels;
    const QDir folder(QString::fromLocal8Bit(argv[2]));
    QDir().mkpath(folder.path());

    auto* window = new CompareWindow(std::move(picture), rd::DefaultSweeps());
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    window->Start();
    while (window->Running() && window->points().size() < 20) Settle(1);
    Save(window, folder, QStringLiteral("compare-computing"));
    while (window->Running()) Settle(1);
    Settle();

    std::optional<std::size_t> fast;
    for (std::size_t i = 0; i < window->points().size(); ++i)
        if (window->points()[i].row.codec == "fast" && window->points()[i].row.setting == "5/7") fast = i;
    if (fast) window->Pick(*fast);
    Save(window, folder, QStringLiteral("compare-picked"));

    // An area near the middle, four times enlarged.
    SideBySide* side = window->sideBySide();
    ZoomedPicture* pane = side->pane(0);
    const int w = side->viewport().pictureWidth(), h = side->viewport().pictureHeight();
    side->viewport().ZoomToArea({w * 0.40, h * 0.25, w * 0.20, h * 0.20}, pane->width(), pane->height());
    side->ViewportChanged();
    Save(window, folder, QStringLiteral("compare-zoom"));
    side->SetErrorMaps(true);
    window->SetMeasure(RdChartView::Measure::Ssim);
    Save(window, folder, QStringLiteral("compare-errormaps"));
    // A JPEG point smaller than any of the fractal methods': nothing beside it.
    side->SetErrorMaps(false);
    for (std::size_t i = 0; i < window->points().size(); ++i)
        if (window->points()[i].row.codec == "jpeg" && window->points()[i].row.setting == "q5") window->Pick(i);
    side->ChooseOther("classical");
    Save(window, folder, QStringLiteral("compare-none"));
    delete window;
    return 0;
}
