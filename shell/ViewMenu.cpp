/*
 * Ties the View menu's commands to the frame by two routes: menu items and shortcut actions both
 * end in MainWindow::OnCommand. The constructor makes the shortcuts, and InstallIn loads the menu
 * and has its popups ask the frame for fresh states as they open. Update then takes each command's
 * state from the document's CommandSource, or from the frame for Compare, and carries it to
 * shortcut and items. It remembers in m_shown what the items show, so unchanged ones are left
 * alone.
 */
#include "shell/ViewMenu.h"

#include <QAction>
#include <QMenuBar>
#include <QPainter>
#include <algorithm>
#include <vector>

#include "resources/CommandIds.h"
#include "shell/MainWindow.h"
#include "views/CommandSource.h"
#include "views/PictureView.h"

const std::array<int, 5> kWorkbenchCommands{ID_VIEW_CONVERGENCE, ID_VIEW_INSPECTOR, ID_VIEW_ERROR_MAP,
                                            ID_VIEW_DIFFERENCE, ID_VIEW_REFERENCE};

bool IsWorkbenchCommand(int commandId) {
    return std::find(kWorkbenchCommands.begin(), kWorkbenchCommands.end(), commandId) != kWorkbenchCommands.end();
}

const std::array<int, 4> kZoomCommands{ID_VIEW_ZOOM_FIT, ID_VIEW_ZOOM_1_1, ID_VIEW_ZOOM_2_1, ID_VIEW_ZOOM_1_2};

bool IsZoomCommand(int commandId) {
    return std::find(kZoomCommands.begin(), kZoomCommands.end(), commandId) != kZoomCommands.end();
}

CommandState WorkbenchCommandState(const CommandSource* source, int commandId) {
    if (!source) return {false, false};
    return {source->IsEnabled(commandId), source->IsChecked(commandId)};
}

namespace {

// The constructor makes one frame action for each entry, so a new shortcut needs only a line here;
// Update must also list its command for the shortcut to be enabled and disabled.
const std::map<int, QKeySequence>& Shortcuts() {
    static const std::map<int, QKeySequence> keys{
        {ID_VIEW_CONVERGENCE, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C)},
        {ID_VIEW_INSPECTOR, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_I)},
        {ID_VIEW_ERROR_MAP, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E)},
        {ID_VIEW_DIFFERENCE, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_D)},
        {ID_VIEW_REFERENCE, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_R)},
        {ID_VIEW_COMPARE, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_M)},
        {ID_VIEW_ZOOM_FIT, QKeySequence(Qt::CTRL | Qt::Key_0)},
        {ID_VIEW_ZOOM_1_1, QKeySequence(Qt::CTRL | Qt::Key_1)},
        {ID_VIEW_ZOOM_2_1, QKeySequence(Qt::CTRL | Qt::Key_2)},
        {ID_VIEW_ZOOM_1_2, QKeySequence(Qt::CTRL | Qt::Key_Minus)},
    };
    return keys;
}

// A tick the size of the menu's pictures, in the menu's text colour.
QPixmap TickPicture(const IconMenu& menu, const QColor& ink) {
    const qreal ratio = menu.devicePixelRatioF();
    // The pixmap is made in device pixels: an icon 16 wide at ratio 2 gets 32. Setting the ratio
    // before the painter starts lets the points below stay in logical units.
    QPixmap tick(QSize(menu.m_iconWidth, menu.m_iconHeight) * ratio);
    tick.setDevicePixelRatio(ratio);
    tick.fill(Qt::transparent);
    QPainter painter(&tick);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(ink, 2.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const QPointF points[] = {{3.5, 7.5}, {6.5, 11.0}, {12.5, 3.5}};
    painter.drawPolyline(points, 3);
    return tick;
}

}  // namespace

// The shortcut actions belong to the frame and not to the menu, so they exist even when InstallIn
// finds no menu to load.
ViewMenu::ViewMenu(MainWindow& frame) : QObject(&frame), m_frame(frame) {
    connect(&m_menu, &IconMenu::commandTriggered, &frame, &MainWindow::OnCommand);
    for (const auto& [id, keys] : Shortcuts()) {
        auto* action = new QAction(&frame);
        action->setShortcut(keys);
        action->setShortcutContext(Qt::WindowShortcut);
        const int command = id;
        connect(action, &QAction::triggered, &frame, [this, command] { m_frame.OnCommand(command); });
        frame.addAction(action);
        m_shortcuts[id] = action;
    }
}

bool ViewMenu::InstallIn(QMenuBar* bar) {
    if (!m_menu.LoadFromResource(129)) return false;
    m_menu.InstallIn(bar);
    // The states are refreshed just before a popup appears, so it does not open with old ones.
    for (IconMenu* popup : m_menu.popups())
        connect(popup, &QMenu::aboutToShow, &m_frame, &MainWindow::UpdateCommandStates);
    // The freshly loaded items have been given no state yet. With the old record kept, Update
    // would skip commands whose state had not changed and leave their items unset.
    m_shown.clear();
    return true;
}

QAction* ViewMenu::shortcutAction(int commandId) const {
    auto it = m_shortcuts.find(commandId);
    return it == m_shortcuts.end() ? nullptr : it->second;
}

void ViewMenu::Update(const CommandSource* source) {
    std::vector<int> commands(kWorkbenchCommands.begin(), kWorkbenchCommands.end());
    commands.insert(commands.end(), kZoomCommands.begin(), kZoomCommands.end());
    commands.push_back(ID_VIEW_COMPARE);
    for (int id : commands) {
        // Compare takes the picture of a picture window, not of a window beside one.
        const CommandState state = id == ID_VIEW_COMPARE ? CommandState{m_frame.ActivePictureView() != nullptr, false}
                                                         : WorkbenchCommandState(source, id);
        // The shortcut is set before the check for an unchanged state, so it follows on each call,
        // even for a command without menu items.
        if (QAction* shortcut = shortcutAction(id)) shortcut->setEnabled(state.enabled);
        auto known = m_shown.find(id);
        if (known != m_shown.end() && known->second == state) continue;
        m_shown[id] = state;
        for (IconMenuItem* item : m_menu.FindItems(static_cast<unsigned>(id))) {
            item->action->setEnabled(state.enabled);
            // The tick takes the text colour of the popup that holds the item; the top menu's
            // palette serves when the action's parent is no menu.
            const QMenu* owner = qobject_cast<QMenu*>(item->action->parent());
            item->pictures = state.checked
                                 ? TickPicture(m_menu, (owner ? owner : &m_menu)->palette().color(QPalette::Text))
                                 : QPixmap();
            // The tick is a single picture, so its number is 0; -1 goes with the empty pixmap.
            item->pictureSlot = item->pictureNumber = state.checked ? 0 : -1;
        }
    }
}
