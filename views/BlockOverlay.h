#pragma once
// What a picture window draws over its picture when the user asks: the block
// inspector (the range block under the pointer or the one chosen, its domain
// square, and its map in words in a strip below the picture) and the error
// map (each block's error as a colour, with its legend in the strip). The
// view says where the blocks lie and what they hold; the arithmetic lives in
// workbench/, so this stays a thin painter.
//
// Clicking a block keeps it chosen (clicking it again lets it go); the arrow
// keys move the choice block by block. Without a choice the inspector follows
// the pointer.
//
// The overlay watches the view's events itself (the pointer and clicks on its
// viewport, the arrow keys and resizing on the view) and paints on a clear
// widget laid over the viewport, so the view knows nothing of it.

#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

#include "workbench/BlockFacts.h"
#include "workbench/BlockPlacement.h"

class PictureView;
class QLabel;
class QPainter;
class QWidget;
class ColourLegend;
class GreyLegend;

class BlockOverlay : public QObject {
    Q_OBJECT
public:
    // What the view tells the overlay; every function may be called at any
    // paint, so each is cheap or caches.
    struct Source {
        std::function<workbench::BlockPlacement()> placement;
        // The block's map; none when it has none yet (not searched).
        std::function<std::optional<workbench::BlockFacts>(std::size_t k)> facts;
        // The errors part of the inspector's text for block k.
        std::function<QString(std::size_t k)> errors;
        // Mean squared error per pixel of every block, none for a block
        // without one; empty when there is nothing to show.
        std::function<std::vector<std::optional<double>>()> blockErrors;
        QString errorMapTitle;
    };

    BlockOverlay(PictureView& view, Source source);

    bool inspectorOn() const { return m_inspector; }
    bool errorMapOn() const { return m_errorMap; }
    void SetInspector(bool on);
    void SetErrorMap(bool on);
    // The difference view's legend: magnification, 0 hides it.
    void SetDifferenceLegend(int magnification);

    // The maps or errors changed (a step, a new reference, a newer copy).
    void Invalidate();

    std::optional<std::size_t> selected() const { return m_selected; }
    std::optional<std::size_t> hovered() const { return m_hovered; }
    // The block the inspector describes: the chosen one, else the hovered.
    std::optional<std::size_t> current() const { return m_selected ? m_selected : m_hovered; }
    void Select(std::optional<std::size_t> k);
    QString inspectorText() const;
    // The strip below the picture with the inspector's text and the legends.
    QWidget* strip() const { return m_strip; }

private:
    // From the view's events; true when the overlay used the event.
    void Paint(QPainter& painter, const QPoint& origin);
    void PointerAt(const QPoint& picturePoint);
    void PointerLeft();
    bool Click(const QPoint& picturePoint);
    bool Arrow(int dc, int dr);

    void UpdateStrip();
    void UpdateErrors();
    void LayOut();
    void PlaceStrip(int height);
    void GrowWindow();
    bool eventFilter(QObject* watched, QEvent* event) override;

    PictureView& m_view;
    Source m_source;
    bool m_inspector = false;
    bool m_errorMap = false;
    int m_magnification = 0;
    std::optional<std::size_t> m_hovered;
    std::optional<std::size_t> m_selected;
    bool m_errorsDirty = true;
    std::vector<std::optional<double>> m_errors;
    double m_errorMaximum = 1.0;

    QWidget* m_canvas = nullptr;  // over the viewport, clear and blind to the pointer
    QWidget* m_strip = nullptr;
    QLabel* m_text = nullptr;
    ColourLegend* m_colourLegend = nullptr;
    GreyLegend* m_greyLegend = nullptr;
};
