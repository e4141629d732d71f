/*
 * Shows a picture in a scroll area at a chosen zoom, and holds the command states, save dialog,
 * close question and failure messages for the views built on it. The unzoomed m_scrollSize and
 * m_zoom together give the zoom factor, from which the shown size, scroll ranges, painting and the
 * mapping of points back to the picture are worked out; a change to either must be followed by
 * UpdateScrollBars. Painting uses a display copy that PrepareDisplay rebuilds from
 * DisplayedPicture while m_displayDirty is set.
 */
#include "views/PictureView.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <cmath>
#include <new>

#include "files/Document.h"
#include "platform/File.h"
#include "platform/Message.h"
#include "resources/CommandIds.h"
#include "views/DisplayCopy.h"
#include "views/SaveNames.h"
#include "views/ViewHost.h"
#include "workbench/BlockPlacement.h"

// Fit takes the tighter of the two ratios, so the whole picture shows: 800 x 600 in a room of 400
// x 450 gives min(0.5, 0.75) = 0.5. It enlarges too: 100 x 100 in 300 x 200 gives 2. An empty
// picture or room gives 1, which also avoids a division by zero.
double ZoomFactor(Zoom zoom, QSize picture, QSize room) {
    switch (zoom) {
    case Zoom::OneToOne: return 1.0;
    case Zoom::TwoToOne: return 2.0;
    case Zoom::OneToTwo: return 0.5;
    case Zoom::Fit: break;
    }
    if (picture.isEmpty() || room.isEmpty()) return 1.0;
    return std::min(static_cast<double>(room.width()) / picture.width(),
                    static_cast<double>(room.height()) / picture.height());
}

PictureView::PictureView(ViewHost& host, std::unique_ptr<Document> document, ViewOptions options, QWidget* parent)
    : QAbstractScrollArea(parent), m_host(host), m_options(std::move(options)), m_document(std::move(document)) {
    setFocusPolicy(Qt::StrongFocus);
    // Around a picture smaller than the window, the window's own background.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
}

PictureView::~PictureView() = default;

// A placeholder size that holds until SetScrollSizes is called with another.
void PictureView::OnInitialUpdate() { SetScrollSizes(100, 100); }

bool PictureView::IsEnabled(int commandId) const {
    switch (commandId) {
    case ID_FILE_NEW: return m_enableNew;
    case ID_FILE_OPEN: return m_enableOpen;
    case ID_FILE_SAVE_AS: return m_enableSaveAs;
    case ID_NEXT_ITERATION: return m_enableNext;
    // Follows from the iteration itself, which is why EnableCommand has no case for it and ignores
    // such a call.
    case ID_PREVIOUS_ITERATION: return m_iteration != 0;
    case ID_START_STOP: return m_enableStart;
    case ID_APP_ABOUT: return m_enableAbout;
    default: return true;
    }
}

bool PictureView::IsChecked(int commandId) const {
    switch (commandId) {
    case ID_START_STOP: return m_running;
    case ID_VIEW_ZOOM_FIT: return m_zoom == Zoom::Fit;
    case ID_VIEW_ZOOM_1_1: return m_zoom == Zoom::OneToOne;
    case ID_VIEW_ZOOM_2_1: return m_zoom == Zoom::TwoToOne;
    case ID_VIEW_ZOOM_1_2: return m_zoom == Zoom::OneToTwo;
    default: return false;
    }
}

// The middle is read under the old zoom, and the ranges are renewed before the bars are set, since
// a scroll bar clamps its value to its range. With a viewport 400 wide scrolled to 100, the middle
// is 199 + 100 = 299; going from 1:1 to 2:1 sets the bar to 598 - 200 = 398.
void PictureView::SetZoom(Zoom zoom) {
    if (zoom == m_zoom) return;
    // The picture point at the middle of the view stays there.
    const QPoint middle = PicturePoint(viewport()->rect().center());
    m_zoom = zoom;
    UpdateScrollBars();
    const double factor = zoomFactor();
    horizontalScrollBar()->setValue(static_cast<int>(middle.x() * factor) - viewport()->width() / 2);
    verticalScrollBar()->setValue(static_cast<int>(middle.y() * factor) - viewport()->height() / 2);
    viewport()->update();
}

