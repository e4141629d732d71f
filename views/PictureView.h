#pragma once
// The common base of the two picture views: it paints a grey picture one
// picture pixel per screen pixel at the top left, scrolls it (bars and arrow
// keys, a page a tenth of the picture, a line a tenth of a page), owns the
// window's document, and decides the seven view commands from its flags.
// A zoom of the window's own shows the picture at 2:1, 1:2 or fitted to the
// window instead; it changes only what is shown, never the picture (a
// decoding's size setting still decides the picture a decoding makes).

#include <QAbstractScrollArea>
#include <QImage>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "views/CommandSource.h"
#include "views/ViewOptions.h"

class ViewHost;
class QMdiSubWindow;
struct Document;
struct RasterImage;
namespace workbench {
struct PixelRect;
}

// How a window shows its picture: one picture pixel to one, two or half a
// screen pixel, or as large as fits the window whole.
enum class Zoom { OneToOne, TwoToOne, OneToTwo, Fit };
// The factor of a zoom for a picture in a viewport of the given room.
double ZoomFactor(Zoom zoom, QSize picture, QSize room);

class PictureView : public QAbstractScrollArea, public CommandSource {
    Q_OBJECT
public:
    PictureView(ViewHost& host, std::unique_ptr<Document> document, ViewOptions options = {},
                QWidget* parent = nullptr);
    ~PictureView() override;

    Document& document() { return *m_document; }
    const Document& document() const { return *m_document; }
    ViewHost& host() const { return m_host; }
    const ViewOptions& options() const { return m_options; }

    // Sets the command flags and sizes on the first call, the scroll sizes on
    // every call. The bare base scrolls over 100 x 100.
    virtual void OnInitialUpdate();
    // The window became the main window's current document window.
    virtual void OnSetFocus() {}
    // The window is asked to close: false keeps it open (the user chose to
    // go on, or what the view holds could not be kept).
    virtual bool OnQueryClose() { return true; }
    // The window closes: ends what the view has running. Safe to call twice.
    virtual void OnDestroy() {}

    bool IsEnabled(int commandId) const override;
    bool IsChecked(int commandId) const override;

    // The document window that holds the view, and whether it is the main
    // frame's current document window.
    QMdiSubWindow* documentWindow() const;
    bool IsActiveView() const;

    // Scrolls so a square of the picture shows.
    void EnsureVisible(const workbench::PixelRect& square);
    // The picture pixel under a point of the viewport.
    QPoint PicturePoint(const QPoint& viewportPoint) const;
    // How far the shown picture is scrolled, in screen pixels.
    QPoint ScrollOffset() const;

    Zoom zoom() const { return m_zoom; }
    void SetZoom(Zoom zoom);
    // Screen pixels per picture pixel as the picture is shown now.
    double zoomFactor() const;
    // The picture's size on the screen at the zoom.
    QSize shownSize() const;

    const QImage& displayCopy() const { return m_display; }
    QSize scrollSize() const { return m_scrollSize; }
    // The whole picture and the frame around it.
    QSize sizeHint() const override;

    // The panel of a View menu command (Block Inspector, Error Map,
    // Difference View, Convergence Plot) that the main window shows in its
    // dock while this window is the active one: nullptr while the panel is
    // off or the window has none. The view keeps it, hidden, until a dock
    // takes it, and deletes it when it goes.
    virtual QWidget* PanelWidget(int commandId) const {
        (void)commandId;
        return nullptr;
    }
    // Whether the panel can be turned on without asking the user first (a
    // decoding's error map and difference need a reference picture).
    virtual bool PanelReady(int commandId) const {
        (void)commandId;
        return true;
    }

    // Whether the view's encoding runs, as Start / Stop shows it.
    bool running() const { return m_running; }
    // The percentage of a running encoding's search, as last shown; none
    // while no encoding of the view runs.
    virtual std::optional<int> RunningPercent() const { return std::nullopt; }
    // The decoding iteration shown; Previous is enabled above 0.
    int iteration() const { return m_iteration; }
    // Whether a display copy has been built since the view opened.
    bool displayReady() const { return m_displayReady; }

protected:
    // The picture the view shows; null while there is none.
    virtual const RasterImage* DisplayedPicture() const { return nullptr; }
    // The command states the views decide by flags: New, Open, Save As,
    // Next iteration, Start / Stop and About are enabled as set here,
    // Previous iteration above iteration 0, and Start / Stop is checked while
    // running. Other commands are left as they are.
    void EnableCommand(int commandId, bool enabled);
    void SetRunning(bool running) { m_running = running; }
    void SetIteration(int iteration) { m_iteration = iteration; }
    // True until the first initial update has set the flags.
    bool firstUpdate() const { return m_firstUpdate; }
    void FirstUpdateDone() { m_firstUpdate = false; }
    // The next paint builds the display copy again.
    void MarkDisplayDirty() { m_displayDirty = true; }
    // Builds the display copy now if it is due (the paint does it too).
    void PrepareDisplay();
    void SetScrollSizes(int width, int height);
    // Repaints at once, as after a step or on focus.
    void RedrawNow();
    // A file name from the save dialog (or the options' chooser), empty when
    // the user cancels. The dialog offers suggested and adds the chosen
    // filter's suffix to a name typed without one (views/SaveNames.h).
    QString AskSaveFileName(const QString& filter, const QString& suggested = {});
    // The answer to a question before the window closes (a message box, or
    // the options' answerer).
    CloseAnswer AskOnClose(const CloseQuestion& question);
    // Shows a device error or exhausted memory in the message box.
    static void ReportFailure(const std::function<void()>& work);

    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    void UpdateScrollBars();

    bool m_running = false;
    bool m_enableNew = false;
    bool m_enableOpen = false;
    bool m_enableSaveAs = false;
    bool m_enableStart = false;
    bool m_enableNext = false;
    bool m_enableAbout = false;
    bool m_displayReady = false;
    bool m_firstUpdate = true;
    bool m_displayDirty = true;
    int m_iteration = 0;

    ViewHost& m_host;
    ViewOptions m_options;
    std::unique_ptr<Document> m_document;
    QImage m_display;
    QSize m_scrollSize{100, 100};
    Zoom m_zoom = Zoom::OneToOne;
};
