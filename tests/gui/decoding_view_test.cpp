// The decoding window: output sizes, start pictures, iterations against the
// decoder itself, Next then Previous, its texts and Save As.

#include <QMdiArea>

#include "codec/Decoder.h"
#include "codec/EncoderControl.h"
#include "codec/Methods.h"
#include "files/DecodingMemory.h"
#include "foreign/ForeignPictures.h"
#include "job/DecodingSession.h"
#include "job/OpenFile.h"
#include "platform/File.h"
#include "resources/Backgrounds.h"
#include "resources/CommandIds.h"
#include "views/DecodingView.h"
#include "views/OpenDocumentWindow.h"
#include "views_support.h"

using namespace views_test;

namespace {

// A transform set found by the encoder for a picture of the given size.
void Encode(CompressedImage& set, int width, int height) {
    // The picture is a local here, and so is best further down. The request only borrows them
    // through raw pointers, so the search has to be over before this function returns. What
    // outlives the call is what the encoder wrote into set.arrays.
    RasterImage picture = fixtures::NaturalPicture(width, height, 3);
    set.width = static_cast<std::uint16_t>(width);
    set.height = static_cast<std::uint16_t>(height);
    set.contrastBits = 5;
    set.brightnessBits = 7;
    set.ComputeSteps();
    set.AllocateArrays();
    TransformArrays& a = *set.arrays;
    // Takes its length from the arrays, so it can only be made after AllocateArrays.
    std::vector<std::uint32_t> best(a.size());
    EncoderControl codec;
    EncodeRequest request;
    request.picture = picture.pixels.data();
    request.width = set.width;
    request.height = set.height;
    request.arrays = &a;
    request.bestError = best.data();
    FindMethod(Method::Fast)->fast(codec, request);
    // Fixed numbers instead of measured ones, so a test can expect the exact text: the status pane
    // shows them as "Time :   1234   RMSE :   56".
    set.encodingSeconds = 1234;
    set.meanSquaredError = 56;
}

// Builds the document a compressed file would give, with a set encoded in memory. The path and
// title are only labels; nothing is read from disk here.
std::unique_ptr<Document> CompressedDocument(int width, int height) {
    auto document = std::make_unique<Document>();
    Encode(document->compressedImage, width, height);
    document->path = "/pictures/lena.tsi";
    document->title = "lena.tsi";
    return document;
}

// What the decoder gives from the start picture after n passes.
std::vector<std::uint8_t> Reference(const CompressedImage& set, double factor, resources::Background background,
                                    int passes) {
    // Each call begins again from a fresh start picture, so the result for n passes owes nothing
    // to the session or view it is compared with. With 0 passes it stands for the start picture
    // itself.
    RasterImage output;
    output.Allocate(OutputSide(set.width, factor), OutputSide(set.height, factor));
    FillStartPicture(output, resources::BackgroundPixels(background));
    // Run works on output.pixels in place, so the start picture must already be in it.
    Decoder(set, factor, output.width, output.height).Run(passes, output.pixels.data());
    return output.pixels;
}

}  // namespace

TEST(DecodingSession, OutputSidesByFactor) {
    EXPECT_EQ(OutputSide(512, OutputFactor(ImageSize::Original)), 512);
    EXPECT_EQ(OutputSide(512, OutputFactor(ImageSize::Double)), 1024);
    EXPECT_EQ(OutputSide(512, OutputFactor(ImageSize::Half)), 256);
    // An odd side loses its half pixel: 513 * 0.5 = 256.5 becomes 256.
    EXPECT_EQ(OutputSide(513, OutputFactor(ImageSize::Half)), 256);
    // A value outside the enum falls back to the original size.
    EXPECT_EQ(OutputFactor(static_cast<ImageSize>(9)), 1.0);
}

