/*
 * Steps a fractal decoding forward and back inside one window and keeps the side panels in line
 * with the picture it has reached. The first update fixes the output factor and creates the
 * session, which works on the document's rasterImage; the plot, difference picture, block overlay
 * and saving read that same raster. A step goes through the session first, then the iteration
 * number, the status line, the panels and the repaint, because the later stages read what the
 * earlier ones left. The reference is held twice: at the output's size for comparing decoded
 * pixels, and at the transform set's size, when the picture has it, for measuring single maps.
 * Quadtree files and plain transform sets share these paths and part only where sizes, block
 * placement or block facts are looked up.
 */
#include "views/DecodingView.h"

#include <sys/stat.h>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMdiArea>
#include <algorithm>

#include "files/Document.h"
#include "job/CheckpointNames.h"
#include "job/OpenFile.h"
#include "job/PictureOutput.h"
#include "platform/File.h"
#include "platform/Message.h"
#include "platform/Profile.h"
#include "platform/SafeFile.h"
#include "platform/qt/LocalPath.h"
#include "resources/Backgrounds.h"
#include "resources/CommandIds.h"
#include "views/BlockOverlay.h"
#include "views/ConvergencePlot.h"
#include "views/DifferencePanel.h"
#include "views/DisplayCopy.h"
#include "views/SaveNames.h"
#include "views/ViewHost.h"
#include "views/ViewTexts.h"
#include "workbench/PictureError.h"
#include "workbench/ReferencePicture.h"

