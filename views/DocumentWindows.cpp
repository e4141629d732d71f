#include "views/DocumentWindows.h"

#include <QMdiArea>

#include "shell/MainFrame.h"
#include "views/ChildFrame.h"
#include "views/CompressedView.h"
#include "views/EncodingView.h"

QMdiSubWindow* OpenDocumentWindow(CMainFrame& frame, OpenResult opened) {
    if (opened.kind == OpenKind::None || !opened.document) return nullptr;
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
    frame.mdiArea()->setActiveSubWindow(child);
    view->setFocus();
    if (opened.kind == OpenKind::Checkpoint) encoding->ResumeEncoding();
    view->OnSetFocus();
    frame.UpdateCommandStates();
    return child;
}
