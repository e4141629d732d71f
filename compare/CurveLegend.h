#pragma once
// The chart's legend as a strip below it: each curve's line (dashed for the
// fractal ones) and its label, laid out in as many rows as the width needs,
// so no label is ever cut short.

#include <QColor>
#include <QString>
#include <QWidget>
#include <vector>

class CurveLegend : public QWidget {
public:
    struct Item {
        QString label;
        QColor colour;
        bool dashed = false;
    };

    explicit CurveLegend(std::vector<Item> items, QWidget* parent = nullptr);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Where each item goes at a width; the height it takes.
    std::vector<QRect> LayOut(int width, int* height) const;
    int ItemWidth(const Item& item) const;

    std::vector<Item> m_items;
};
