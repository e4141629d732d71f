/*
 * Lays an error map and the outlines of one chosen block over a picture view, and describes that
 * block in a text panel. It works as an event filter: pointer, click and arrow events change the
 * hovered or selected block, and a canvas above the viewport is painted from the filter. While a
 * block is selected, hovering is noted but changes nothing on show. Placement and facts are asked
 * of the Source at each use; the errors are kept until m_errorsDirty is set.
 */
#include "views/BlockOverlay.h"

#include <QEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "views/ColourLegend.h"
#include "views/PictureView.h"
#include "workbench/ColourScale.h"

namespace {

QColor ToColour(const workbench::Rgb& c, int alpha = 255) { return QColor(c.r, c.g, c.b, alpha); }

// How opaque the error map lies over the picture: the colours read, and the
// picture's shapes still show through.
constexpr int kMapAlpha = 170;
// The longest description has five lines.
constexpr int kInspectorLines = 5;

}  // namespace

// Both panels start hidden as children of the view, and the text and legend inside them are filled
// in later by UpdateText and UpdateErrors.
BlockOverlay::BlockOverlay(PictureView& view, Source source)
    : QObject(&view), m_view(view), m_source(std::move(source)) {
    auto* page = new QWidget(&view);
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(6, 4, 6, 4);
    m_text = new QLabel(page);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_text->setWordWrap(true);
    m_text->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(m_text);
    layout->addStretch(1);
    // Room for the longest description, so the dock keeps its height as the
    // pointer moves.
    m_text->setMinimumHeight(kInspectorLines * m_text->fontMetrics().lineSpacing());
    page->hide();
    m_inspectorPanel = page;

    m_errorMapPanel = new QWidget(&view);
    auto* legendLayout = new QVBoxLayout(m_errorMapPanel);
    legendLayout->setContentsMargins(6, 4, 6, 4);
    m_colourLegend = new ColourLegend(m_errorMapPanel);
    legendLayout->addWidget(m_colourLegend);
    legendLayout->addStretch(1);
    m_errorMapPanel->hide();

    m_canvas = new QWidget(view.viewport());
    // Lets the mouse through to the viewport, whose events the filter reads; otherwise the canvas
    // on top would take them.
    m_canvas->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_canvas->setGeometry(view.viewport()->rect());
    // Three objects are watched: the canvas for its painting, the view for keys, the viewport for
    // the mouse and its size.
    m_canvas->installEventFilter(this);
    view.installEventFilter(this);
    view.viewport()->installEventFilter(this);
    UpdateText();
}

// The panels are deleted here by name, whatever parent they have by now. The canvas is left to its
// parent, the viewport.
BlockOverlay::~BlockOverlay() {
    delete m_inspectorPanel;
    delete m_errorMapPanel;
}

void BlockOverlay::SetInspector(bool on) {
    m_inspector = on;
    // Without tracking, Qt reports moves only while a button is held, and hovering would go
    // unnoticed.
    m_view.viewport()->setMouseTracking(on);
    // Switching off forgets both blocks, so the inspector starts with no choice when it comes on
    // again.
    if (!on) {
        m_hovered.reset();
        m_selected.reset();
    }
    UpdateText();
    m_view.viewport()->update();
}

void BlockOverlay::SetErrorMap(bool on) {
    m_errorMap = on;
    // Set at each switch, so turning the map on asks the source for fresh errors even if nothing
    // called Invalidate.
    m_errorsDirty = true;
    if (on) UpdateErrors();
    m_view.viewport()->update();
}

void BlockOverlay::Invalidate() {
    m_errorsDirty = true;
    // With the map off the errors only stay marked as stale, which saves computing them until they
    // are shown.
    if (m_errorMap) UpdateErrors();
    UpdateText();
    m_view.viewport()->update();
}

// Takes the index unchecked: one past the last block gives an empty text and no outline, since
// inspectorText and Paint compare it with the count.
void BlockOverlay::Select(std::optional<std::size_t> k) {
    m_selected = k;
    UpdateText();
    m_view.viewport()->update();
}

void BlockOverlay::UpdateErrors() {
    if (!m_errorsDirty) return;
    m_errorsDirty = false;
    // A source may come without blockErrors; the list is then empty and the map colours nothing.
    m_errors = m_source.blockErrors ? m_source.blockErrors() : std::vector<std::optional<double>>{};
    std::vector<double> known;
    // Blocks without an error yet are left out, so they have no part in the maximum that sets the
    // colours.
    for (const auto& e : m_errors)
        if (e) known.push_back(*e);
    m_errorMaximum = workbench::ColourScale::ForValues(known).maximum();
    m_colourLegend->Set(m_source.errorMapTitle, m_errorMaximum);
}

