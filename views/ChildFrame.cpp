#include "views/ChildFrame.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QPointer>
#include <QTimer>

#include "files/Document.h"
#include "shell/MainFrame.h"
#include "views/ScrollView.h"

CChildFrame::CChildFrame(CMainFrame& frame, CFRCScrollView* view) : m_frame(frame), m_view(view) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWidget(view);
    setWindowIcon(frame.windowIcon());
    // A title is shown as it stands; Qt would otherwise read "[*]" in a file
    // name as its modified mark.
    // A picture of another program says what it was made from; the
    // document's title, which names the checkpoints, stays the file's name.
    QString caption = QString::fromStdString(view->document().title);
    const std::string note = view->document().origin.Note();
    if (!note.empty()) caption += QStringLiteral(" (%1)").arg(QString::fromStdString(note));
    setWindowTitle(caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
    // Becoming the current window is the view's focus: it shows its texts.
    connect(frame.mdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        if (window == this) m_view->OnSetFocus();
    });
}

void CChildFrame::closeEvent(QCloseEvent* event) {
    m_view->OnDestroy();
    QMdiSubWindow::closeEvent(event);
    if (!event->isAccepted()) return;
    // Once this window has gone, an empty area leaves nothing to report.
    QPointer<CMainFrame> frame(&m_frame);
    QTimer::singleShot(0, &m_frame, [frame] {
        if (!frame || frame->mdiArea()->currentSubWindow()) return;
        frame->SetStatusText(0, QString());
        frame->SetStatusText(2, QString());
        frame->SetProgress(0);
    });
}
