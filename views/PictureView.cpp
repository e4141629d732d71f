#include "views/PictureView.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <new>

#include "files/Document.h"
#include "platform/File.h"
#include "platform/Message.h"
#include "resources/CommandIds.h"
#include "views/DisplayCopy.h"
#include "views/ViewHost.h"
#include "workbench/BlockPlacement.h"

PictureView::PictureView(ViewHost& host, std::unique_ptr<Document> document, ViewOptions options, QWidget* parent)
    : QAbstractScrollArea(parent), m_host(host), m_options(std::move(options)), m_document(std::move(document)) {
    setFocusPolicy(Qt::StrongFocus);
    // Around a picture smaller than the window, the window's own background.
    viewport()->setBackgroundRole(QPalette::Window);
    viewport()->setAutoFillBackground(true);
}

PictureView::~PictureView() = default;

void PictureView::OnInitialUpdate() { SetScrollSizes(100, 100); }

bool PictureView::IsEnabled(int commandId) const {
    switch (commandId) {
    case ID_FILE_NEW: return m_enableNew;
    case ID_FILE_OPEN: return m_enableOpen;
    case ID_FILE_SAVE_AS: return m_enableSaveAs;
    case ID_NEXT_ITERATION: return m_enableNext;
    case ID_PREVIOUS_ITERATION: return m_iteration != 0;
    case ID_START_STOP: return m_enableStart;
    case ID_APP_ABOUT: return m_enableAbout;
    default: return true;
    }
}

bool PictureView::IsChecked(int commandId) const { return commandId == ID_START_STOP && m_running; }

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

bool PictureView::IsActiveView() const {
    QMdiSubWindow* child = documentWindow();
    return child && m_host.mdiArea()->currentSubWindow() == child;
}

QString PictureView::AskSaveFileName(const QString& filter) {
    if (m_options.chooseSaveFile) return m_options.chooseSaveFile(this, filter);
    // No default extension: the name is written as typed. Qt's dialog asks
    // before it overwrites a file.
    return QFileDialog::getSaveFileName(this, QString(), QString(), filter);
}

CloseAnswer PictureView::AskOnClose(const CloseQuestion& question) {
    // No Save As without a user: a finished result not saved is let go.
    if (host().SessionEnding())
        return question.kind == CloseQuestion::Kind::RunningEncoding ? CloseAnswer::Close : CloseAnswer::Discard;
    if (m_options.askOnClose) return m_options.askOnClose(this, question);
    return AskOnCloseInMessageBox(this, question);
}

void PictureView::ReportFailure(const std::function<void()>& work) {
    try {
        work();
    } catch (const platform::FileError& error) {
        platform::ShowMessage(error.path() + ": " + error.reason(), platform::MessageIcon::Stop);
    } catch (const std::bad_alloc&) {
        platform::ShowMessage("Out of memory.", platform::MessageIcon::Stop);
    }
}

QSize PictureView::sizeHint() const {
    return m_scrollSize + QSize(2, 2) * frameWidth() + QSize(0, viewportMargins().bottom());
}

void PictureView::SetScrollSizes(int width, int height) {
    m_scrollSize = QSize(width, height);
    UpdateScrollBars();
}

void PictureView::UpdateScrollBars() {
    // A picture that fits the view without bars gets none: measured against
    // the viewport as it is, bars shown a moment ago would keep themselves.
    QSize view = viewport()->size();
    const QSize room = maximumViewportSize();
    if (m_scrollSize.width() <= room.width() && m_scrollSize.height() <= room.height()) view = room;
    const ScrollSteps across = DefaultScrollSteps(m_scrollSize.width());
    const ScrollSteps down = DefaultScrollSteps(m_scrollSize.height());
    horizontalScrollBar()->setRange(0, std::max(0, m_scrollSize.width() - view.width()));
    horizontalScrollBar()->setPageStep(across.page);
    horizontalScrollBar()->setSingleStep(across.line);
    verticalScrollBar()->setRange(0, std::max(0, m_scrollSize.height() - view.height()));
    verticalScrollBar()->setPageStep(down.page);
    verticalScrollBar()->setSingleStep(down.line);
}

void PictureView::SetBottomMargin(int height) {
    setViewportMargins(0, 0, 0, height);
    UpdateScrollBars();
}

void PictureView::EnsureVisible(const workbench::PixelRect& square) {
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

QPoint PictureView::PicturePoint(const QPoint& viewportPoint) const {
    return viewportPoint + QPoint(horizontalScrollBar()->value(), verticalScrollBar()->value());
}

void PictureView::PrepareDisplay() {
    if (!m_displayDirty) return;
    const RasterImage* picture = DisplayedPicture();
    if (!picture) return;
    BuildDisplayCopy(*picture, m_display);
    m_displayReady = true;
    m_displayDirty = false;
}

void PictureView::RedrawNow() { viewport()->repaint(); }

void PictureView::paintEvent(QPaintEvent* event) {
    PrepareDisplay();
    if (m_display.isNull()) return;
    QPainter painter(viewport());
    const QPoint origin(-horizontalScrollBar()->value(), -verticalScrollBar()->value());
    const QRect exposed = event->rect() & QRect(origin, m_display.size());
    if (exposed.isEmpty()) return;
    painter.drawImage(exposed.topLeft(), m_display, exposed.translated(-origin));
}

void PictureView::resizeEvent(QResizeEvent* event) {
    QAbstractScrollArea::resizeEvent(event);
    UpdateScrollBars();
}

void PictureView::scrollContentsBy(int, int) { viewport()->update(); }

void PictureView::keyPressEvent(QKeyEvent* event) {
    switch (event->key()) {
    case Qt::Key_Left: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Right: horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    case Qt::Key_Up: verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepSub); break;
    case Qt::Key_Down: verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd); break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    event->accept();
}