TEST(DecodingSession, StartPictureRepeatsTheBackgroundEvery256Pixels) {
    const std::vector<std::uint8_t> clouds = resources::BackgroundPixels(resources::Background::Clouds);
    // One tile of 256 x 256 bytes, which the index arithmetic below relies on.
    ASSERT_EQ(clouds.size(), 65536u);
    EXPECT_NE(clouds, resources::BackgroundPixels(resources::Background::Windows2000));
    RasterImage output;
    // Neither side is a multiple of 256, so the last tile is cut off both ways: 88 columns and 44
    // rows of it remain.
    output.Allocate(600, 300, 9);
    FillStartPicture(output, clouds);
    // The samples lie on both sides of each tile edge. For example x = 256 must read tile column 0
    // again, and the corner (599, 299) reads column 87 of row 43.
    for (int y : {0, 1, 255, 256, 299})
        for (int x : {0, 7, 255, 256, 511, 512, 599})
            ASSERT_EQ(output.pixels[y * 600 + x], clouds[(y % 256) * 256 + x % 256]) << x << "," << y;
    // Smaller than one tile: only the top-left part.
    RasterImage small;
    // The rows are shorter than the tile's, so a straight copy of the bytes would slip: the last
    // pixel is byte 4999 here but byte 12643 in the tile.
    small.Allocate(100, 50);
    FillStartPicture(small, clouds);
    EXPECT_EQ(small.pixels[49 * 100 + 99], clouds[49 * 256 + 99]);
    // No background, or one of the wrong size: black.
    FillStartPicture(output, {});
    // The output still holds the clouds from above, so a full count of zeros shows that the fill
    // overwrites every old pixel.
    EXPECT_EQ(std::count(output.pixels.begin(), output.pixels.end(), 0), 600 * 300);
    // The output is black by now; one of these 200s copied into it would lower the count.
    FillStartPicture(output, std::vector<std::uint8_t>(1000, 200));
    EXPECT_EQ(std::count(output.pixels.begin(), output.pixels.end(), 0), 600 * 300);
}

TEST(DecodingSession, StepsByOnePassEqualRefillingAndRunningAllPasses) {
    CompressedImage set;
    // Width and height differ, so an exchange of the two would show.
    Encode(set, 256, 264);
    for (double factor : {1.0, 2.0, 0.5}) {
        SCOPED_TRACE(factor);
        // Left without a size: the session has to give it one from the set and the factor. It is
        // declared first so that it outlives the session that writes into it.
        RasterImage output;
        DecodingSession session(set, output, factor, resources::BackgroundPixels(resources::Background::Windows2000));
        for (int n = 1; n <= 6; ++n) {
            session.Next();
            ASSERT_EQ(output.pixels, Reference(set, factor, resources::Background::Windows2000, n)) << n;
        }
        // Going back from 6 must give the picture of 5 passes, and the step forward after it shows
        // that the session can go on from there.
        session.Previous();
        EXPECT_EQ(session.iteration(), 5);
        EXPECT_EQ(output.pixels, Reference(set, factor, resources::Background::Windows2000, 5));
        session.Next();
        EXPECT_EQ(output.pixels, Reference(set, factor, resources::Background::Windows2000, 6));
    }
}

class DecodingViewTest : public HostFixture {
protected:
    QString Pane(int index) { return host.panes[index]; }
};

