#pragma once
// One pane of the side by side: a grey picture, and over it, when asked, its
// error map, drawn through a viewport it shares with the other pane. The
// wheel zooms about the pointer, a drag scrolls, a drag with Shift held
// frames an area to zoom to, a double click fits the picture; every pane on
// the same viewport follows.

#include <QImage>
#include <QPoint>
#include <QRect>
#include <QWidget>
#include <cstdint>
#include <vector>

#include "workbench/SharedViewport.h"

class ZoomedPicture : public QWidget {
    Q_OBJECT
public:
    ZoomedPicture(workbench::SharedViewport& viewport, QWidget* parent = nullptr);

    // pixels: the viewport's picture size; empty for none, with a text said
    // in its place.
    void SetPicture(const std::vector<std::uint8_t>& pixels, const QString& absent = {});
    // The error map's colours, a picture of the same size (null for none).
    void SetErrorMap(const QImage& map);
    void ShowErrorMap(bool on);

    QSize sizeHint() const override { return {320, 320}; }
    QSize minimumSizeHint() const override { return {120, 120}; }

signals:
    // The shared viewport changed: every pane on it draws again.
    void viewportChanged();

protected:
    void paintEvent(QPaintEvent*) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    workbench::SharedViewport& m_viewport;
    QImage m_picture;
    QImage m_errorMap;
    QString m_absent;
    bool m_showErrorMap = false;
    QPoint m_dragFrom;
    bool m_dragging = false, m_framing = false;
    QRect m_frame;
};