namespace {

// A path that stat cannot reach counts as no file, and so does a directory. ChooseReference passes
// this as the test for a picture lying beside the compressed file.
bool IsRegularFile(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

}  // namespace

// The plot and the difference panel are held by QPointer, which clears itself, so a plot already
// deleted by OnDestroy or the toggle is a harmless null here. The overlay is a plain pointer and
// has to be nulled by hand.
DecodingView::~DecodingView() {
    // The panels may be in a dock of the main window by now: they go with
    // the view all the same. The overlay filters this view's events; it goes
    // while the view is still whole, not among the children a destroyed
    // widget deletes.
    delete m_plot;
    delete m_differencePanel;
    delete m_overlay;
    m_overlay = nullptr;
}

// No session exists yet: until OnInitialUpdate makes one, the panel commands stay disabled and
// stepping returns at once. The background is read once here, so changing the option later leaves
// this window's start picture alone. The overlay can be built before the factor is known because
// its callbacks read the factor only when called.
DecodingView::DecodingView(ViewHost& host, std::unique_ptr<Document> document, ViewOptions options, QWidget* parent)
    : PictureView(host, std::move(document), std::move(options), parent) {
    m_background = static_cast<resources::Background>(
        host.profile().GetInt("Options", "Background image", static_cast<int>(resources::Background::Black)));
    MakeOverlay();
    m_differencePanel = new DifferencePanel(this);
    m_differencePanel->hide();
}

// A non-zero quadtree width is the sole mark of the file's kind; every choice between the two
// image structures in this class rests on it.
bool DecodingView::quadtree() const { return document().quadtreeImage.width != 0; }

// The width of the coded picture itself, before the output factor is applied. SetReferenceFrom
// compares against it to decide whether the map errors can be measured.
int DecodingView::setWidth() const {
    return quadtree() ? document().quadtreeImage.width : document().compressedImage.width;
}

int DecodingView::setHeight() const {
    return quadtree() ? document().quadtreeImage.height : document().compressedImage.height;
}

// Built afresh on each call from the current factor, so the overlay holds no placement that could
// go stale when the first update sets the factor.
workbench::BlockPlacement DecodingView::Placement() const {
    if (quadtree()) return workbench::BlockPlacement::ForQuadtree(document().quadtreeImage, m_factor);
    const CompressedImage& set = document().compressedImage;
    return workbench::BlockPlacement(set.width, set.height, m_factor);
}

// Hands the overlay callbacks instead of data, so it asks for the present picture and reference
// whenever it needs them. They capture this view, hence the overlay must not outlive it; the
// destructor deletes it first.
void DecodingView::MakeOverlay() {
    BlockOverlay::Source source;
    source.placement = [this] { return Placement(); };
    source.facts = [this](std::size_t k) -> std::optional<workbench::BlockFacts> {
        if (quadtree()) return workbench::DescribeLeaf(Placement(), document().quadtreeImage, k);
        const CompressedImage& set = document().compressedImage;
        // A set without its arrays has no block to describe; the empty result says so.
        if (!set.arrays) return std::nullopt;
        return workbench::DescribeBlock(workbench::BlockPlacement(set.width, set.height, m_factor), *set.arrays,
                                        set.scaleStep, set.offsetStep, k);
    };
    source.errors = [this](std::size_t k) -> QString {
        const CompressedImage& set = document().compressedImage;
        // The same text answers for a missing reference and for a plain set without arrays, since
        // neither leaves anything to measure.
        if (!m_referenceOutput || (!set.arrays && !quadtree()))
            return QStringLiteral("No reference picture to measure against (View, Reference Picture)");
        const workbench::BlockPlacement placement = Placement();
        // A block index past the last one gives an empty text. The check comes before RangeRect
        // and the leaf lookup, which both take k.
        if (k >= placement.count()) return {};
        QString text;
        const workbench::PixelRect range = placement.RangeRect(k);
        // A file keeps no error of its own per block: the map applied to the
        // reference gives what the encoder found for it.
        if (m_reference && quadtree()) {
            // The map error works at the set's own size and so needs m_reference, not the copy
            // fitted to the output. When the reference had another size, this line is left out and
            // only the decoded error below is shown.
            const std::uint32_t error =
                workbench::LeafMapError(m_reference->pixels.data(), document().quadtreeImage, k);
            // Leaves differ in side, so the area is worked out per leaf: an error of 5120 on a
            // leaf of side 16 is 5120 / 256 = 20.00 per pixel.
            const double pixels =
                static_cast<double>(document().quadtreeImage.leaves[k].side) * document().quadtreeImage.leaves[k].side;
            text += QStringLiteral("Map error on the reference: %1 (%2 per pixel)\n")
                        .arg(error)
                        .arg(error / pixels, 0, 'f', 2);
        } else if (m_reference && set.arrays && k < set.arrays->size()) {
            // Here the area is a constant 64 pixels, so an error of 1280 reads as 20.00 per pixel.
            const std::uint32_t error = workbench::MapError(m_reference->pixels.data(), set.width, set.height,
                                                            *set.arrays, set.scaleStep, set.offsetStep, k);
            text += QStringLiteral("Map error on the reference: %1 (%2 per pixel)\n")
                        .arg(error)
                        .arg(error / 64.0, 0, 'f', 2);
        }
        // Compares the iterate on show with the reference at the output's size, within the block's
        // rectangle in output pixels. A sum of 6400 over a side of 16 gives 6400 / 256 = 25.00.
        // The figure changes with every step, while the map error above depends only on the file
        // and the reference.
        const std::uint64_t sum = workbench::SquareError(
            document().rasterImage.pixels.data(), m_referenceOutput->pixels.data(), placement.pictureWidth(), range);
        text += QStringLiteral("Decoded against the reference: MSE %1 per pixel")
                    .arg(static_cast<double>(sum) / (range.side * range.side), 0, 'f', 2);
        return text;
    };
    source.blockErrors = [this] {
        std::vector<std::optional<double>> errors;
        // Both buffers are walked with one placement, so unequal sizes give an empty list instead
        // of a read past the shorter one.
        if (!m_referenceOutput || document().rasterImage.pixels.size() != m_referenceOutput->pixels.size())
            return errors;
        const std::vector<double> all =
            workbench::BlockErrors(Placement(), document().rasterImage.pixels.data(), m_referenceOutput->pixels.data());
        errors.assign(all.begin(), all.end());
        return errors;
    };
    source.errorMapTitle = QStringLiteral("Decoded against the reference, MSE per pixel:");
    m_overlay = new BlockOverlay(*this, std::move(source));
}

// Each refusal returns before any member is changed, so a picture that is turned down leaves the
// former reference in force. The flag is set last, and the panels are told only once it is true.
bool DecodingView::SetReferenceFrom(const std::string& path) {
    bool taken = false;
    ReportFailure([&] {
        OpenResult opened = OpenFile(path, host().pictures());
        const std::string name = platform::FileNameOf(path);
        if (opened.kind == OpenKind::None) return;  // the opening has said why
        if (opened.kind != OpenKind::Picture) {
            platform::ShowMessage(name +
                                      (opened.kind == OpenKind::Compressed ? " is a compressed file"
                                       : opened.kind == OpenKind::Quadtree ? " is a quadtree file"
                                                                           : " is a checkpoint") +
                                      ", not a picture.",
                                  platform::MessageIcon::Exclamation);
            return;
        }
        RasterImage& picture = opened.document->rasterImage;
        workbench::FittedReference fitted = workbench::FitReference(picture, name, setWidth(), setHeight(), m_factor);
        if (!fitted.picture) {
            platform::ShowMessage(fitted.refusal, platform::MessageIcon::Exclamation);
            return;
        }
        m_referenceOutput = std::move(fitted.picture);
        // The original is kept only at the set's exact size. With a set of 256 by 256 and a factor
        // of 2, a 256 by 256 picture fills both members. Otherwise the old original must be
        // dropped, or the map errors would be measured on a different picture from the decoded
        // errors.
        if (picture.width == setWidth() && picture.height == setHeight())
            m_reference = std::move(picture);
        else
            m_reference.reset();
        m_referenceName = QString::fromStdString(name);
        taken = true;
    });
    if (!taken) return false;
    if (m_plot) m_plot->SetReference(m_referenceOutput->pixels, m_referenceName);
    UpdateDifference();
    m_overlay->Invalidate();
    host().UpdateCommandStates();
    return true;
}

void DecodingView::ClearReference() {
    m_reference.reset();
    m_referenceOutput.reset();
    m_referenceName.clear();
    if (m_plot) m_plot->SetReference({}, {});
    // The difference is on at this point, so the toggle switches it off without asking for a
    // reference. The error map goes too, as it has nothing left to compare with.
    if (m_difference) ToggleDifference();
    if (m_overlay->errorMapOn()) m_overlay->SetErrorMap(false);
    m_overlay->Invalidate();
}

// A chooser given in the options takes the place of the file dialog. The result is false when
// nothing was chosen and also when the chosen picture was refused, so a caller may take true to
// mean that a reference is set.
bool DecodingView::ChooseReference() {
    const std::string path = document().path;
    const QString folder = QFileInfo(QFile::decodeName(path.c_str())).absolutePath();
    const auto beside = workbench::ReferenceBeside(path, IsRegularFile);
    const QString offered = beside ? QFile::decodeName(beside->c_str()) : QString();
    QString chosen;
    if (options().chooseReference) {
        chosen = options().chooseReference(this, folder, offered);
    } else {
        chosen = QFileDialog::getOpenFileName(
            this, QStringLiteral("Reference Picture"), offered.isEmpty() ? folder : offered,
            QStringLiteral("Pictures (*.bmp *.tif *.tiff *.png *.pgm *.ppm *.jpg *.jpeg *.gif *.webp);;All Files (*)"));
    }
    if (chosen.isEmpty()) return false;
    return SetReferenceFrom(QFile::encodeName(chosen).toStdString());
}

// Asks only when there is no reference yet; one already set is kept without a question.
bool DecodingView::EnsureReference() { return m_referenceOutput || ChooseReference(); }

bool DecodingView::IsEnabled(int commandId) const {
    switch (commandId) {
    case ID_VIEW_CONVERGENCE:
    case ID_VIEW_INSPECTOR:
    case ID_VIEW_ERROR_MAP:
    case ID_VIEW_DIFFERENCE:
    case ID_VIEW_REFERENCE: return m_session.has_value();
    default: return PictureView::IsEnabled(commandId);
    }
}

// A panel that is switched off is reported as null even though its widget may exist: the
// difference panel lives as long as the view and is only hidden at first.
QWidget* DecodingView::PanelWidget(int commandId) const {
    switch (commandId) {
    case ID_VIEW_CONVERGENCE: return m_plot.data();
    case ID_VIEW_INSPECTOR: return m_overlay->inspectorOn() ? m_overlay->inspectorPanel() : nullptr;
    case ID_VIEW_ERROR_MAP: return m_overlay->errorMapOn() ? m_overlay->errorMapPanel() : nullptr;
    case ID_VIEW_DIFFERENCE: return m_difference ? m_differencePanel.data() : nullptr;
    default: return nullptr;
    }
}

// The error map and the difference need a reference before they can show anything; the other
// panels need only the session.
bool DecodingView::PanelReady(int commandId) const {
    if (commandId == ID_VIEW_ERROR_MAP || commandId == ID_VIEW_DIFFERENCE) return m_referenceOutput.has_value();
    return m_session.has_value();
}

bool DecodingView::IsChecked(int commandId) const {
    switch (commandId) {
    case ID_VIEW_CONVERGENCE: return !m_plot.isNull();
    case ID_VIEW_INSPECTOR: return m_overlay->inspectorOn();
    case ID_VIEW_ERROR_MAP: return m_overlay->errorMapOn();
    case ID_VIEW_DIFFERENCE: return m_difference;
    case ID_VIEW_REFERENCE: return m_referenceOutput.has_value();
    default: return PictureView::IsChecked(commandId);
    }
}

// The plot's existence is its on state: deleting it clears the QPointer, and IsChecked and
// PanelWidget follow from that. A new plot gets the reference and the current iterate straight
// away, since otherwise it would hear of them only at the next change.
void DecodingView::ToggleConvergencePlot() {
    if (m_plot) {
        delete m_plot;
        return;
    }
    if (!m_session) return;
    m_plot = new ConvergencePlot(*this, m_factor, m_session->StartPicture().pixels);
    // The view's own, hidden, until a dock takes it.
    m_plot->setParent(this);
    m_plot->hide();
    if (m_referenceOutput) m_plot->SetReference(m_referenceOutput->pixels, m_referenceName);
    m_plot->Observe(iteration(), document().rasterImage.pixels.data());
}

void DecodingView::ToggleDifference() {
    // Only switching on needs a reference. If the user cancels the choice, the difference stays
    // off.
    if (!m_difference && !EnsureReference()) return;
    m_difference = !m_difference;
    UpdateDifference();
}

// Called after a step, a toggle or a new reference, it rebuilds the picture from the current
// raster. The magnification is chosen anew each time, so it can differ from one iteration to the
// next. Without a reference the else branch also clears the flag, so the difference cannot stay on
// with nothing to show.
void DecodingView::UpdateDifference() {
    if (m_difference && m_referenceOutput) {
        const RasterImage& decoded = document().rasterImage;
        m_magnification = workbench::ChooseMagnification(decoded, *m_referenceOutput);
        workbench::DifferencePicture(decoded, *m_referenceOutput, m_magnification, m_differencePicture);
        BuildDisplayCopy(m_differencePicture, m_differenceShown);
        m_differencePanel->Set(m_differenceShown, m_magnification);
    } else {
        m_difference = false;
    }
}

// Must run after the session has stepped and SetIteration was called, as the plot files the pixels
// under iteration(). The overlay is left alone while both its displays are off.
void DecodingView::FollowStep() {
    if (m_plot) m_plot->Observe(iteration(), document().rasterImage.pixels.data());
    UpdateDifference();
    if (m_overlay->inspectorOn() || m_overlay->errorMapOn()) m_overlay->Invalidate();
}

const RasterImage* DecodingView::DisplayedPicture() const { return &document().rasterImage; }

DifferencePanel* DecodingView::differencePanel() const { return m_differencePanel.data(); }

void DecodingView::OnInitialUpdate() {
    Document& doc = document();
    // Runs once per window: making the session again would throw away the iterations reached. The
    // factor has to be set before the session, which is built with it, and later changes to the
    // size setting do not reach this window.
    if (firstUpdate()) {
        EnableCommand(ID_FILE_NEW, true);
        EnableCommand(ID_FILE_OPEN, true);
        EnableCommand(ID_FILE_SAVE_AS, true);
        EnableCommand(ID_START_STOP, false);
        EnableCommand(ID_NEXT_ITERATION, true);
        EnableCommand(ID_APP_ABOUT, true);
        m_factor = OutputFactor(host().settings().imageSize);
        if (quadtree())
            m_session.emplace(doc.quadtreeImage, doc.rasterImage, m_factor, resources::BackgroundPixels(m_background));
        else
            m_session.emplace(doc.compressedImage, doc.rasterImage, m_factor,
                              resources::BackgroundPixels(m_background));
        SetIteration(0);
        MarkDisplayDirty();
        FirstUpdateDone();
    }
    SetScrollSizes(doc.rasterImage.width, doc.rasterImage.height);
}

// True means the command was dealt with here, even if the user cancelled a dialog on the way.
bool DecodingView::Execute(int commandId) {
    switch (commandId) {
    case ID_NEXT_ITERATION: OnNextIteration(); return true;
    case ID_PREVIOUS_ITERATION: OnPreviousIteration(); return true;
    case ID_FILE_SAVE_AS: OnFileSaveAs(); return true;
    case ID_VIEW_CONVERGENCE: ToggleConvergencePlot(); return true;
    case ID_VIEW_INSPECTOR:
        m_overlay->SetInspector(!m_overlay->inspectorOn());
        setFocus();
        return true;
    case ID_VIEW_ERROR_MAP:
        // The order of the test matters: switching the map off asks nothing, while switching it on
        // first makes sure of a reference and does nothing if none is chosen.
        if (m_overlay->errorMapOn() || EnsureReference()) m_overlay->SetErrorMap(!m_overlay->errorMapOn());
        return true;
    case ID_VIEW_DIFFERENCE: ToggleDifference(); return true;
    case ID_VIEW_REFERENCE: ChooseReference(); return true;
    default: return false;  // New opens a further window: the application's
    }
}

void DecodingView::ShowIterationStatus() {
    host().SetStatusText(2, IterationText(iteration()));
    host().SetProgress(0);
}

// The number is read back from the session instead of being counted here, so the view shows
// whatever the session settled on. SetIteration precedes the status text and FollowStep, which
// both read it, and the display is marked dirty before the redraw.
void DecodingView::OnNextIteration() {
    if (!m_session) return;
    m_session->Next();
    SetIteration(m_session->iteration());
    ShowIterationStatus();
    FollowStep();
    MarkDisplayDirty();
    RedrawNow();
    host().UpdateCommandStates();
}

// Goes through the same order as OnNextIteration, so the panels follow a step back just as they
// follow a step forward.
void DecodingView::OnPreviousIteration() {
    if (!m_session) return;
    m_session->Previous();
    SetIteration(m_session->iteration());
    ShowIterationStatus();
    FollowStep();
    MarkDisplayDirty();
    RedrawNow();
    host().UpdateCommandStates();
}

// The status line belongs to the host and may still show another window's figures, so each text is
// written again on focus. Time and error come from whichever structure the file filled.
void DecodingView::OnSetFocus() {
    const CompressedImage& set = document().compressedImage;
    const quadtree::QuadtreeImage& tree = document().quadtreeImage;
    host().SetStatusText(2, IterationText(iteration()));
    host().SetStatusText(0, quadtree() ? TimeRmseText(tree.encodingSeconds, tree.meanSquaredError)
                                       : TimeRmseText(set.encodingSeconds, set.meanSquaredError));
    host().SetProgress(0);
    RedrawNow();
}

// The iteration goes into the suggested name: base name fern at iteration 7 gives fern-decoded-7,
// so saves of different iterations do not suggest the same name. An empty answer means the user
// cancelled.
void DecodingView::OnFileSaveAs() {
    const QString name = AskSaveFileName(
        QStringLiteral("Image Files (*.bmp);;PNG Pictures (*.png);;All Formats (*.*)"),
        // Never the name of the picture the file was made from.
        SuggestedSaveName(document().path,
                          CheckpointBaseName(document().title) + "-decoded-" + std::to_string(iteration()),
                          QStringLiteral("bmp")));
    if (name.isEmpty()) return;
    SaveBitmapTo(platform::qt::PathFromQString(name));
}

void DecodingView::SaveBitmapTo(const std::string& path) {
    RasterImage& output = document().rasterImage;
    // The name says the format: .png and .pgm as asked, anything else the
    // program's own BMP, as typed. Without a picture library a PNG name gets
    // a BMP too.
    const PictureLibrary* pictures = host().pictures();
    const PictureFormat format = PictureFormatForName(path).value_or(PictureFormat::Bmp);
    // PGM is written even without a picture library. Nothing is caught here, so an error while
    // writing passes through to the caller, OnFileSaveAs included.
    platform::WriteFileSafely(path, [&](platform::File& file) {
        if (pictures)
            WritePictureAs(output, format, *pictures, file);
        else if (format == PictureFormat::Pgm)
            WritePgm(output, file);
        else
            output.WriteBmp(file);
    });
}

ConvergencePlot* DecodingView::convergencePlot() const { return m_plot.data(); }

// Only the plot goes at this point; the difference panel and the overlay stay until the
// destructor.
void DecodingView::OnDestroy() { delete m_plot; }
