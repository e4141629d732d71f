#include "shell/PanelDocks.h"

#include <QEvent>
#include <QLabel>
#include <QMainWindow>
#include <QScreen>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <algorithm>

#include "resources/CommandIds.h"
#include "views/PictureView.h"

const std::array<int, 4> kPanelCommands{ID_VIEW_INSPECTOR, ID_VIEW_ERROR_MAP, ID_VIEW_DIFFERENCE, ID_VIEW_CONVERGENCE};

bool IsPanelCommand(int commandId) {
    return std::find(kPanelCommands.begin(), kPanelCommands.end(), commandId) != kPanelCommands.end();
}

namespace {

// Wide enough for a block's description and the legends' titles at a
// usual font, narrow enough to leave a picture window its room.
constexpr int kDockWidth = 380;
// Below this height four docks one above the other would squeeze the plot
// and the difference picture; they share the room as tabs instead.
constexpr int kStackedHeight = 900;

QString DockTitle(int commandId) {
    switch (commandId) {
    case ID_VIEW_INSPECTOR: return QStringLiteral("Block Inspector");
    case ID_VIEW_ERROR_MAP: return QStringLiteral("Error Map");
    case ID_VIEW_DIFFERENCE: return QStringLiteral("Difference View");
    default: return QStringLiteral("Convergence Plot");
    }
}

// A dock's scroll area: as large as its panel asks and as small as its
// panel lets it be where the screen has the room (up to a third of the
// screen's height and a quarter of its width for each dock, so two columns
// of docks and the pictures between them fit any screen), so a panel
// scrolls only on a small screen. Its panel's wishes reach the dock as they
// change.
class PanelScroller : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    void Watch() { widget()->installEventFilter(this); }
    QSize sizeHint() const override {
        if (!widget()) return QScrollArea::sizeHint();
        return widget()->sizeHint().boundedTo(Room());
    }
    QSize minimumSizeHint() const override {
        const QSize least = QScrollArea::minimumSizeHint();
        if (!widget()) return least;
        const QSize room = Room();
        return widget()->minimumSizeHint().boundedTo(QSize(room.width() / 4, room.height() / 3)).expandedTo(least);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == widget() && event->type() == QEvent::LayoutRequest) updateGeometry();
        return QScrollArea::eventFilter(watched, event);
    }

private:
    QSize Room() const {
        const QScreen* shown = screen();
        return shown ? shown->availableSize() : QSize(1024, 768);
    }
};

// The pages of a dock, at least as wide as a dock wants to be.
class PanelStack : public QStackedWidget {
public:
    using QStackedWidget::QStackedWidget;
    QSize sizeHint() const override { return QStackedWidget::sizeHint().expandedTo(QSize(kDockWidth, 0)); }
};

}  // namespace

QString PanelAbsenceText(int commandId, PanelAbsence absence) {
    switch (absence) {
    case PanelAbsence::NoWindow: return QStringLiteral("No picture window is active.");
    case PanelAbsence::NotOffered:
        if (commandId == ID_VIEW_CONVERGENCE) return QStringLiteral("Only a decoding window has a convergence plot.");
        if (commandId == ID_VIEW_DIFFERENCE) return QStringLiteral("Only a decoding window has a difference view.");
        break;
    case PanelAbsence::NeedsReference:
        return QStringLiteral("Choose a reference picture to measure against (View, Reference Picture).");
    case PanelAbsence::Off: break;
    }
    return QStringLiteral("Not shown for this window.");
}

PanelDock::PanelDock(int commandId, QWidget* parent) : QDockWidget(DockTitle(commandId), parent), m_command(commandId) {
    // The name the main window's saved state knows the dock by.
    setObjectName(QStringLiteral("panel%1").arg(commandId));
    // A dock smaller than its panel scrolls it: the panel is never cut, and
    // a small screen's window is never made larger than the screen by what
    // its docks would need.
    auto* scroller = new PanelScroller(this);
    m_scroller = scroller;
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setWidgetResizable(true);
    // The pictures take the height the words leave them.
    const bool pictured = commandId == ID_VIEW_DIFFERENCE || commandId == ID_VIEW_CONVERGENCE;
    scroller->setSizePolicy(QSizePolicy::Preferred, pictured ? QSizePolicy::Expanding : QSizePolicy::Maximum);
    m_stack = new PanelStack(scroller);
    m_absence = new QLabel(m_stack);
    m_absence->setWordWrap(true);
    m_absence->setAlignment(Qt::AlignCenter);
    m_absence->setMargin(8);
    m_absence->setForegroundRole(QPalette::PlaceholderText);
    m_stack->addWidget(m_absence);
    scroller->setWidget(m_stack);
    scroller->Watch();
    setWidget(scroller);
}

