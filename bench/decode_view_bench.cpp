// The decoding window's step at 1024 x 1024 (a 512 x 512 transform set at
// double size): showing iteration 20 must take at most 100 ms.
//   Next from 19 to 20: one pass over the picture shown, the display copy
//   built again, the window painted.
//   Previous from 21 to 20: the start picture filled again and 20 passes.
// Runs on Qt's offscreen platform unless the environment names another.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <memory>

#include "codec/EncoderControl.h"
#include "codec/Methods.h"
#include "files/Document.h"
#include "job/DecodingSession.h"
#include "platform/Profile.h"
#include "resources/Backgrounds.h"
#include "shell/MainWindow.h"
#include "views/DecodingView.h"
#include "views/DisplayCopy.h"
#include "views/DocumentWindow.h"
#include "views/OpenDocumentWindow.h"

namespace {

// A 512 x 512 set as an encoder finds it for a smooth picture.
void MakeSet(CompressedImage& set) {
    // AllocateArrays has to come before the encoding, which writes through set.arrays.
    set.width = set.height = 512;
    set.contrastBits = 5;
    set.brightnessBits = 7;
    set.ComputeSteps();
    set.AllocateArrays();
    // A computed picture, the same on every run. Values wrap at 256: x = 100, y = 0 gives 300 &
    // 0xFF = 44.
    std::vector<std::uint8_t> picture(512 * 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            picture[y * 512 + x] = static_cast<std::uint8_t>((x * 3 + y * 5 + x * y / 64) & 0xFF);
    TransformArrays& a = *set.arrays;
    std::vector<std::uint32_t> best(a.size());
    EncoderControl control;
    // The request holds plain pointers to the picture, the arrays and the error list, so all three
    // must live until the encoder returns.
    EncodeRequest request;
    request.picture = picture.data();
    request.width = request.height = 512;
    request.arrays = &a;
    request.bestError = best.data();
    request.seed = 1;
    FindMethod(Method::MC)->fast(control, request);
}

// The first caller pays for the encoding and later ones get the same set; set.arrays doubles as
// the mark that it is made. Every benchmark here gets to this call before its timing loop, so the
// encoding is never measured.
const CompressedImage& Set() {
    static CompressedImage set;
    if (!set.arrays) MakeSet(set);
    return set;
}

void BM_SessionNextTo20(benchmark::State& state) {
    RasterImage output;
    // The session works on output, which is declared first so that it outlives the session.
    DecodingSession session(Set(), output, 2.0, resources::BackgroundPixels(resources::Background::Clouds));
    QImage display;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round ends at 20, so the session is put back to 19 off the clock. Without this the
        // second round would time the step from 20 to 21.
        session.ShowIteration(19);
        state.ResumeTiming();
        session.Next();
        BuildDisplayCopy(output, display);
        benchmark::DoNotOptimize(display.constBits());
    }
}
BENCHMARK(BM_SessionNextTo20)->Unit(benchmark::kMillisecond);

void BM_SessionPreviousTo20(benchmark::State& state) {
    RasterImage output;
    DecodingSession session(Set(), output, 2.0, resources::BackgroundPixels(resources::Background::Clouds));
    QImage display;
    for (auto _ : state) {
        state.PauseTiming();
        // Back to 21 off the clock, so that each timed Previous ends at 20.
        session.ShowIteration(21);
        state.ResumeTiming();
        session.Previous();
        BuildDisplayCopy(output, display);
        benchmark::DoNotOptimize(display.constBits());
    }
}
BENCHMARK(BM_SessionPreviousTo20)->Unit(benchmark::kMillisecond);

// The whole command in a window: the step, the status, the display copy and
// the paint, as the user waits for them.
struct Window {
    // Members are built in this order and destroyed in reverse. The frame is made from the
    // profile, so the profile has to come first.
    platform::MemoryProfile profile;
    MainWindow frame{profile};
    DecodingView* view = nullptr;

    Window() {
        // The background and the double size are set before the document window is opened further
        // down.
        profile.WriteInt("Options", "Background image", 1);
        frame.settings().imageSize = ImageSize::Double;
        frame.resize(1280, 1100);
        frame.CreateProgressBar();
        frame.show();
        auto document = std::make_unique<Document>();
        const CompressedImage& set = Set();
        document->compressedImage.width = set.width;
        document->compressedImage.height = set.height;
        document->compressedImage.arrays = set.arrays;
        document->compressedImage.scaleStep = set.scaleStep;
        document->compressedImage.offsetStep = set.offsetStep;
        document->title = "bench.tsi";
        OpenResult opened;
        opened.kind = OpenKind::Compressed;
        opened.document = std::move(document);
        // The casts here and below are unchecked. They rely on a document of kind Compressed
        // opening in a DocumentWindow whose view is a DecodingView.
        auto* child = static_cast<DocumentWindow*>(OpenDocumentWindow(frame, std::move(opened)));
        child->showMaximized();
        view = static_cast<DecodingView*>(child->view());
        // Handles the events left over from showing and maximising now, so that they do not fall
        // into the first timed step.
        QApplication::processEvents();
    }
    ~Window() {
        // The document windows are closed while the frame and the profile still exist, since
        // members are destroyed only after this body.
        frame.mdiArea()->closeAllSubWindows();
        QApplication::processEvents();
    }
    // Moves by the view's own commands, one at a time, and does nothing when already at n. It ends
    // only if each command really changes iteration(). After a timed step a single command is
    // enough to get back.
    void GoTo(int n) {
        while (view->iteration() < n) view->OnNextIteration();
        while (view->iteration() > n) view->OnPreviousIteration();
    }
};

void BM_WindowNextTo20(benchmark::State& state) {
    Window window;
    for (auto _ : state) {
        state.PauseTiming();
        window.GoTo(19);
        state.ResumeTiming();
        // No event loop runs while the clock does, so the time covers what the command does before
        // it returns.
        window.view->OnNextIteration();
    }
}
BENCHMARK(BM_WindowNextTo20)->Unit(benchmark::kMillisecond);

void BM_WindowPreviousTo20(benchmark::State& state) {
    Window window;
    for (auto _ : state) {
        state.PauseTiming();
        // From the second round on this is one Next, from 20 to 21, kept out of the time.
        window.GoTo(21);
        state.ResumeTiming();
        window.view->OnPreviousIteration();
    }
}
BENCHMARK(BM_WindowPreviousTo20)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come before the QApplication, which picks its platform as it is constructed. A variable
    // that is set but empty counts as unset.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // Qt has taken its own options out of argc and argv by now, and Initialize takes out the
    // benchmark library's. Whatever is left is reported as unknown and ends the program with 1.
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
