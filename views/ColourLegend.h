#pragma once
// The error map's legend, in its panel: its title, the
// colour ramp, and five values along it.

#include <QString>
#include <QWidget>

#include "workbench/ColourScale.h"

class ColourLegend : public QWidget {
public:
    explicit ColourLegend(QWidget* parent) : QWidget(parent) {}
    void Set(const QString& title, double maximum);
    QSize sizeHint() const override;
    // Never narrower than its title, which would be cut.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString m_title;
    workbench::ColourScale m_scale{1.0};
};
