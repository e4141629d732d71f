#pragma once
// The difference view's panel: |decoded − reference|, magnified, as large as
// its dock lets it be with its sides kept (whole pixels when enlarged), and
// the grey legend that says what white stands for.

#include <QImage>
#include <QWidget>

class GreyLegend;

class DifferencePanel : public QWidget {
public:
    explicit DifferencePanel(QWidget* parent);

    // The difference picture (a display copy) and its magnification.
    void Set(const QImage& picture, int magnification);
    const QImage& picture() const { return m_picture; }
    GreyLegend* legend() const { return m_legend; }
    // Where the picture is drawn in the panel's picture area.
    QRect pictureRect() const;

private:
    class Area;
    QImage m_picture;
    Area* m_area = nullptr;
    GreyLegend* m_legend = nullptr;
};