TEST_F(DecodingViewTest, PicturesEqualTheDecoderAtAllThreeSizesOnEachStartPicture) {
    const struct {
        ImageSize imageSize;
        resources::Background background;
        std::uint16_t width, height;
    } cases[] = {
        {ImageSize::Original, resources::Background::Black, 256, 264},
        {ImageSize::Double, resources::Background::Windows2000, 512, 528},
        {ImageSize::Half, resources::Background::Clouds, 128, 132},
        {ImageSize::Original, resources::Background::Clouds, 256, 264},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.imageSize) * 10 + static_cast<int>(c.background));
        // Size and background have to be set before the window opens, since its start picture is
        // compared right after opening, before any command.
        host.settings().imageSize = c.imageSize;
        host.profile().WriteInt("Options", "Background image", static_cast<int>(c.background));
        DecodingView* view = Open<DecodingView>(OpenKind::Compressed, CompressedDocument(256, 264));
        ASSERT_NE(view, nullptr);
        const CompressedImage& set = view->document().compressedImage;
        // A reference into the view's document, so it follows each iteration. It must not be used
        // once the window is closed at the end of the case.
        const RasterImage& shown = view->document().rasterImage;
        EXPECT_EQ(shown.width, c.width);
        EXPECT_EQ(shown.height, c.height);
        EXPECT_EQ(view->scrollSize(), QSize(c.width, c.height));
        const double factor = OutputFactor(c.imageSize);
        EXPECT_EQ(shown.pixels, Reference(set, factor, c.background, 0));
        for (int n = 1; n <= 3; ++n) {
            ASSERT_TRUE(view->Execute(ID_NEXT_ITERATION));
            EXPECT_EQ(view->iteration(), n);
            ASSERT_EQ(shown.pixels, Reference(set, factor, c.background, n)) << n;
        }
        // The display copy follows the picture.
        Settle();
        EXPECT_EQ(view->displayCopy().width(), c.width);
        // The copy is read by scan line because QImage may pad its rows, while the picture's
        // pixels lie without gaps: for 256 x 264 the last one is at 67583.
        EXPECT_EQ(view->displayCopy().constScanLine(c.height - 1)[c.width - 1],
                  shown.pixels[static_cast<std::size_t>(c.height) * c.width - 1]);
        // Each case starts with the previous window gone.
        view->documentWindow()->close();
        Settle();
    }
}

TEST_F(DecodingViewTest, NextThenPreviousShowsTheSamePictureAndTheCommandsFollow) {
    host.profile().WriteInt("Options", "Background image", 0);
    DecodingView* view = Open<DecodingView>(OpenKind::Compressed, CompressedDocument(256, 256));
    ASSERT_NE(view, nullptr);
    const RasterImage& shown = view->document().rasterImage;
    EXPECT_TRUE(view->IsEnabled(ID_FILE_NEW));
    EXPECT_TRUE(view->IsEnabled(ID_FILE_OPEN));
    EXPECT_TRUE(view->IsEnabled(ID_FILE_SAVE_AS));
    EXPECT_TRUE(view->IsEnabled(ID_NEXT_ITERATION));
    // Nothing to go back to at iteration 0.
    EXPECT_FALSE(view->IsEnabled(ID_PREVIOUS_ITERATION));
    EXPECT_FALSE(view->IsEnabled(ID_START_STOP));
    EXPECT_FALSE(view->IsChecked(ID_START_STOP));
    EXPECT_TRUE(view->IsEnabled(ID_APP_ABOUT));
    EXPECT_FALSE(view->Execute(ID_FILE_NEW));  // the application opens a further window

    // A copy, not a reference: shown changes with the next command.
    const std::vector<std::uint8_t> start = shown.pixels;
    view->OnNextIteration();
    view->OnNextIteration();
    const std::vector<std::uint8_t> second = shown.pixels;
    EXPECT_EQ(Pane(2), QStringLiteral("  Iteration number :   2"));
    view->OnNextIteration();
    // Without a visible change in the third pass, the comparison after Previous would prove
    // nothing.
    EXPECT_NE(shown.pixels, second);
    view->OnPreviousIteration();
    EXPECT_EQ(shown.pixels, second);
    EXPECT_EQ(Pane(2), QStringLiteral("  Iteration number :   2"));
    EXPECT_TRUE(view->IsEnabled(ID_PREVIOUS_ITERATION));
    // From 2 back to 0, where the start picture must return exactly.
    view->OnPreviousIteration();
    view->OnPreviousIteration();
    EXPECT_EQ(shown.pixels, start);
    EXPECT_EQ(view->iteration(), 0);
    view->OnPreviousIteration();  // never below 0
    EXPECT_EQ(view->iteration(), 0);
    EXPECT_FALSE(view->IsEnabled(ID_PREVIOUS_ITERATION));
}

