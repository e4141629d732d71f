#pragma once
// The rate-distortion chart of a comparison: PSNR or SSIM against bits per
// pixel, one curve per contender (the fractal ones dashed), drawn with Qt
// Charts. A click picks the point nearest to it on any curve; the picked
// point and the one shown beside it are ringed.

#include <QChartView>
#include <optional>
#include <string>
#include <vector>

#include "rd/Comparison.h"

class QLineSeries;
class QScatterSeries;
class QValueAxis;

class RdChartView : public QChartView {
    Q_OBJECT
public:
    enum class Measure { Psnr, Ssim };

    struct Curve {
        std::string name;  // the rows' codec
        QString label;
        bool fractal = false;
    };

    // curves: in the legend's order, each with its colour for good.
    explicit RdChartView(std::vector<Curve> curves, QWidget* parent = nullptr);

    void SetPoints(const std::vector<rd::ComparedPoint>* points);  // drawn again from these
    void SetMeasure(Measure measure);
    Measure measure() const { return m_measure; }
    void SetMarked(std::optional<std::size_t> picked, std::optional<std::size_t> other);

    // Where a point lies in the view's coordinates; the point nearest to a
    // position within radius, if any.
    QPointF PositionOf(std::size_t point) const;
    // The colour of curve i, as drawn.
    static QColor ColourOf(std::size_t curve);
    std::optional<std::size_t> PointNear(const QPointF& position, double radius) const;

signals:
    void pointPicked(std::size_t point);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void Redraw();
    void ApplyTheme();
    QPointF ValueOf(const rd::Row& row) const;

    std::vector<Curve> m_curves;
    std::vector<QLineSeries*> m_series;
    QScatterSeries* m_pickedMark = nullptr;
    QScatterSeries* m_otherMark = nullptr;
    QValueAxis* m_rate = nullptr;
    QValueAxis* m_quality = nullptr;
    const std::vector<rd::ComparedPoint>* m_points = nullptr;
    Measure m_measure = Measure::Psnr;
    std::optional<std::size_t> m_picked, m_other;
};
