#pragma once
// What a picture window draws over its picture when the user asks: the block
// inspector (the range block under the pointer or the one chosen, and its
// domain square) and the error map (each block's error as a colour). Their
// words and legend are two panels, the inspector's text and the error map's
// legend, which the main window shows in its docks while the window is the
// active one. The view says where the blocks lie and what they hold; the
// arithmetic lives in workbench/, so this stays a thin painter.
//
// Clicking a block keeps it chosen (clicking it again lets it go); the arrow
// keys move the choice block by block. Without a choice the inspector follows
// the pointer.
//
// The overlay watches the view's events itself (the pointer and clicks on its
// viewport, the arrow keys on the view) and paints on a clear widget laid
// over the viewport, so the view knows nothing of it.

#include <QObject>
#include <QPoint>
#include <QPointer>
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
    // The panels go with the overlay, wherever they are shown.
    ~BlockOverlay() override;

    bool inspectorOn() const { return m_inspector; }
    bool errorMapOn() const { return m_errorMap; }
    void SetInspector(bool on);
    void SetErrorMap(bool on);

    // The maps or errors changed (a step, a new reference, a newer copy).
    void Invalidate();

    std::optional<std::size_t> selected() const { return m_selected; }
    std::optional<std::size_t> hovered() const { return m_hovered; }
    // The block the inspector describes: the chosen one, else the hovered.
    std::optional<std::size_t> current() const { return m_selected ? m_selected : m_hovered; }
    void Select(std::optional<std::size_t> k);
    QString inspectorText() const;
    // The inspector's text and the error map's legend as panels; each has
    // the view as its parent, hidden, until a dock takes it.
    QWidget* inspectorPanel() const { return m_inspectorPanel; }
    QLabel* inspectorLabel() const { return m_text; }
    QWidget* errorMapPanel() const { return m_errorMapPanel; }
    ColourLegend* colourLegend() const { return m_colourLegend; }

private:
    // From the view's events; true when the overlay used the event.
    void Paint(QPainter& painter, const QPoint& origin);
    void PointerAt(const QPoint& picturePoint);
    void PointerLeft();
    bool Click(const QPoint& picturePoint);
    bool Arrow(int dc, int dr);

    void UpdateText();
    void UpdateErrors();
    bool eventFilter(QObject* watched, QEvent* event) override;

    PictureView& m_view;
    Source m_source;
    bool m_inspector = false;
    bool m_errorMap = false;
    std::optional<std::size_t> m_hovered;
    std::optional<std::size_t> m_selected;
    bool m_errorsDirty = true;
    std::vector<std::optional<double>> m_errors;
    double m_errorMaximum = 1.0;

    QWidget* m_canvas = nullptr;  // over the viewport, clear and blind to the pointer
    QPointer<QWidget> m_inspectorPanel;
    QLabel* m_text = nullptr;
    QPointer<QWidget> m_errorMapPanel;
    ColourLegend* m_colourLegend = nullptr;
};
