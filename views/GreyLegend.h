#pragma once
// The difference view's legend, in its panel: the grey ramp
// and the difference white stands for at the view's magnification.

#include <QString>
#include <QWidget>

class GreyLegend : public QWidget {
public:
    explicit GreyLegend(QWidget* parent) : QWidget(parent) {}
    void Set(int magnification);
    QString title() const;
    QSize sizeHint() const override;
    // Never narrower than its title, which would be cut.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    int m_magnification = 1;
};