void PanelDock::Show(QWidget* panel, const QString& absence) {
    if (!panel) {
        if (m_absence->text() != absence) m_absence->setText(absence);
        if (m_stack->currentWidget() == m_absence) return;
        m_stack->setCurrentWidget(m_absence);
        m_scroller->updateGeometry();
        return;
    }
    if (m_stack->indexOf(panel) < 0) m_stack->addWidget(panel);
    if (m_stack->currentWidget() == panel) return;
    m_stack->setCurrentWidget(panel);
    m_scroller->updateGeometry();
}

QWidget* PanelDock::shownPanel() const {
    QWidget* current = m_stack->currentWidget();
    return current == m_absence ? nullptr : current;
}

QString PanelDock::absenceText() const { return shownPanel() ? QString() : m_absence->text(); }

PanelDocks::PanelDocks(QMainWindow& frame) : QObject(&frame), m_frame(frame) {
    for (std::size_t i = 0; i < kPanelCommands.size(); ++i) {
        auto* dock = new PanelDock(kPanelCommands[i], &frame);
        frame.addDockWidget(Qt::RightDockWidgetArea, dock, Qt::Vertical);
        // Off until asked for, as the View menu's commands are.
        dock->hide();
        dock->Show(nullptr, PanelAbsenceText(dock->commandId(), PanelAbsence::NoWindow));
        connect(dock, &QDockWidget::visibilityChanged, this, [this, dock] {
            // Closed with its button, or shown by a restored layout: the
            // active window's panel follows.
            if (!m_toggling) Apply(*dock, m_view);
        });
        m_docks[i] = dock;
    }
}

PanelDock* PanelDocks::dock(int commandId) const {
    for (PanelDock* dock : m_docks)
        if (dock->commandId() == commandId) return dock;
    return nullptr;
}

void PanelDocks::PlaceByDefault(QSize window) {
    if (window.height() < kStackedHeight)
        for (std::size_t i = 1; i < m_docks.size(); ++i) m_frame.tabifyDockWidget(m_docks[0], m_docks[i]);
}

void PanelDocks::Follow(PictureView* view) {
    m_view = view;
    for (PanelDock* dock : m_docks) Apply(*dock, view);
    // Docks that share a place show their titles whole, scrolling the tabs
    // where the place is narrow; the main window makes these bars as the
    // docks are moved.
    for (QTabBar* tabs : m_frame.findChildren<QTabBar*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (tabs->elideMode() == Qt::ElideNone) continue;
        tabs->setElideMode(Qt::ElideNone);
        tabs->setUsesScrollButtons(true);
    }
}

bool PanelDocks::Toggle(int commandId, PictureView* view) {
    PanelDock* target = dock(commandId);
    if (!target) return false;
    bool shown = false;
    m_toggling = true;
    if (target->wanted()) {
        target->hide();
        if (view && view->IsChecked(commandId)) view->Execute(commandId);
    } else {
        // The window may ask for a reference first; without one the dock
        // stays hidden, as the panel stays off.
        if (view && !view->IsChecked(commandId)) view->Execute(commandId);
        if (view && view->IsChecked(commandId)) {
            target->show();
            target->raise();
            shown = true;
        }
    }
    m_toggling = false;
    Follow(view);
    if (shown) {
        ShareHeight(*target);
        emit dockShown();
    }
    return shown;
}

void PanelDocks::ShareHeight(PanelDock& shown) {
    // The docks one above the other beside the one just shown get their
    // heights again by what each asks, or the one shown last would have only
    // its least.
    const Qt::DockWidgetArea area = m_frame.dockWidgetArea(&shown);
    QList<QDockWidget*> column;
    QList<int> heights;
    for (PanelDock* dock : m_docks) {
        if (!dock->wanted() || dock->isFloating() || m_frame.dockWidgetArea(dock) != area) continue;
        if (!m_frame.tabifiedDockWidgets(dock).isEmpty()) return;
        column.append(dock);
        heights.append(dock->sizeHint().height());
    }
    if (column.size() > 1) m_frame.resizeDocks(column, heights, Qt::Vertical);
}

void PanelDocks::Apply(PanelDock& dock, PictureView* view) {
    const int id = dock.commandId();
    if (!view) {
        dock.Show(nullptr, PanelAbsenceText(id, PanelAbsence::NoWindow));
        return;
    }
    const bool offered = view->IsEnabled(id);
    const bool ready = offered && view->PanelReady(id);
    const bool on = view->IsChecked(id);
    if (dock.wanted() != on && (on || ready)) {
        m_toggling = true;
        view->Execute(id);
        m_toggling = false;
    }
    QWidget* panel = view->IsChecked(id) ? view->PanelWidget(id) : nullptr;
    const PanelAbsence absence = !offered ? PanelAbsence::NotOffered
                                 : !ready ? PanelAbsence::NeedsReference
                                          : PanelAbsence::Off;
    dock.Show(panel, PanelAbsenceText(id, absence));
}
