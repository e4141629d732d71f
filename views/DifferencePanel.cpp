/*
 * Stacks a picture area over a grey legend and paints the last picture given to Set, scaled into
 * that area. The nested area keeps no picture of its own: it reads the panel's m_picture at each
 * size query and paint, so Set stores the picture before it tells the area to redraw. The layout
 * is asked for room again only when the picture's size has changed.
 */
#include "views/DifferencePanel.h"

#include <QPaintEvent>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>

#include "views/GreyLegend.h"

namespace {

// A dock of this size shows a usual picture whole without taking the
// picture window's room.
constexpr int kPreferredSide = 256;
constexpr int kLeastSide = 96;

}  // namespace

class DifferencePanel::Area : public QWidget {
public:
    explicit Area(DifferencePanel& panel) : QWidget(&panel), m_panel(panel) {
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }
    QSize sizeHint() const override {
        const QSize picture = m_panel.m_picture.size();
        if (picture.isEmpty()) return {kPreferredSide, kPreferredSide};
        // Each side is capped by itself: a 512 x 100 picture asks for 256 x 100.
        return picture.boundedTo(QSize(kPreferredSide, kPreferredSide));
    }
    QSize minimumSizeHint() const override { return {kLeastSide, kLeastSide}; }

    // The largest rectangle of the picture's proportions that fits, centred: a 200 x 100 picture
    // in a 300 x 300 area gives 300 x 150 at (0, 75). Without a picture it is empty and nothing is
    // painted.
    QRect Shown() const {
        const QSize picture = m_panel.m_picture.size();
        if (picture.isEmpty()) return {};
        const QSize fitted = picture.scaled(size(), Qt::KeepAspectRatio);
        return QRect(QPoint((width() - fitted.width()) / 2, (height() - fitted.height()) / 2), fitted);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        const QRect shown = Shown();
        if (shown.isEmpty()) return;
        QPainter painter(this);
        // Whole pixels when enlarged, so the blocks stay sharp; smoothed
        // when made smaller.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, shown.width() < m_panel.m_picture.width());
        painter.drawImage(shown, m_panel.m_picture);
    }

private:
    DifferencePanel& m_panel;
};

DifferencePanel::DifferencePanel(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(6, 4, 6, 4);
    m_area = new Area(*this);
    m_legend = new GreyLegend(this);
    layout->addWidget(m_area, 1);
    layout->addWidget(m_legend);
}

void DifferencePanel::Set(const QImage& picture, int magnification) {
    const bool resized = picture.size() != m_picture.size();
    m_picture = picture;
    m_legend->Set(magnification);
    if (resized) m_area->updateGeometry();
    m_area->update();
}

QRect DifferencePanel::pictureRect() const { return m_area->Shown(); }
