#pragma once
// The difference view's legend in the strip below the picture: the grey ramp
// and the difference white stands for at the view's magnification.

#include <QString>
#include <QWidget>

class GreyLegend : public QWidget {
public:
    explicit GreyLegend(QWidget* parent) : QWidget(parent) {}
    void Set(int magnification);
    QString title() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_magnification = 1;
};
