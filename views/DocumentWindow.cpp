#include "views/DocumentWindow.h"

#include <QCloseEvent>
#include <QMdiArea>
#include <QTimer>

#include "files/Document.h"
#include "views/PictureView.h"
#include "views/ViewHost.h"

DocumentWindow::DocumentWindow(ViewHost& host, PictureView* view) : m_host(host), m_view(view) {
    setAttribute(Qt::WA_DeleteOnClose);
    setWidget(view);
    setWindowIcon(host.mdiArea()->window()->windowIcon());
    // A title is shown as it stands; Qt would otherwise read "[*]" in a file
    // name as its modified mark.
    // A picture of another program says what it was made from; the
    // document's title, which names the checkpoints, stays the file's name.
    QString caption = QString::fromStdString(view->document().title);
    const std::string note = view->document().origin.Note();
    if (!note.empty()) caption += QStringLiteral(" (%1)").arg(QString::fromStdString(note));
    setWindowTitle(caption.replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")));
    // Becoming the current window is the view's focus: it shows its texts.
    connect(host.mdiArea(), &QMdiArea::subWindowActivated, this, [this](QMdiSubWindow* window) {
        if (window == this) m_view->OnSetFocus();
    });
}

void DocumentWindow::closeEvent(QCloseEvent* event) {
    // Nothing is lost without a word: an unsaved result or a running job asks first.
    if (!m_view->OnQueryClose()) {
        event->ignore();
        return;
    }
    m_view->OnDestroy();
    QMdiSubWindow::closeEvent(event);
    if (!event->isAccepted()) return;
    // Once this window has gone, an empty area leaves nothing to report.
    // The area goes with the main window, so while it lives the host does.
    QMdiArea* area = m_host.mdiArea();
    ViewHost* host = &m_host;
    QTimer::singleShot(0, area, [area, host] {
        if (area->currentSubWindow()) return;
        host->SetStatusText(0, QString());
        host->SetStatusText(2, QString());
        host->SetProgress(0);
    });
}
