/*
 * Shows a document's picture in a scrolling viewport and routes mouse and keys to an optional
 * block overlay before the scroll bars. The bar values are the only record of the scroll position:
 * painting subtracts them and PicturePoint adds them, so the two must stay in step. The picture is
 * drawn from a display copy that PrepareDisplay rebuilds when marked dirty, at the latest in the
 * next paint. Changes of the scroll size, the bottom margin or the window's size all end in
 * UpdateScrollBars, which sets the ranges anew.
 */
#include "views/ScrollView.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <new>

#include "files/Document.h"
#include "platform/File.h"
#include "platform/Message.h"
#include "resources/CommandIds.h"
#include "views/BlockOverlay.h"
#include "views/DisplayCopy.h"
#include "views/ViewHost.h"
#include "workbench/BlockPlacement.h"

CFRCScrollView::CFRCScrollView(ViewHost& host, std::unique_ptr<CFRCDoc> document, ViewOptions options, QWidget* parent)
    : QAbstractScrollArea(parent), m_host(host), m_options(std::move(options)), m_document(std::move(document)) {
    // Takes focus by click and by Tab; without it the arrow keys would not reach keyPressEvent.
    setFocusPolicy(Qt::StrongFocus);
    // Around a picture smaller than the window, the window's own background.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
}

CFRCScrollView::~CFRCScrollView() = default;

void CFRCScrollView::OnInitialUpdate() { SetScrollSizes(100, 100); }

bool CFRCScrollView::IsEnabled(int commandId) const {
    switch (commandId) {
    case ID_FILE_NEW: return m_bEnableNew != 0;
    case ID_FILE_OPEN: return m_bEnableOpen != 0;
    case ID_FILE_SAVE_AS: return m_bEnableSaveAs != 0;
    case ID_NEXT_ITERATION: return m_bEnableNext != 0;
    case ID_PREVIOUS_ITERATION: return m_nIteration != 0;
    case ID_START_STOP: return m_bEnableStart != 0;
    case ID_APP_ABOUT: return m_bEnableAbout != 0;
    // Commands the view keeps no flag for count as enabled, so it never blocks them.
    default: return true;
    }
}

bool CFRCScrollView::IsChecked(int commandId) const { return commandId == ID_START_STOP && m_bRunning != 0; }

// Null when the parent is no MDI subwindow or there is no parent; IsActiveView then answers false.
QMdiSubWindow* CFRCScrollView::childFrame() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

bool CFRCScrollView::IsActiveView() const {
    QMdiSubWindow* child = childFrame();
    // The current subwindow, unlike the active one, stays set while another application has the
    // focus.
    return child && m_host.mdiArea()->currentSubWindow() == child;
}

QString CFRCScrollView::AskSaveFileName(const QString& filter) {
    if (m_options.chooseSaveFile) return m_options.chooseSaveFile(this, filter);
    // No default extension: the name is written as typed. Qt's dialog asks
    // before it overwrites a file.
    return QFileDialog::getSaveFileName(this, QString(), QString(), filter);
}

CloseAnswer CFRCScrollView::AskOnClose(const CloseQuestion& question) {
    if (m_options.askOnClose) return m_options.askOnClose(this, question);
    return AskOnCloseInMessageBox(this, question);
}

// Only file errors and exhausted memory end here; any other exception goes on to the caller. What
// work had done before it threw is not undone.
void CFRCScrollView::ReportFailure(const std::function<void()>& work) {
    try {
        work();
    } catch (const platform::FileError& error) {
        platform::ShowMessage(error.path() + ": " + error.reason(), platform::MessageIcon::Stop);
    } catch (const std::bad_alloc&) {
        platform::ShowMessage("Out of memory.", platform::MessageIcon::Stop);
    }
}

QSize CFRCScrollView::sizeHint() const {
    // The frame counts on both sides: a 100 x 100 picture with a frame of 1 and a bottom margin of
    // 20 asks for 102 x 122. Scroll bars are not counted.
    return m_scrollSize + QSize(2, 2) * frameWidth() + QSize(0, viewportMargins().bottom());
}

void CFRCScrollView::SetScrollSizes(int width, int height) {
    m_scrollSize = QSize(width, height);
    UpdateScrollBars();
}

void CFRCScrollView::UpdateScrollBars() {
    // A picture that fits the view without bars gets none: measured against
    // the viewport as it is, bars shown a moment ago would keep themselves.
    QSize view = viewport()->size();
    const QSize room = maximumViewportSize();
    if (m_scrollSize.width() <= room.width() && m_scrollSize.height() <= room.height()) view = room;
    const ScrollSteps across = DefaultScrollSteps(m_scrollSize.width());
    const ScrollSteps down = DefaultScrollSteps(m_scrollSize.height());
    // The last position puts the picture's far edge at the viewport's: 500 wide in a view of 400
    // gives 0 to 100. A picture smaller than the view gives 0 to 0, which hides a bar shown as
    // needed.
    horizontalScrollBar()->setRange(0, std::max(0, m_scrollSize.width() - view.width()));
    horizontalScrollBar()->setPageStep(across.page);
    horizontalScrollBar()->setSingleStep(across.line);
    verticalScrollBar()->setRange(0, std::max(0, m_scrollSize.height() - view.height()));
    verticalScrollBar()->setPageStep(down.page);
    verticalScrollBar()->setSingleStep(down.line);
}

