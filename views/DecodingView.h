#pragma once
// The view of a window on a compressed file: the picture rebuilt from the
// transform set one decoding iteration at a time (Next and Previous), at
// the size the "Image size" setting gave when the window opened, from the
// start picture the "Background image" option chose; Save As writes the
// picture shown as BMP, or as PNG or PGM when the name asks for it.

#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "job/DecodingSession.h"
#include "resources/Backgrounds.h"
#include "views/PictureView.h"
#include "workbench/BlockPlacement.h"

class BlockOverlay;
class ConvergencePlot;
class DifferencePanel;

class DecodingView : public PictureView {
    Q_OBJECT
public:
    DecodingView(ViewHost& host, std::unique_ptr<Document> document, ViewOptions options = {},
                 QWidget* parent = nullptr);
    ~DecodingView() override;

    void OnInitialUpdate() override;
    void OnSetFocus() override;
    // The window closes: its plot goes with it.
    void OnDestroy() override;
    bool Execute(int commandId) override;
    bool IsEnabled(int commandId) const override;
    bool IsChecked(int commandId) const override;
    QWidget* PanelWidget(int commandId) const override;
    bool PanelReady(int commandId) const override;

    void OnNextIteration();
    void OnPreviousIteration();
    void OnFileSaveAs();
    // Writes the picture shown to path (through a temporary file): PNG or
    // PGM for a name ending so, else BMP. Device errors throw.
    void SaveBitmapTo(const std::string& path);

    // As saved when the window opened; a code of no picture starts black.
    resources::Background m_background = resources::Background::Black;
    double outputFactor() const { return m_factor; }

    // The picture the decoding is measured against: opened as the
    // application opens files, refused (with a message) when it is no picture
    // or of another size. True when taken.
    bool SetReferenceFrom(const std::string& path);
    void ClearReference();
    bool hasReference() const { return m_referenceOutput.has_value(); }
    // Asks for the reference, offering a picture of the same base name
    // beside the compressed file; false when the user cancels.
    bool ChooseReference();

    // The convergence plot, while it is on: a panel the main window shows.
    ConvergencePlot* convergencePlot() const;
    void ToggleConvergencePlot();
    // The difference view, while it is on: a panel beside the picture, which
    // stays the decoding.
    void ToggleDifference();
    bool differenceOn() const { return m_difference; }
    int differenceMagnification() const { return m_magnification; }
    DifferencePanel* differencePanel() const;

    // The inspector and the error map over the picture.
    BlockOverlay* overlay() const { return m_overlay; }

    // True on a quadtree file (the document's quadtreeImage); the window
    // shows its blocks of every side.
    bool quadtree() const;

protected:
    const RasterImage* DisplayedPicture() const override;

private:
    void ShowIterationStatus();
    // After every step: the plot, the difference picture and the overlay
    // follow the picture now shown.
    void FollowStep();
    void MakeOverlay();
    workbench::BlockPlacement Placement() const;
    int setWidth() const;
    int setHeight() const;
    void UpdateDifference();
    // The toggle that needs a reference asks for one first.
    bool EnsureReference();

    std::optional<DecodingSession> m_session;
    double m_factor = 1.0;

    std::optional<RasterImage> m_reference;        // at the transform set's size
    std::optional<RasterImage> m_referenceOutput;  // brought to the output's size
    QString m_referenceName;
    QPointer<ConvergencePlot> m_plot;
    bool m_difference = false;
    int m_magnification = 1;
    RasterImage m_differencePicture;
    QImage m_differenceShown;
    QPointer<DifferencePanel> m_differencePanel;
    BlockOverlay* m_overlay = nullptr;
};
