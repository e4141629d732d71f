#pragma once
// The MDI child window that holds one view, captioned with its document's
// title. Closing it ends the view's work first (an encoding is stopped and
// its worker waited for); when no document window is left, the status bar
// is cleared.

#include <QMdiSubWindow>

class PictureView;
class ViewHost;

class DocumentWindow : public QMdiSubWindow {
    Q_OBJECT
public:
    // Takes the view; the view owns the document.
    DocumentWindow(ViewHost& host, PictureView* view);

    PictureView* view() const { return m_view; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ViewHost& m_host;
    PictureView* m_view;
};
