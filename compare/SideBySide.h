#pragma once
// The decodings of two contenders side by side at the same bytes: the point
// picked on the chart, and beside it the point of the chosen other
// contender of the most bytes not above the picked one's. The two panes
// share one viewport, so zooming or scrolling either moves both, and each
// can show its error map, on one colour scale for both.

#include <QWidget>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "rd/Comparison.h"
#include "workbench/SharedViewport.h"

class ColourLegend;
class QCheckBox;
class QComboBox;
class QLabel;
class ZoomedPicture;

class SideBySide : public QWidget {
    Q_OBJECT
public:
    struct Choice {
        std::string name;  // the rows' codec
        QString label;
    };

    SideBySide(std::shared_ptr<const rd::Picture> source, std::vector<Choice> contenders, QWidget* parent = nullptr);

    // Shows picked (an index of points) beside the point chosen for it;
    // none: what to do instead.
    void Show(const std::vector<rd::ComparedPoint>* points, std::optional<std::size_t> picked);
    // The contender beside the picked one, its point shown.
    std::string otherContender() const { return m_other; }
    std::optional<std::size_t> otherPoint() const { return m_otherPoint; }
    void ChooseOther(const std::string& name);

    workbench::SharedViewport& viewport() { return m_viewport; }
    // The viewport was changed from outside the panes: both, and the zoom
    // shown, follow.
    void ViewportChanged();
    ZoomedPicture* pane(int side) const { return side == 0 ? m_left : m_right; }
    QString caption(int side) const;
    void SetErrorMaps(bool on);
    bool errorMapsOn() const;

signals:
    // The point shown beside the picked one changed (none when there is no such point).
    void otherShown(std::optional<std::size_t> point);

private:
    void Refresh();
    void UpdateErrorMaps();
    QString LabelOf(const std::string& name) const;

    std::shared_ptr<const rd::Picture> m_source;
    std::vector<Choice> m_contenders;
    workbench::SharedViewport m_viewport;
    const std::vector<rd::ComparedPoint>* m_points = nullptr;
    std::optional<std::size_t> m_picked, m_otherPoint;
    std::string m_other;
    // Which decodings the error maps were made of.
    std::optional<std::size_t> m_mapsOf[2];
    bool m_fitted = false;

    QLabel* m_leftCaption = nullptr;
    QLabel* m_rightCaption = nullptr;
    QComboBox* m_chooser = nullptr;
    ZoomedPicture* m_left = nullptr;
    ZoomedPicture* m_right = nullptr;
    QCheckBox* m_errorMaps = nullptr;
    QLabel* m_zoom = nullptr;
    ColourLegend* m_legend = nullptr;
};
