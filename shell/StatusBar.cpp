/*
 * Lays three labels, and later a progress bar, over the status bar by hand. The constructor and
 * each resize go through PlacePanes, which asks PaneRect for the geometry, so the horizontal edges
 * stay put while the height follows the bar.
 */
#include "shell/StatusBar.h"

#include <QLabel>
#include <QProgressBar>

#include "shell/StatusPanes.h"

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) {
    setObjectName(QStringLiteral("statusBar101"));
    setSizeGripEnabled(true);
    // The panes sit at fixed edges, not in the bar's layout, so the bar sets
    // its own height.
    setMinimumHeight(fontMetrics().height() + 8);
    for (int i = 0; i < 3; ++i) {
        auto* label = new QLabel(this);
        label->setFrameStyle(QFrame::Panel | QFrame::Sunken);
        // A text holding angle brackets is then shown as it is, not taken for markup.
        label->setTextFormat(Qt::PlainText);
        m_panes[i] = label;
    }
    PlacePanes();
}

QRect StatusBar::PaneRect(int pane) const {
    // The right and bottom edges lie just outside the pane, so plain differences give the size:
    // pane 1 runs from 212 to 420 and is 208 wide.
    const PaneEdges e = StatusPaneEdges(pane, height());
    return QRect(e.left, e.top, e.right - e.left, e.bottom - e.top);
}

QProgressBar* StatusBar::CreateProgressBar() {
    // A repeated call gets the existing bar with its value untouched.
    if (m_progress) return m_progress;
    m_progress = new QProgressBar(this);
    m_progress->setObjectName(QStringLiteral("progress102"));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);
    m_progress->setGeometry(PaneRect(1));
    // A child made after its parent is on screen stays hidden until it is shown.
    m_progress->show();
    return m_progress;
}

void StatusBar::SetPaneText(int pane, const QString& text) {
    if (pane >= 0 && pane < 3) m_panes[pane]->setText(text);
}

QString StatusBar::PaneText(int pane) const { return pane >= 0 && pane < 3 ? m_panes[pane]->text() : QString(); }

void StatusBar::resizeEvent(QResizeEvent* event) {
    QStatusBar::resizeEvent(event);
    PlacePanes();
}

void StatusBar::PlacePanes() {
    for (int i = 0; i < 3; ++i) m_panes[i]->setGeometry(PaneRect(i));
    // The edges are fixed; only the height follows the bar.
    if (m_progress) m_progress->setGeometry(PaneRect(1));
}
