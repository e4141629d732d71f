#pragma once
// The main window's status bar: three panes at fixed pixel edges and, once the
// frame creates it, the progress bar (0 to 100) over the middle pane.

#include <QStatusBar>
#include <array>

class QLabel;
class QProgressBar;

class StatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit StatusBar(QWidget* parent = nullptr);

    // Creates the progress bar on pane 1 as the bar reports it now.
    QProgressBar* CreateProgressBar();
    QProgressBar* progressBar() const { return m_progress; }

    void SetPaneText(int pane, const QString& text);
    QString PaneText(int pane) const;
    QRect PaneRect(int pane) const;
    QLabel* pane(int index) const { return m_panes[index]; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void PlacePanes();

    std::array<QLabel*, 3> m_panes{};
    QProgressBar* m_progress = nullptr;
};
