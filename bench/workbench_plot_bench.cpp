// The decoding window's Next at 1024 x 1024 (a 512 x 512 transform set at
// double size, measured against its 512 x 512 source) with the convergence
// plot open and without it. The plot must not slow the step: each Next with
// the plot costs at most 10% more than without. Every Next goes to an
// iteration not seen before, so the plot works out both of its figures each
// time, and the event loop runs after each step, so the plot's redrawing
// counts too.
// Runs on Qt's offscreen platform unless the environment names another.

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "codec/EncoderControl.h"
#include "codec/Methods.h"
#include "files/Document.h"
#include "platform/File.h"
#include "platform/Profile.h"
#include "resources/CommandIds.h"
#include "shell/MainWindow.h"
#include "views/ConvergencePlot.h"
#include "views/DecodingView.h"
#include "views/DocumentWindow.h"
#include "views/OpenDocumentWindow.h"

namespace {

RasterImage Source() {
    RasterImage picture;
    picture.Allocate(512, 512);
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 512; ++x)
            picture.pixels[y * 512 + x] = static_cast<std::uint8_t>((x * 3 + y * 5 + x * y / 64) & 0xFF);
    return picture;
}

const CompressedImage& Set() {
    static CompressedImage set;
    if (set.arrays) return set;
    set.width = set.height = 512;
    set.ComputeSteps();
    set.AllocateArrays();
    const RasterImage picture = Source();
    TransformArrays& a = *set.arrays;
    std::vector<std::uint32_t> best(a.size());
    EncoderControl control;
    EncodeRequest request;
    request.picture = picture.pixels.data();
    request.width = request.height = 512;
    request.arrays = &a;
    request.bestError = best.data();
    request.seed = 1;
    FindMethod(Method::MC)->fast(control, request);
    return set;
}

struct Window {
    platform::MemoryProfile profile;
    MainWindow frame{profile};
    DecodingView* view = nullptr;
    std::string referencePath;

    explicit Window(bool plot) {
        profile.WriteInt("Options", "Background image", 1);
        frame.settings().imageSize = ImageSize::Double;
        frame.resize(1600, 1100);
        frame.CreateProgressBar();
        frame.show();
        auto document = std::make_unique<Document>();
        document->compressedImage = Set();
        document->title = "bench.tsi";
        OpenResult opened;
        opened.kind = OpenKind::Compressed;
        opened.document = std::move(document);
        auto* child = static_cast<DocumentWindow*>(OpenDocumentWindow(frame, std::move(opened)));
        view = static_cast<DecodingView*>(child->view());
        referencePath = (std::filesystem::temp_directory_path() / "workbench-plot-bench.bmp").string();
        {
            RasterImage source = Source();
            platform::DiskFile out(referencePath, platform::DiskFile::Mode::Create);
            source.WriteBmp(out);
        }
        view->SetReferenceFrom(referencePath);
        if (plot) {
            frame.OnCommand(ID_VIEW_CONVERGENCE);  // in its dock, drawn as the user sees it
            while (view->convergencePlot()->Busy()) QApplication::processEvents();
        }
        QApplication::processEvents();
    }
    ~Window() {
        frame.mdiArea()->closeAllSubWindows();
        QApplication::processEvents();
        std::filesystem::remove(referencePath);
    }
};

void BM_WindowNext(benchmark::State& state) {
    Window window(state.range(0) != 0);
    for (auto _ : state) {
        window.view->OnNextIteration();
        QApplication::processEvents();
    }
    state.counters["iteration"] = window.view->iteration();
}
BENCHMARK(BM_WindowNext)->ArgName("plot")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The plot's own share of a step: the figures of one new iteration.
void BM_TraceObserve(benchmark::State& state) {
    const CompressedImage& set = Set();
    std::vector<std::uint8_t> start(1024 * 1024, 0), a(1024 * 1024, 1), reference(1024 * 1024, 2);
    workbench::ConvergenceTrace trace(set, 2.0, start);
    trace.SetReference(reference);
    int n = 0;
    for (auto _ : state) {
        trace.Observe(n, (n & 1) ? a.data() : start.data());
        ++n;
    }
}
BENCHMARK(BM_TraceObserve)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
