/*
 * Turns an opened document into a visible, active child window placed to suit its picture. The
 * entry points all lead to OpenDocumentWindowWithin, which first refuses a decoding that is too
 * large, then builds the view, shows and fits its window, activates it and resumes a checkpoint's
 * job. Fitting needs the main window's real size, so while that window is hidden a FitOnFirstShow
 * object waits for its Show event and fits afterwards.
 */
#include "views/OpenDocumentWindow.h"

#include <QEvent>
#include <QLayout>
#include <QMdiArea>
#include <QStyle>
#include <QTimer>

#include "files/DecodingMemory.h"
#include "job/DecodingSession.h"
#include "platform/Memory.h"
#include "platform/Message.h"
#include "views/DecodingView.h"
#include "views/DocumentWindow.h"
#include "views/EncodingView.h"
#include "views/ViewHost.h"
#include "views/WindowFit.h"

namespace {

// Places the window by the sizing rule, against the area as it is now.
void FitToPicture(QMdiArea* area, QMdiSubWindow* child, PictureView* view) {
    // The sizes read below are only right once the pending layout has been carried out.
    if (QLayout* layout = child->layout()) layout->activate();
    WindowFitInput fit;
    fit.picture = view->scrollSize();
    // What the window adds around the picture: its title bar and borders, plus the view's own
    // frame on both sides. A 420 x 450 window holding a 400 x 400 view with a frame of 1 gives 22
    // x 52.
    fit.frame = child->size() - view->size() + QSize(2, 2) * view->frameWidth();
    fit.scrollBarExtent = view->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, view);
    if (view->style()->styleHint(QStyle::SH_ScrollView_FrameOnlyAroundContents, nullptr, view))
        fit.scrollBarExtent += view->style()->pixelMetric(QStyle::PM_ScrollView_ScrollBarSpacing, nullptr, view);
    fit.minimum = child->minimumSizeHint();
    fit.area = QRect(QPoint(0, 0), area->viewport()->size());
    // The new window is already shown, so it is left out of the count; with two others visible and
    // not minimized its cascade index is 2.
    int before = 0;
    for (QMdiSubWindow* other : area->subWindowList())
        if (other != child && other->isVisible() && !other->isMinimized()) ++before;
    fit.cascadeIndex = before;
    fit.cascadeStep = child->style()->pixelMetric(QStyle::PM_TitleBarHeight, nullptr, child);
    child->setGeometry(FitDocumentWindow(fit));
}

// Until the main window first shows, its area has no size to go by: a file
// named on the command line opens before that. Such a window is placed once
// the main window is up.
class FitOnFirstShow : public QObject {
public:
    // Being a child of the document window, this object goes when that window is closed before the
    // main window shows, so the stored pointers are not used after it.
    FitOnFirstShow(QMdiArea* area, QMdiSubWindow* child, PictureView* view)
        : QObject(child), m_frame(*area->window()), m_area(area), m_child(child), m_view(view) {
        m_frame.installEventFilter(this);
    }
    ~FitOnFirstShow() override { m_frame.removeEventFilter(this); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == &m_frame && event->type() == QEvent::Show) {
            // After the show, once the layout has given the area its size.
            QTimer::singleShot(0, this, [this] {
                FitToPicture(m_area, m_child, m_view);
                deleteLater();
            });
            // One Show is enough: without this, a second one before the timer fires would queue a
            // second fit.
            m_frame.removeEventFilter(this);
        }
        // The event is only watched; returning false lets the main window handle it as usual.
        return false;
    }

private:
    QWidget& m_frame;  // the main window
    QMdiArea* m_area;
    QMdiSubWindow* m_child;
    PictureView* m_view;
};

void FitWhenPossible(ViewHost& host, QMdiSubWindow* child, PictureView* view) {
    if (host.mdiArea()->window()->isVisible())
        FitToPicture(host.mdiArea(), child, view);
    else
        new FitOnFirstShow(host.mdiArea(), child, view);
}

}  // namespace

QMdiSubWindow* OpenDocumentWindow(ViewHost& host, OpenResult opened) {
    return OpenDocumentWindowWith(host, std::move(opened), ViewOptions{});
}

QMdiSubWindow* OpenDocumentWindowWith(ViewHost& host, OpenResult opened, const ViewOptions& options) {
    return OpenDocumentWindowWithin(host, std::move(opened), platform::DefaultMemoryBound(), options);
}

QMdiSubWindow* OpenDocumentWindowWithin(ViewHost& host, OpenResult opened, std::uint64_t memoryBound,
                                        const ViewOptions& options) {
    if (opened.kind == OpenKind::None || !opened.document) return nullptr;
    if (opened.kind == OpenKind::Compressed || opened.kind == OpenKind::Quadtree) {
        const bool tree = opened.kind == OpenKind::Quadtree;
        const CompressedImage& set = opened.document->compressedImage;
        const quadtree::QuadtreeImage& leaves = opened.document->quadtreeImage;
        const double factor = OutputFactor(host.settings().imageSize);
        const std::uint16_t width = tree ? leaves.width : set.width, height = tree ? leaves.height : set.height;
        // The size is judged first; the memory estimate is worked out only for sides that passed.
        std::string refusal = DecodingSizeRefusal(width, height, factor);
        if (refusal.empty())
            refusal = DecodingMemoryRefusal(OutputSide(width, factor), OutputSide(height, factor),
                                            tree ? leaves.leaves.size() : set.blockCount(), memoryBound);
        if (!refusal.empty()) {
            platform::ShowMessage(refusal, platform::MessageIcon::Exclamation);
            return nullptr;
        }
    }
    PictureView* view = nullptr;
    EncodingView* encoding = nullptr;
    if (opened.kind == OpenKind::Compressed || opened.kind == OpenKind::Quadtree) {
        // The document moves into the view here, so the references taken from it above must have
        // done their work before. The kind stays readable in opened and is tested again below.
        view = new DecodingView(host, std::move(opened.document), options);
    } else {
        encoding = new EncodingView(host, std::move(opened.document), options);
        view = encoding;
    }
    auto* child = new DocumentWindow(host, view);
    host.mdiArea()->addSubWindow(child);
    // Must precede the fitting, which reads the scroll size the view sets up.
    view->OnInitialUpdate();
    child->show();
    FitWhenPossible(host, child, view);
    host.mdiArea()->setActiveSubWindow(child);
    view->setFocus();
    // Both checkpoint kinds took the branch that sets encoding, so it is not null here. The job
    // resumes once its window is active, so that its status can reach the main window.
    if (opened.kind == OpenKind::Checkpoint || opened.kind == OpenKind::QuadtreeCheckpoint) encoding->ResumeEncoding();
    view->OnSetFocus();
    host.UpdateCommandStates();
    return child;
}
