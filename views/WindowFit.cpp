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

    // Steps of the cascade that keep the whole window inside the area.
    int steps = 0;
    if (in.cascadeStep > 0)
        steps = std::max(0, std::min((room.width() - size.width()) / in.cascadeStep,
                                     (room.height() - size.height()) / in.cascadeStep));
    const int step = std::max(0, in.cascadeIndex) % (steps + 1);
    const QPoint place = in.area.topLeft() + QPoint(step, step) * in.cascadeStep;
    return QRect(place, size);
}
