/*
 * Opens a Compare window on a copy of a view's picture and keeps the pair in one list for the
 * whole program, so that asking again for the same view raises the window already there.
 */
#include "shell/CompareCommand.h"

#include <QPointer>
#include <algorithm>
#include <utility>
#include <vector>

#include "compare/CompareWindow.h"
#include "files/Document.h"
#include "rd/Comparison.h"
#include "views/PictureView.h"

namespace {

struct Opened {
    QPointer<PictureView> view;
    QPointer<CompareWindow> window;
};

std::vector<Opened>& OpenedWindows() {
    static std::vector<Opened> opened;
    return opened;
}

}  // namespace

CompareWindow* OpenCompareWindow(QWidget& frame, PictureView& view) {
    std::vector<Opened>& opened = OpenedWindows();
    // Destroyed views and windows read as null through QPointer; dropping their entries here lets
    // the loop use o.window unchecked.
    std::erase_if(opened, [](const Opened& o) { return !o.view || !o.window; });
    for (const Opened& o : opened)
        if (o.view == &view) {
            o.window->show();
            o.window->raise();
            o.window->activateWindow();
            return o.window;
        }
    const RasterImage& shown = view.document().rasterImage;
    if (!shown.complete()) return nullptr;
    rd::Picture picture;
    picture.path = view.document().title;
    picture.width = shown.width;
    picture.height = shown.height;
    // The cast widens the product before it is formed, as two ints could overflow; pixels beyond
    // width * height are left out.
    picture.pixels.assign(shown.pixels.begin(), shown.pixels.begin() + std::size_t(shown.width) * shown.height);
    auto* window = new CompareWindow(std::move(picture), rd::DefaultSweeps(), 0, &frame);
    opened.push_back({&view, window});
    window->show();
    window->Start();
    return window;
}
