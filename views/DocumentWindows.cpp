/*
 * Turns an opened document into a child window of the main frame, or returns null when there is
 * nothing to show or decoding would need more memory than the bound. The memory check comes before
 * a view is made, because the view takes the document over. The view is wrapped, added to the area
 * and given its first update before it is shown, sized and focused; a checkpoint goes on encoding
 * only after that.
 */
#include "views/DocumentWindows.h"

#include <QMdiArea>

#include "files/DecodingMemory.h"
#include "platform/Memory.h"
#include "platform/Message.h"
#include "shell/MainFrame.h"
#include "views/ChildFrame.h"
#include "views/CompressedView.h"
#include "views/DecodingSession.h"
#include "views/EncodingView.h"

namespace {

// The window shows the whole picture where the area has room for it.
void FitToPicture(CMainFrame& frame, QMdiSubWindow* child) {
    child->adjustSize();  // the view asks for its whole picture
    // Before the main window first shows, its area has no size to go by.
    if (frame.isVisible()) {
        // Room is measured from the child's own corner, so its right and lower edges stay inside
        // the viewport; the minimum size hint wins where the room is smaller.
        const QSize room = frame.mdiArea()->viewport()->size() - QSize(child->x(), child->y());
        child->resize(child->size().boundedTo(room).expandedTo(child->minimumSizeHint()));
    }
}

}  // namespace

QMdiSubWindow* OpenDocumentWindow(CMainFrame& frame, OpenResult opened) {
    return OpenDocumentWindowWithin(frame, std::move(opened), platform::DefaultMemoryBound());
}

QMdiSubWindow* OpenDocumentWindowWithin(CMainFrame& frame, OpenResult opened, std::uint64_t memoryBound) {
    if (opened.kind == OpenKind::None || !opened.document) return nullptr;
    if (opened.kind == OpenKind::Compressed) {
        const CompressedImage& set = opened.document->compressedImage;
        const double factor = OutputFactor(frame.settings().imageSize);
        const std::string refusal = DecodingMemoryRefusal(OutputSide(set.width, factor), OutputSide(set.height, factor),
                                                          set.blockCount(), memoryBound);
        if (!refusal.empty()) {
            platform::ShowMessage(refusal, platform::MessageIcon::Exclamation);
            return nullptr;
        }
    }
    CFRCScrollView* view = nullptr;
    CFRCView* encoding = nullptr;
    if (opened.kind == OpenKind::Compressed) {
        view = new CFRCCompressedView(frame, std::move(opened.document));
    } else {
        encoding = new CFRCView(frame, std::move(opened.document));
        view = encoding;
    }
    auto* child = new CChildFrame(frame, view);
    frame.mdiArea()->addSubWindow(child);
    view->OnInitialUpdate();
    child->show();
    FitToPicture(frame, child);
    frame.mdiArea()->setActiveSubWindow(child);
    view->setFocus();
    // encoding is set for every kind but Compressed, so it is not null here.
    if (opened.kind == OpenKind::Checkpoint) encoding->ResumeEncoding();
    view->OnSetFocus();
    frame.UpdateCommandStates();
    return child;
}
