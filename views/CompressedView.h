#pragma once
// The view of a window on a compressed file: the picture rebuilt from the
// transform set one decoding iteration at a time (Next and Previous), at
// the size the "Image size" setting gave when the window opened, from the
// start picture the "Background image" option chose; Save As writes the
// picture shown as BMP, or as PNG or PGM when the name asks for it.

#include <memory>
#include <optional>

#include "job/DecodingSession.h"
#include "resources/Backgrounds.h"
#include "views/ScrollView.h"

class CFRCCompressedView : public CFRCScrollView {
    Q_OBJECT
public:
    CFRCCompressedView(ViewHost& host, std::unique_ptr<CFRCDoc> document, ViewOptions options = {},
                       QWidget* parent = nullptr);

    void OnInitialUpdate() override;
    void OnSetFocus() override;
    bool Execute(int commandId) override;

    void OnNextIteration();
    void OnPreviousIteration();
    void OnFileSaveAs();
    // Writes the picture shown to path (through a temporary file): PNG or
    // PGM for a name ending so, else BMP. Device errors throw.
    void SaveBitmapTo(const std::string& path);

    // As saved when the window opened; a code of no picture starts black.
    resources::Background m_background = resources::Background::Black;
    double outputFactor() const { return m_factor; }

protected:
    const RasterImage* DisplayedPicture() const override;

private:
    void ShowIterationStatus();

    std::optional<DecodingSession> m_session;
    double m_factor = 1.0;
};