// Builds the text in stages and stops at the first thing lacking: no block gives the hint, no
// facts give only the block's place. In a grid of 32 columns, block 308 is at column 20, row 9
// (308 % 32 and 308 / 32). A variable partition has no such columns, so the side is given instead.
QString BlockOverlay::inspectorText() const {
    const std::optional<std::size_t> k = current();
    if (!k) return QStringLiteral("Point at a block to inspect it;\nclick to keep it, arrow keys to move it.");
    const workbench::BlockPlacement placement = m_source.placement();
    // The choice is kept as a bare index and the placement is fetched anew, so the index may no
    // longer fit.
    if (*k >= placement.count()) return {};
    const auto facts = m_source.facts(*k);
    const workbench::PixelRect range = placement.RangeRect(*k);
    QString text =
        placement.variable()
            ? QStringLiteral("Block %1 (%2 \u00d7 %2) at %3, %4").arg(*k).arg(range.side).arg(range.x).arg(range.y)
            : QStringLiteral("Block %1 (column %2, row %3) at %4, %5")
                  .arg(*k)
                  .arg(*k % placement.columns())
                  .arg(*k / placement.columns())
                  .arg(range.x)
                  .arg(range.y);
    if (!facts) return text + QStringLiteral("\nnot searched yet");
    text += QStringLiteral("\nDomain %1, %2 (%3 \u00d7 %3)")
                .arg(facts->domain.x)
                .arg(facts->domain.y)
                .arg(facts->domain.side);
    if (facts->domainMoved)
        text += QStringLiteral(", stored at %1, %2 outside the picture: shown where the decoder reads it")
                    .arg(facts->storedDomainX)
                    .arg(facts->storedDomainY);
    text += QStringLiteral(", %1").arg(QString::fromUtf8(workbench::IsometryWords(facts->isometry)));
    text += QStringLiteral("\nScale %1 = %2, offset %3 = %4")
                .arg(facts->scaleIndex)
                .arg(facts->scale, 0, 'f', 3)
                .arg(facts->offsetIndex)
                .arg(facts->offset, 0, 'g', 4);
    const QString errors = m_source.errors ? m_source.errors(*k) : QString();
    if (!errors.isEmpty()) text += QStringLiteral("\n") + errors;
    return text;
}

void BlockOverlay::UpdateText() {
    if (m_inspector) m_text->setText(inspectorText());
}

