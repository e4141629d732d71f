/*
 * Steps a DecodingSession back and forth over the document's raster image, and shows or saves that
 * same raster. The first OnInitialUpdate creates the session; until then both step commands return
 * without effect. A step runs the session, copies its iteration number, updates the status text,
 * marks the display dirty, redraws and then has the command states updated. The size factor and
 * start picture are settled once, so later changes to the settings do not reach an open window.
 */
#include "views/CompressedView.h"

#include <QFile>

#include "files/Document.h"
#include "foreign/QtPictureLibrary.h"
#include "job/PictureOutput.h"
#include "platform/Profile.h"
#include "platform/SafeFile.h"
#include "platform/qt/LocalPath.h"
#include "resources/Backgrounds.h"
#include "resources/CommandIds.h"
#include "views/ViewHost.h"
#include "views/ViewTexts.h"

CFRCCompressedView::CFRCCompressedView(ViewHost& host, std::unique_ptr<CFRCDoc> document, ViewOptions options,
                                       QWidget* parent)
    : CFRCScrollView(host, std::move(document), std::move(options), parent) {
    m_background = static_cast<resources::Background>(
        host.profile().GetInt("Options", "Background image", static_cast<int>(resources::Background::Black)));
}

const RasterImage* CFRCCompressedView::DisplayedPicture() const { return &document().rasterImage; }

void CFRCCompressedView::OnInitialUpdate() {
    CFRCDoc& doc = document();
    // Only the first call sets the commands and starts decoding at iteration 0; a repeated call
    // just sets the scroll sizes again, so it does not throw away the steps taken.
    if (m_bFirstUpdate) {
        m_bEnableNew = 1;
        m_bEnableOpen = 1;
        m_bEnableSaveAs = 1;
        m_bEnableStart = 0;
        m_bEnableNext = 1;
        m_bEnableAbout = 1;
        m_factor = OutputFactor(host().settings().imageSize);
        m_session.emplace(doc.compressedImage, doc.rasterImage, m_factor, resources::BackgroundPixels(m_background));
        m_nIteration = 0;
        MarkDisplayDirty();
        m_bFirstUpdate = 0;
    }
    // Read after the session has been built on this raster, so that the size is that of the
    // picture to be shown.
    SetScrollSizes(doc.rasterImage.width, doc.rasterImage.height);
}

bool CFRCCompressedView::Execute(int commandId) {
    switch (commandId) {
    case ID_NEXT_ITERATION: OnNextIteration(); return true;
    case ID_PREVIOUS_ITERATION: OnPreviousIteration(); return true;
    case ID_FILE_SAVE_AS: OnFileSaveAs(); return true;
    default: return false;  // New opens a further window: the application's
    }
}

void CFRCCompressedView::ShowIterationStatus() {
    host().SetStatusText(2, IterationText(m_nIteration));
    host().SetProgress(0);
}

void CFRCCompressedView::OnNextIteration() {
    if (!m_session) return;
    m_session->Next();
    // The number is read back from the session instead of being counted here, so the two cannot
    // drift apart.
    m_nIteration = m_session->iteration();
    ShowIterationStatus();
    MarkDisplayDirty();
    RedrawNow();
    host().UpdateCommandStates();
}

void CFRCCompressedView::OnPreviousIteration() {
    if (!m_session) return;
    m_session->Previous();
    m_nIteration = m_session->iteration();
    ShowIterationStatus();
    MarkDisplayDirty();
    RedrawNow();
    host().UpdateCommandStates();
}

void CFRCCompressedView::OnSetFocus() {
    // Time and error are the figures held with the transform set, so they stay the same whatever
    // iteration is shown.
    const CompressedImage& set = document().compressedImage;
    host().SetStatusText(2, IterationText(m_nIteration));
    host().SetStatusText(0, TimeRmseText(set.encodingSeconds, set.meanSquaredError));
    host().SetProgress(0);
    RedrawNow();
}

void CFRCCompressedView::OnFileSaveAs() {
    const QString name =
        AskSaveFileName(QStringLiteral("Image Files (*.bmp);;PNG Pictures (*.png);;All Formats (*.*)"));
    if (name.isEmpty()) return;
    SaveBitmapTo(platform::qt::PathFromQString(name));
}

void CFRCCompressedView::SaveBitmapTo(const std::string& path) {
    RasterImage& output = document().rasterImage;
    // The name says the format: .png and .pgm as asked, anything else the
    // system's own BMP, as typed.
    const PictureFormat format = PictureFormatForName(path).value_or(PictureFormat::Bmp);
    platform::WriteFileSafely(path, [&](platform::File& file) { WritePictureAs(output, format, QtPictures(), file); });
}