TEST_F(DecodingViewTest, FocusShowsTheStoredTimeAndRmseAndClosingTheLastWindowClearsThem) {
    DecodingView* view = Open<DecodingView>(OpenKind::Compressed, CompressedDocument(256, 256));
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(Pane(0), QStringLiteral("  Time :   1234   RMSE :   56"));
    EXPECT_EQ(Pane(2), QStringLiteral("  Iteration number :   0"));
    EXPECT_EQ(host.progress, 0);
    // The only window open, so its closing has to empty the panes.
    view->documentWindow()->close();
    Settle();
    EXPECT_EQ(Pane(0), QString());
    EXPECT_EQ(Pane(2), QString());
}

TEST_F(DecodingViewTest, SaveAsWritesThePictureShownAtTheOutputSizeInTheFormatTheNameAsks) {
    host.settings().imageSize = ImageSize::Double;
    std::string path;  // where the next Save As writes
    ViewOptions options;
    // Captures path by reference, so the loop below can change the target after the view has taken
    // its options.
    options.chooseSaveFile = [&](QWidget*, const QString& filter) {
        EXPECT_EQ(filter, QStringLiteral("Image Files (*.bmp);;PNG Pictures (*.png);;All Formats (*.*)"));
        return QString::fromStdString(path);
    };
    DecodingView* view = Open<DecodingView>(OpenKind::Compressed, CompressedDocument(256, 256), options);
    ASSERT_NE(view, nullptr);
    view->OnNextIteration();
    // The extension picks the format whatever its case, and a name without one becomes a BMP.
    for (const char* name : {"shown.bmp", "shown.png", "shown.PGM", "shown"}) {
        path = temporary.path() + "/" + name;
        ASSERT_TRUE(view->Execute(ID_FILE_SAVE_AS));
        // Every one opens again as the same picture, the BMP and the
        // nameless one through the system's own reader.
        fixtures::MessageRecorder quiet;
        OpenResult opened = OpenFile(path, &ForeignPictures());
        ASSERT_EQ(opened.kind, OpenKind::Picture) << name;
        const std::string format = opened.document->origin.format;
        EXPECT_EQ(format, std::string(name) == "shown.png" ? "PNG" : std::string(name) == "shown.PGM" ? "PGM" : "BMP");
        // The 256 picture at double size: what is saved is the output shown, not the size stored
        // in the set.
        EXPECT_EQ(opened.document->rasterImage.width, 512);
        EXPECT_EQ(opened.document->rasterImage.height, 512);
        EXPECT_EQ(opened.document->rasterImage.pixels, view->document().rasterImage.pixels);
    }
}

// A small file may declare a picture far larger than the machine can hold;
// the window says what it would need before it allocates anything.
TEST_F(DecodingViewTest, DecodingBeyondTheMemoryBoundIsRefusedWithTheSizeItNeeds) {
    fixtures::MessageRecorder messages;
    host.settings().imageSize = ImageSize::Double;
    // 512 x 512 output: two copies of 262 144 bytes and the block list.
    const std::uint64_t need = DecodingMemoryBytes(512, 512, 1024);
    OpenResult opened;
    opened.kind = OpenKind::Compressed;
    opened.document = CompressedDocument(256, 256);
    // One byte short is refused, and exactly the needed amount is accepted below, so the bound
    // itself is allowed.
    EXPECT_EQ(OpenDocumentWindowWithin(host, std::move(opened), need - 1), nullptr);
    ASSERT_EQ(messages.texts().size(), 1u);
    EXPECT_NE(messages.texts()[0].find("Decoding to a 512 x 512 picture needs 545.1 KB of memory"), std::string::npos)
        << messages.texts()[0];
    // The refusal leaves no empty window behind.
    EXPECT_TRUE(host.mdiArea()->subWindowList().empty());
    // The first attempt moved opened away, so it is filled again before its second use.
    opened.kind = OpenKind::Compressed;
    opened.document = CompressedDocument(256, 256);
    EXPECT_NE(OpenDocumentWindowWithin(host, std::move(opened), need), nullptr);
    // Still the one message from the refusal; the window that opened added none.
    EXPECT_EQ(messages.texts().size(), 1u);
}