// Measuring the current viewport instead would make the fitted factor depend on the bars, which
// themselves depend on the factor.
double PictureView::zoomFactor() const {
    // Fitted into the room the view has without scroll bars.
    return ZoomFactor(m_zoom, m_scrollSize, maximumViewportSize());
}

QSize PictureView::shownSize() const {
    const double factor = zoomFactor();
    if (factor == 1.0) return m_scrollSize;
    // Fractions are cut off, so 301 at half size is 150, but a side does not fall below 1: a
    // picture one pixel wide stays drawable.
    return QSize(std::max(1, static_cast<int>(m_scrollSize.width() * factor)),
                 std::max(1, static_cast<int>(m_scrollSize.height() * factor)));
}

QPoint PictureView::ScrollOffset() const {
    return QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void PictureView::EnableCommand(int commandId, bool enabled) {
    switch (commandId) {
    case ID_FILE_NEW: m_enableNew = enabled; break;
    case ID_FILE_OPEN: m_enableOpen = enabled; break;
    case ID_FILE_SAVE_AS: m_enableSaveAs = enabled; break;
    case ID_NEXT_ITERATION: m_enableNext = enabled; break;
    case ID_START_STOP: m_enableStart = enabled; break;
    case ID_APP_ABOUT: m_enableAbout = enabled; break;
    default: break;
    }
}

QMdiSubWindow* PictureView::documentWindow() const { return qobject_cast<QMdiSubWindow*>(parentWidget()); }

// The current window is asked for, not the active one, so the answer holds while another
// application has the focus.
bool PictureView::IsActiveView() const {
    QMdiSubWindow* child = documentWindow();
    return child && m_host.mdiArea()->currentSubWindow() == child;
}

// Returns an empty string when the user cancels. A chooseSaveFile option replaces the dialog
// altogether, and its answer is returned as it is, without a suffix being added.
QString PictureView::AskSaveFileName(const QString& filter, const QString& suggested) {
    if (m_options.chooseSaveFile) return m_options.chooseSaveFile(this, filter);
    // Qt's dialog asks before it overwrites a file.
    QFileDialog dialog(this, QStringLiteral("Save As"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    const QStringList filters = filter.split(QStringLiteral(";;"));
    dialog.setNameFilters(filters);
    dialog.setDefaultSuffix(FilterSuffix(filters.value(0)));
    // Keeps the default suffix in step with the filter, so a name typed without one gets that of
    // the type chosen last.
    connect(&dialog, &QFileDialog::filterSelected, &dialog,
            [&dialog](const QString& chosen) { dialog.setDefaultSuffix(FilterSuffix(chosen)); });
    if (!suggested.isEmpty()) dialog.selectFile(suggested);
    if (dialog.exec() != QDialog::Accepted) return {};
    return WithSuffix(dialog.selectedFiles().value(0), FilterSuffix(dialog.selectedNameFilter()));
}

// The end of a session is answered before the option or the message box is consulted, so no
// question holds it up. For a running encoding, Close is the answer on which its view keeps the
// job as a checkpoint.
CloseAnswer PictureView::AskOnClose(const CloseQuestion& question) {
    // No Save As without a user: a finished result not saved is let go.
    if (host().SessionEnding())
        return question.kind == CloseQuestion::Kind::RunningEncoding ? CloseAnswer::Close : CloseAnswer::Discard;
    if (m_options.askOnClose) return m_options.askOnClose(this, question);
    return AskOnCloseInMessageBox(this, question);
}

// Only file errors and lack of memory become messages; other exceptions pass on to the caller.
void PictureView::ReportFailure(const std::function<void()>& work) {
    try {
        work();
    } catch (const platform::FileError& error) {
        platform::ShowMessage(error.path() + ": " + error.reason(), platform::MessageIcon::Stop);
    } catch (const std::bad_alloc&) {
        platform::ShowMessage("Out of memory.", platform::MessageIcon::Stop);
    }
}

QSize PictureView::sizeHint() const { return m_scrollSize + QSize(2, 2) * frameWidth(); }

// Takes the size in picture pixels, before zoom; callers must not scale it themselves.
void PictureView::SetScrollSizes(int width, int height) {
    m_scrollSize = QSize(width, height);
    UpdateScrollBars();
}

void PictureView::UpdateScrollBars() {
    // A picture that fits the view without bars gets none: measured against
    // the viewport as it is, bars shown a moment ago would keep themselves.
    const QSize shown = shownSize();
    QSize view = viewport()->size();
    const QSize room = maximumViewportSize();
    // Both sides must fit, because a bar for one direction takes room from the other. With a room
    // of 400 x 300, a viewport of 385 x 285 while bars show, and a picture of 390 x 290, the
    // viewport would give ranges of 5 and keep both bars; the room gives 0 and drops them.
    if (shown.width() <= room.width() && shown.height() <= room.height()) view = room;
    const ScrollSteps across = DefaultScrollSteps(shown.width());
    const ScrollSteps down = DefaultScrollSteps(shown.height());
    horizontalScrollBar()->setRange(0, std::max(0, shown.width() - view.width()));
    horizontalScrollBar()->setPageStep(across.page);
    horizontalScrollBar()->setSingleStep(across.line);
    verticalScrollBar()->setRange(0, std::max(0, shown.height() - view.height()));
    verticalScrollBar()->setPageStep(down.page);
    verticalScrollBar()->setSingleStep(down.line);
}

// Scrolls no further than needed. At 1:1, a square at x 160 with side 16 in a view 100 wide
// scrolled to 0 needs 160 + 16 + 16 = 192, so the bar goes to 92. The right and bottom tests read
// the bars after the left and top ones have moved them, so they win when square and margins exceed
// the view.
void PictureView::EnsureVisible(const workbench::PixelRect& pictureSquare) {
    const double factor = zoomFactor();
    workbench::PixelRect square = pictureSquare;
    square.x = static_cast<int>(square.x * factor);
    square.y = static_cast<int>(square.y * factor);
    square.side = std::max(1, static_cast<int>(square.side * factor));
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

// Rounds down, not towards zero, so a point just left of or above the picture stays outside: -1 at
// 2:1 becomes -1, where a plain cast would give 0. The result is not limited to the picture, so
// callers must check it.
QPoint PictureView::PicturePoint(const QPoint& viewportPoint) const {
    const QPoint shown = viewportPoint + ScrollOffset();
    const double factor = zoomFactor();
    if (factor == 1.0) return shown;
    return QPoint(static_cast<int>(std::floor(shown.x() / factor)), static_cast<int>(std::floor(shown.y() / factor)));
}

void PictureView::PrepareDisplay() {
    if (!m_displayDirty) return;
    const RasterImage* picture = DisplayedPicture();
    // The copy stays marked dirty when there is no picture yet, so the next paint tries again.
    if (!picture) return;
    BuildDisplayCopy(*picture, m_display);
    m_displayReady = true;
    m_displayDirty = false;
}

// Paints before returning, unlike update(), which waits for the event loop.
void PictureView::RedrawNow() { viewport()->repaint(); }

void PictureView::paintEvent(QPaintEvent* event) {
    PrepareDisplay();
    if (m_display.isNull()) return;
    QPainter painter(viewport());
    const QPoint origin = -ScrollOffset();
    const double factor = zoomFactor();
    if (factor != 1.0) {
        // Whole pixels when enlarged, so blocks stay sharp; smoothed when
        // made smaller.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, factor < 1.0);
        painter.drawImage(QRect(origin, shownSize()), m_display);
        return;
    }
    // At 1:1 only the part that is both exposed and covered by the picture is copied. Scrolled to
    // 50, an exposed strip at x 10 is taken from x 10 + 50 = 60 of the display copy.
    const QRect exposed = event->rect() & QRect(origin, m_display.size());
    if (exposed.isEmpty()) return;
    painter.drawImage(exposed.topLeft(), m_display, exposed.translated(-origin));
}

void PictureView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    // Ranges, and the factor when fitted, depend on the room, so each resize works them out again.
    UpdateScrollBars();
}

void PictureView::scrollContentsBy(int, int) { viewport()->update(); }

void PictureView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_Up: verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    // Returns without accepting, so the base class decides whether the key travels on to the
    // parent.
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}