void CFRCScrollView::SetBottomMargin(int height) {
    setViewportMargins(0, 0, 0, height);
    UpdateScrollBars();
}

// Moves each bar only when the square with its margin sticks out. With a side of 8 at x = 200 and
// a view 100 wide scrolled to 0, the right edge needed is 216, so the bar goes to 116. setValue
// keeps targets within the range, so a square at the picture's border is fine. In a view too small
// for square and margins the right and bottom edges win, being checked last.
void CFRCScrollView::EnsureVisible(const workbench::PixelRect& square) {
    const QSize view = viewport()->size();
    QScrollBar* across = horizontalScrollBar();
    QScrollBar* down = verticalScrollBar();
    // A margin of one block, so the neighbours the arrows go to show too.
    const int margin = square.side;
    if (square.x - margin < across->value()) across->setValue(square.x - margin);
    if (square.x + square.side + margin > across->value() + view.width())
        across->setValue(square.x + square.side + margin - view.width());
    if (square.y - margin < down->value()) down->setValue(square.y - margin);
    if (square.y + square.side + margin > down->value() + view.height())
        down->setValue(square.y + square.side + margin - view.height());
}

// Not limited to the picture: a point on the background around a small picture gives coordinates
// beyond its size.
QPoint CFRCScrollView::PicturePoint(const QPoint& viewportPoint) const {
    return viewportPoint + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void CFRCScrollView::mouseMoveEvent(QMouseEvent* event) {
    if (m_overlay) m_overlay->PointerAt(PicturePoint(event->position().toPoint()));
    QAbstractScrollArea::mouseMoveEvent(event);
}

void CFRCScrollView::mousePressEvent(QMouseEvent* event) {
    // A press the overlay does not take, or one of another button, goes on to the base class.
    if (m_overlay && event->button() == Qt::LeftButton && m_overlay->Click(PicturePoint(event->position().toPoint()))) {
        event->accept();
        return;
    }
    QAbstractScrollArea::mousePressEvent(event);
}

// The pointer moves over the viewport, a child widget, so its leaving is reported here and not to
// the view itself.
bool CFRCScrollView::viewportEvent(QEvent* event) {
    if (event->type() == QEvent::Leave && m_overlay) m_overlay->PointerLeft();
    return QAbstractScrollArea::viewportEvent(event);
}

void CFRCScrollView::PrepareDisplay() {
    if (!m_bDisplayDirty) return;
    const RasterImage* picture = DisplayedPicture();
    // The flag stays set while there is no picture, so a later paint tries again; until then an
    // earlier copy remains on show.
    if (!picture) return;
    BuildDisplayCopy(*picture, m_display);
    m_bDisplayReady = 1;
    // Cleared only after the copy is built: if building throws, the copy is still due.
    m_bDisplayDirty = 0;
}

// Paints before it returns, where update() would wait for the event loop.
void CFRCScrollView::RedrawNow() { viewport()->repaint(); }

void CFRCScrollView::paintEvent(QPaintEvent* event) {
    PrepareDisplay();
    if (m_display.isNull()) return;
    QPainter painter(viewport());
    // The picture's top left corner in viewport coordinates: scrolled to (30, 10) it lies at (-30,
    // -10), so viewport point (0, 0) shows picture pixel (30, 10).
    const QPoint origin(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QRect exposed = event->rect() & QRect(origin, m_display.size());
    if (exposed.isEmpty()) return;
    painter.drawImage(exposed.topLeft(), m_display, exposed.translated(-origin));
    // Drawn last, on top of the picture. The painter is not shifted, so the overlay must add
    // origin itself.
    if (m_overlay) m_overlay->Paint(painter, origin);
}

void CFRCScrollView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // A bar that appears or goes changes the viewport's size and so leads back here, where the
    // ranges are measured against the new size.
    UpdateScrollBars();
}

// Nothing is shifted on the screen: the next paint reads the new bar values and draws the exposed
// part again.
void CFRCScrollView::scrollContentsBy(int, int) { viewport()->update(); }

void CFRCScrollView::keyPressEvent(QKeyEvent* event) {
    // With the inspector on, the arrows move its choice block by block.
    if (m_overlay && event->modifiers() == Qt::NoModifier) {
        int dc = 0, dr = 0;
        switch (event->key()) {
        case Qt::Key_Left: dc = -1; break;
        case Qt::Key_Right: dc = 1; break;
        case Qt::Key_Up: dr = -1; break;
        case Qt::Key_Down: dr = 1; break;
        default: break;
        }
        // When the overlay declines the step, the arrow scrolls as it does without an overlay.
        if ((dc || dr) && m_overlay->Arrow(dc, dr)) {
            event->accept();
            return;
        }
    }
    switch (event->key()) {
    case Qt::Key_Left: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_Up: verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    // Returns before accept(), so the base class decides whether the key is used or passed on to
    // the parent.
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}