// Returning true ends an event here; false lets the watched widget handle it as usual. Moves,
// resizes and leaving are only observed, while a click or arrow that the inspector used is kept
// from the view.
bool BlockOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_canvas && event->type() == QEvent::Paint) {
        QPainter painter(m_canvas);
        // Scrolling moves the picture the other way: at an offset of 100, picture column 0 lies at
        // x = -100 on the canvas.
        Paint(painter, -m_view.ScrollOffset());
        return true;
    }
    if (watched == m_view.viewport()) {
        switch (event->type()) {
        // The canvas is in no layout, so it must be made to follow the viewport's size.
        case QEvent::Resize: m_canvas->setGeometry(m_view.viewport()->rect()); break;
        case QEvent::MouseMove:
            PointerAt(m_view.PicturePoint(static_cast<QMouseEvent*>(event)->position().toPoint()));
            break;
        case QEvent::MouseButtonPress: {
            auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() == Qt::LeftButton && Click(m_view.PicturePoint(mouse->position().toPoint()))) {
                mouse->accept();
                return true;
            }
            break;
        }
        case QEvent::Leave: PointerLeft(); break;
        default: break;
        }
        return false;
    }
    if (watched == &m_view) {
        // With the inspector on, the arrows move its choice block by block.
        if (event->type() == QEvent::KeyPress) {
            auto* key = static_cast<QKeyEvent*>(event);
            // Arrows with a modifier are left to the view.
            if (key->modifiers() != Qt::NoModifier) return false;
            int dc = 0, dr = 0;
            switch (key->key()) {
            case Qt::Key_Left: dc = -1; break;
            case Qt::Key_Right: dc = 1; break;
            case Qt::Key_Up: dr = -1; break;
            case Qt::Key_Down: dr = 1; break;
            default: break;
            }
            if ((dc || dr) && Arrow(dc, dr)) {
                key->accept();
                return true;
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void BlockOverlay::Paint(QPainter& painter, const QPoint& origin) {
    if (!m_inspector && !m_errorMap) return;
    const workbench::BlockPlacement placement = m_source.placement();
    if (placement.count() == 0) return;
    // At the window's zoom, a picture pixel is factor screen pixels.
    const double factor = m_view.zoomFactor();
    const auto onScreen = [&](const workbench::PixelRect& r) {
        const int x = static_cast<int>(r.x * factor), y = static_cast<int>(r.y * factor);
        // The side is the distance between the two rounded edges, so neighbours in a row meet
        // without a gap. At factor 1.5, blocks of side 5 at x = 0 and 5 cover 0 to 6 and 7 to 14.
        // The minimum of 1 keeps tiny blocks visible.
        const int side = std::max(1, static_cast<int>((r.x + r.side) * factor) - x);
        return QRect(origin.x() + x, origin.y() + y, side, side);
    };
    if (m_errorMap) {
        // Costs nothing unless the errors are marked stale.
        UpdateErrors();
        const workbench::ColourScale scale(m_errorMaximum);
        const QRect visible = painter.viewport();
        // Grid order: where the last column or row overlaps, the later block
        // is the one shown, as in the picture.
        for (std::size_t k = 0; k < m_errors.size() && k < placement.count(); ++k) {
            if (!m_errors[k]) continue;
            const QRect cell = onScreen(placement.RangeRect(k));
            if (!cell.intersects(visible)) continue;
            painter.fillRect(cell, ToColour(scale.Colour(*m_errors[k]), kMapAlpha));
        }
    }
    // Drawn after the map, so that the outlines lie on top of its colours.
    const std::optional<std::size_t> k = current();
    if (!m_inspector || !k || *k >= placement.count()) return;
    const QRect range = onScreen(placement.RangeRect(*k));
    painter.setRenderHint(QPainter::Antialiasing, false);
    const auto outline = [&](const QRect& r, const QColor& colour, Qt::PenStyle style) {
        painter.setBrush(Qt::NoBrush);
        // A wide dark line under the thin coloured one keeps the outline readable on light and
        // dark pictures alike.
        painter.setPen(QPen(QColor(0, 0, 0, 200), 3));
        // Keeps the lines off the block itself: for pixels 10 to 17 they run at 8 and 19, and the
        // wide pen covers 7 to 9 and 18 to 20.
        painter.drawRect(r.adjusted(-2, -2, 1, 1));
        painter.setPen(QPen(colour, 1, style));
        painter.drawRect(r.adjusted(-2, -2, 1, 1));
    };
    // The domain comes first, so that the block's own outline stays on top where the two overlap.
    if (const auto facts = m_source.facts(*k); facts && facts->domain.side > 0) {
        const QRect domain = onScreen(facts->domain);
        painter.setPen(QPen(QColor(255, 179, 0), 1, Qt::DashLine));
        painter.drawLine(domain.center(), range.center());
        outline(domain, QColor(255, 179, 0), Qt::DashLine);
    }
    outline(range, QColor(0, 229, 255), Qt::SolidLine);
}

void BlockOverlay::PointerAt(const QPoint& picturePoint) {
    if (!m_inspector) return;
    const auto k = m_source.placement().BlockAt(picturePoint.x(), picturePoint.y());
    if (k == m_hovered) return;
    // Noted even while a block is selected, so that clearing the selection falls back to the block
    // under the pointer.
    m_hovered = k;
    if (!m_selected) {
        UpdateText();
        m_view.viewport()->update();
    }
}

void BlockOverlay::PointerLeft() {
    if (!m_inspector || !m_hovered) return;
    m_hovered.reset();
    if (!m_selected) {
        UpdateText();
        m_view.viewport()->update();
    }
}

bool BlockOverlay::Click(const QPoint& picturePoint) {
    if (!m_inspector) return false;
    const auto k = m_source.placement().BlockAt(picturePoint.x(), picturePoint.y());
    // A click on the selected block lets it go, and so does a click where there is no block.
    Select(k && k == m_selected ? std::nullopt : k);
    // With the inspector on, every left press is used up, whether or not it met a block.
    return true;
}

bool BlockOverlay::Arrow(int dc, int dr) {
    if (!m_inspector) return false;
    const workbench::BlockPlacement placement = m_source.placement();
    if (placement.count() == 0) return false;
    const std::size_t from = current().value_or(0);
    // With nothing chosen, the first arrow press selects block 0 whatever its direction; otherwise
    // the move starts from the current block, hovered or selected.
    const std::size_t to = current() ? placement.Move(from, dc, dr) : 0;
    Select(to);
    // Scrolls the view along, so that the keys cannot move the choice out of sight.
    m_view.EnsureVisible(placement.RangeRect(to));
    return true;
}
