#include "views/WindowFit.h"

#include <algorithm>

QRect FitDocumentWindow(const WindowFitInput& in) {
    const QSize room = in.area.size();
    QSize wanted = in.picture + in.frame;
    // A bar along one side takes room from the other; that may in turn call
    // for the second bar.
    bool across = wanted.width() > room.width();
    bool down = wanted.height() > room.height();
    for (int pass = 0; pass < 2; ++pass) {
        const QSize withBars = wanted + QSize(down ? in.scrollBarExtent : 0, across ? in.scrollBarExtent : 0);
        across = across || withBars.width() > room.width();
        down = down || withBars.height() > room.height();
    }
    wanted += QSize(down ? in.scrollBarExtent : 0, across ? in.scrollBarExtent : 0);
    const QSize size = wanted.expandedTo(in.minimum).boundedTo(room).expandedTo(QSize(1, 1));

    // Steps of the cascade that keep the whole window inside the area; a
    // window as large as the area shrinks by the steps it takes, up to a
    // quarter of the area, rather than cover the one before exactly.
    int steps = 0;
    if (in.cascadeStep > 0) {
        steps = std::max(0, std::min((room.width() - size.width()) / in.cascadeStep,
                                     (room.height() - size.height()) / in.cascadeStep));
        const int shrinking = std::min(room.width(), room.height()) / 4 / in.cascadeStep;
        steps = std::max(steps, shrinking);
    }
    const int step = std::max(0, in.cascadeIndex) % (steps + 1);
    const QPoint offset = QPoint(step, step) * in.cascadeStep;
    const QSize left = (room - QSize(offset.x(), offset.y())).expandedTo(QSize(1, 1));
    return QRect(in.area.topLeft() + offset, size.boundedTo(left));
}

namespace {

QRect Grown(const QRect& r, const QMargins& m) { return r.marginsAdded(m); }

}  // namespace

QRect FitMainWindow(const MainWindowFitInput& in) {
    if (in.screens.empty()) return QRect(QPoint(0, 0), in.minimum);
    // Kept, and still wholly on one screen with its decoration: as it was.
    if (in.saved && in.saved->isValid())
        for (const QRect& screen : in.screens)
            if (screen.contains(Grown(*in.saved, in.decoration))) return *in.saved;

    const int primary = in.primary >= 0 && in.primary < static_cast<int>(in.screens.size()) ? in.primary : 0;
    const QRect screen = in.screens[static_cast<std::size_t>(primary)];
    const QSize room = (screen.size() - QSize(in.decoration.left() + in.decoration.right(),
                                              in.decoration.top() + in.decoration.bottom()))
                           .expandedTo(QSize(1, 1));
    QSize size(static_cast<int>(room.width() * kMainWindowShare), static_cast<int>(room.height() * kMainWindowShare));
    // The least the window needs, unless the screen has not even that.
    size = size.expandedTo(in.minimum).boundedTo(room);
    // Centred in the room, the decoration inside the screen.
    const QPoint corner = screen.topLeft() + QPoint(in.decoration.left(), in.decoration.top()) +
                          QPoint((room.width() - size.width()) / 2, (room.height() - size.height()) / 2);
    return QRect(corner, size);
}

QRect GrowForPicture(const QRect& window, const QMargins& decoration, QSize area, QSize wanted, const QRect& screen) {
    const QSize lacking = (wanted - area).expandedTo(QSize(0, 0));
    if (lacking.isNull()) return window;
    const QRect room = screen.marginsRemoved(decoration);
    const QSize size = (window.size() + lacking).boundedTo(room.size()).expandedTo(window.size());
    QRect grown(window.topLeft(), size);
    // Back onto the screen where it grew past its right or bottom edge.
    if (grown.right() > room.right()) grown.moveRight(std::max(room.right(), window.right()));
    if (grown.bottom() > room.bottom()) grown.moveBottom(std::max(room.bottom(), window.bottom()));
    if (grown.left() < room.left() && window.left() >= room.left()) grown.moveLeft(room.left());
    if (grown.top() < room.top() && window.top() >= room.top()) grown.moveTop(room.top());
    return grown;
}

QRect KeepInArea(const QRect& child, QSize area) {
    QRect kept(child.topLeft(), child.size().boundedTo(area.expandedTo(QSize(1, 1))));
    kept.moveLeft(std::max(0, std::min(kept.left(), area.width() - kept.width())));
    kept.moveTop(std::max(0, std::min(kept.top(), area.height() - kept.height())));
    return kept;
}
