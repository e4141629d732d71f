// encode --method quadtree, resume of a quadtree job, and what decode and info
// do with a .tsq file. A target size (--bytes, --bpp) is met by the
// bisection on the tolerance of job/QuadtreeTarget.h.

#include "cli/QuadtreeCommands.h"

#include <unistd.h>
#include <atomic>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <new>
#include <optional>
#include <thread>

#include "cli/InputFiles.h"
#include "cli/Json.h"
#include "cli/Options.h"
#include "cli/OutputNames.h"
#include "cli/PictureOut.h"
#include "cli/Report.h"
#include "cli/StandardStreams.h"
#include "codec/quadtree/QuadtreeEncoder.h"
#include "files/QuadtreeCheckpoint.h"
#include "files/QuadtreeFile.h"
#include "job/DecodingSession.h"
#include "job/JobFiles.h"
#include "job/OpenFile.h"
#include "job/QuadtreeTarget.h"
#include "platform/File.h"
#include "platform/SafeFile.h"
#include "workbench/PictureError.h"

namespace cli {
namespace {

volatile std::sig_atomic_t interruptSignal = 0;
void OnInterrupt(int signal) { interruptSignal = signal; }

const char* const kHelp =
    "usage: tessaran-cli encode PICTURE OUT.tsq --method quadtree [options]\n"
    "\n"
    "Compresses a picture (at least 64 x 64) with the adaptive partition: blocks\n"
    "of 32 x 32 split into quarters, down to 4 x 4, where the error the quarters\n"
    "save is worth their bits at the tolerance, into a quadtree file (.tsq).\n"
    "\n"
    "  --tolerance X          the error a bit is worth grows with its square: the\n"
    "                         larger, the smaller the file, 0.1..64 (default 6)\n"
    "  --bytes N              instead: the best file of at most N bytes\n"
    "  --bpp X                instead: the best file of at most X bits per pixel\n"
    "  --contrast 5|6         bits of a scale index (default 5)\n"
    "  --brightness 7|8       bits of an offset index (default 7)\n"
    "  --domain-step N        domain positions every N pixels, 1..64 (default: half\n"
    "                         the block's side, 4 at least)\n"
    "  --classes              compare only blocks of the same histogram class\n"
    "  --threads N            search threads (default: one per usable CPU)\n"
    "  --checkpoint JOB.tmp   write the job (with its picture) there\n"
    "  --checkpoint-every S   period of checkpoints (default 600 with --checkpoint)\n"
    "  --json, --quiet        as for the other methods\n"
    "  --force                write OUT.tsq over a picture, a file that is not a\n"
    "                         quadtree file or a read-only one; refused otherwise\n"
    "\n"
    "Exit codes as for the other methods; a tolerance or size out of range, a\n"
    "size no tolerance reaches or a picture below 64 x 64 exit with 2 and write\n"
    "nothing.\n";

const std::set<std::string> kValued = {"method",     "tolerance",   "bytes",   "bpp",        "contrast",
                                       "brightness", "domain-step", "threads", "checkpoint", "checkpoint-every"};
const std::set<std::string> kSwitches = {"classes", "json", "quiet", "help", kForce};

struct Run {
    QuadtreeJob job;
    std::string outPath;
    std::optional<std::string> checkpointPath;
    long checkpointEvery = 600;
    int threads = 0;
    bool json = false;
    bool quiet = false;
    bool force = false;
    PictureOrigin origin;
};

double ExactMse(const quadtree::QuadtreeImage& set, const std::vector<std::uint8_t>& picture) {
    std::vector<std::uint8_t> decoded(picture.size(), 0);
    quadtree::DecodeIterations(set, 20, decoded.data(), set.width, set.height, 1.0);
    double sum = 0.0;
    for (std::size_t p = 0; p < picture.size(); ++p) {
        const double d = static_cast<double>(picture[p]) - decoded[p];
        sum += d * d;
    }
    return picture.empty() ? 0.0 : sum / static_cast<double>(picture.size());
}

bool WriteCheckpoint(Run& run) {
    try {
        const std::vector<std::uint8_t> bytes = QuadtreeCheckpointBytes(run.job);
        platform::WriteFileSafely(*run.checkpointPath,
                                  [&](platform::File& file) { file.Write(bytes.data(), bytes.size()); });
        return true;
    } catch (const platform::FileError& e) {
        std::fprintf(stderr, "tessaran-cli: checkpoint not written: %s\n", e.what());
        return false;
    }
}

// Pauses the encoder, runs work, lets it go on unless a stop came; false
// when it was not running.
template <class Work>
bool WhilePaused(quadtree::Control& control, Work work) {
    std::int32_t seen = Running;
    if (!control.state.compare_exchange_strong(seen, PauseRequested)) return false;
    while (control.state.load() == PauseRequested) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    if (control.state.load() == Paused) {
        work();
        seen = Paused;
        control.state.compare_exchange_strong(seen, Running);
    }
    return true;
}

void PrintSummary(const Run& run, const quadtree::QuadtreeImage& set, std::uint64_t bytes, double cpu, double wall) {
    const double mse = ExactMse(set, run.job.picture);
    const double psnr = workbench::Psnr(mse);
    const double bpp = 8.0 * static_cast<double>(bytes) / (static_cast<double>(set.width) * set.height);
    // With the file itself on standard output, the summary goes to standard error.
    std::FILE* out = IsStandardStream(run.outPath) ? stderr : stdout;
    if (run.json) {
        JsonObject o;
        o.Add("method", "quadtree")
            .Add("width", static_cast<int>(set.width))
            .Add("height", static_cast<int>(set.height));
        o.Add("contrastBits", set.contrastBits).Add("brightnessBits", set.brightnessBits);
        o.Add("tolerance", run.job.tolerance, 4).Add("leaves", static_cast<std::uint64_t>(set.leaves.size()));
        o.Add("meanSquaredError", static_cast<int>(set.meanSquaredError)).Add("mse", mse, 4).Add("psnr", psnr, 2);
        o.Add("bytes", bytes).Add("bpp", bpp, 4).Add("fixedWidthBytes", QuadtreeFixedWidthBytes(set));
        o.Add("cpuSeconds", cpu, 2).Add("wallSeconds", wall, 2).Add("output", run.outPath);
        o.Add("sourceFormat", run.origin.format).Add("converted", run.origin.converted());
        std::fprintf(out, "%s\n", o.str().c_str());
    } else {
        std::fprintf(out,
                     "Quadtree compression  %dx%d  tolerance %g  MSE %d  PSNR %.2f dB  %zu blocks  %llu bytes  "
                     "%.3f bpp  cpu %.1f s  wall %.1f s  -> %s\n",
                     set.width, set.height, run.job.tolerance, set.meanSquaredError, psnr, set.leaves.size(),
                     static_cast<unsigned long long>(bytes), bpp, cpu, wall, run.outPath.c_str());
    }
    std::fflush(out);
}

// One encoding on a worker thread, watched from here: progress line,
// checkpoints, Ctrl+C. Leaves the set in set; returns an exit code, or -1
// when the encoding finished.
int Watch(Run& run, quadtree::Control& control, double& cpuSeconds) {
    const quadtree::Request request = run.job.Request();
    int result = 0;
    // The search's memory is asked for before it starts; an allocation that
    // fails all the same ends the worker, not the process.
    quadtree::CheckSearchMemory(request);
    std::atomic<bool> outOfMemory{false};
    std::atomic<bool> ended{false};
    std::thread worker([&] {
        try {
            result = quadtree::EncodeFast(control, request, run.job.tiles);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
        ended = true;
    });
    interruptSignal = 0;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    const bool line = !run.quiet && ::isatty(STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    auto lastCheckpoint = start;
    auto lastLine = start;
    const std::uint32_t base = run.job.elapsedSeconds;
    auto seconds = [&] { return base + static_cast<std::uint32_t>(control.userCpuMicroseconds.load() / 1000000); };
    bool checkpointFailed = false;
    int code = -1;
    while (control.state.load() != Finished && !ended.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto now = std::chrono::steady_clock::now();
        if (interruptSignal != 0) {
            bool saved = false;
            if (run.checkpointPath)
                WhilePaused(control, [&] {
                    run.job.resumeRow = control.currentRow.load();
                    run.job.elapsedSeconds = seconds();
                    saved = WriteCheckpoint(run);
                });
            control.state.store(StopRequested);
            worker.join();
            if (line) std::fputs("\r\033[K", stderr);
            if (run.checkpointPath && !saved && result != 1) {
                std::fprintf(stderr, "tessaran-cli: interrupted; the last checkpoint could not be written\n");
                return kJobLost;
            }
            std::fprintf(
                stderr, "tessaran-cli: interrupted%s\n",
                run.checkpointPath ? ("; 'tessaran-cli resume " + *run.checkpointPath + "' goes on").c_str() : "");
            return kInterrupted;
        }
        if (run.checkpointPath && now - lastCheckpoint >= std::chrono::seconds(run.checkpointEvery)) {
            lastCheckpoint = now;
            WhilePaused(control, [&] {
                run.job.resumeRow = control.currentRow.load();
                run.job.elapsedSeconds = seconds();
                if (!WriteCheckpoint(run)) checkpointFailed = true;
            });
        }
        if (line && now - lastLine >= std::chrono::milliseconds(500)) {
            lastLine = now;
            std::fprintf(stderr, "\r\033[K%3d%%  cpu %u s", control.progress.load(), seconds() - base);
        }
    }
    worker.join();
    if (line) std::fputs("\r\033[K", stderr);
    if (outOfMemory) {
        std::fprintf(stderr, "tessaran-cli: out of memory\n");
        return kRefused;
    }
    cpuSeconds = static_cast<double>(control.userCpuMicroseconds.load()) / 1e6;
    run.job.elapsedSeconds = seconds();
    if (checkpointFailed) code = kRefused;
    return code;
}

quadtree::QuadtreeImage SetOf(const Run& run, const quadtree::Control& control) {
    quadtree::QuadtreeImage set = quadtree::Assemble(run.job.Request(), run.job.tiles);
    set.meanSquaredError = static_cast<std::uint16_t>(std::min(control.meanSquaredError.load(), 65535));
    set.encodingSeconds = run.job.elapsedSeconds % 65536;
    return set;
}

void Save(const Run& run, const std::vector<std::uint8_t>& bytes) {
    if (IsStandardStream(run.outPath)) {
        WriteStandardOutput(bytes);
        return;
    }
    platform::WriteFileSafely(
        run.outPath, [&](platform::File& file) { file.Write(bytes.data(), bytes.size()); },
        platform::WriteRules{run.force});
}

// Refuses names under which the job would write over a file not its own.
void CheckNames(const Run& run, const std::vector<std::string>& inputs, const std::optional<std::string>& resumedFrom,
                const PictureLibrary& pictures) {
    JobFiles files;
    files.inputs = inputs;
    files.output = run.outPath;
    if (const std::string refusal = RefuseJobFiles(files); !refusal.empty()) throw FileNameRefusal(refusal);
    // Names the job could not write at all are refused now, with the message
    // the write would give, before the search is spent.
    // A file already there is replaced only when it is a quadtree file, or
    // with --force.
    CheckQuadtreeOutput(run.outPath, run.force, pictures);
    if (!IsStandardStream(run.outPath)) platform::CheckWritable(run.outPath, platform::WriteRules{run.force});
    if (!run.checkpointPath) return;
    const std::string& path = *run.checkpointPath;
    platform::CheckWritable(path);
    for (const auto& other : inputs)
        if (SameFile(path, other) && !(resumedFrom && SameFile(path, *resumedFrom)))
            throw FileNameRefusal(path + " is an input of the job");
    if (SameFile(path, run.outPath)) throw FileNameRefusal(path + " is the job's output");
    if (::access(path.c_str(), F_OK) == 0 && !(resumedFrom && SameFile(path, *resumedFrom))) {
        // Only a quadtree job's checkpoint of a picture of the same size may be
        // written over.
        bool own = false;
        try {
            platform::DiskFile file(path, platform::DiskFile::Mode::Read);
            QuadtreeJob probe;
            own = ReadQuadtreeCheckpoint(probe, file).outcome == QuadtreeReadResult::Outcome::Read &&
                  probe.width == run.job.width && probe.height == run.job.height;
        } catch (const platform::FileError&) {}
        if (!own) throw FileNameRefusal(path + " is there already and is not a checkpoint of this job");
    }
}

void ReadRunOptions(const Options& options, Run& run) {
    run.threads = static_cast<int>(options.Integer("threads", 0, 1024, 0));
    run.json = options.Has("json");
    run.quiet = options.Has("quiet");
    run.force = Forced(options);
    if (auto path = options.Value("checkpoint")) run.checkpointPath = *path;
    if (options.Has("checkpoint-every") && !run.checkpointPath)
        throw UsageError("--checkpoint-every needs --checkpoint");
    run.checkpointEvery = options.Integer("checkpoint-every", 1, 100000000, 600);
}

int Finish(Run& run, quadtree::Control& control, double cpu, std::chrono::steady_clock::time_point start, int watched) {
    if (control.state.load() != Finished) {
        std::fprintf(stderr, "tessaran-cli: the encoding was stopped\n");
        return kInterrupted;
    }
    const quadtree::QuadtreeImage set = SetOf(run, control);
    const std::vector<std::uint8_t> bytes = QuadtreeFileBytes(set);
    Save(run, bytes);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    PrintSummary(run, set, bytes.size(), cpu, wall);
    if (watched == kRefused) {
        std::fprintf(stderr, "tessaran-cli: some checkpoints could not be written\n");
        return kRefused;
    }
    return kSuccess;
}

}  // namespace

bool WantsQuadtree(const Args& args) {
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--method=quadtree") return true;
        if (args[i] == "--method" && i + 1 < args.size() && args[i + 1] == "quadtree") return true;
    }
    return false;
}

int QuadtreeEncodeCommand(const Args& args, const PictureLibrary& pictures) {
    const Options options(args, kValued, kSwitches);
    if (options.Has("help")) {
        std::fputs(kHelp, stdout);
        return kSuccess;
    }
    if (options.positional().size() != 2) throw UsageError("needs PICTURE and OUT.tsq");
    const int targets = options.Has("tolerance") + options.Has("bytes") + options.Has("bpp");
    if (targets > 1) throw UsageError("--tolerance, --bytes and --bpp exclude each other");
    Run run;
    run.job.tolerance = options.Number("tolerance", quadtree::kMinimumTolerance, quadtree::kMaximumTolerance,
                                       quadtree::kDefaultTolerance);
    const double bpp = options.Number("bpp", 0.001, 8.0, 0.0);
    const long bytesWanted = options.Integer("bytes", 1, 2147483647L, 0);
    run.job.contrastBits = static_cast<int>(options.Integer("contrast", 5, 6, 5));
    run.job.brightnessBits = static_cast<int>(options.Integer("brightness", 7, 8, 7));
    run.job.domainStep = static_cast<int>(options.Integer("domain-step", 1, quadtree::kMaximumDomainStep, 0));
    run.job.classes = options.Has("classes");
    ReadRunOptions(options, run);
    run.outPath = options.positional()[1];
    if ((bpp > 0 || bytesWanted > 0) && run.checkpointPath)
        throw UsageError("--checkpoint goes with --tolerance, not with a target size");

    OpenResult opened = OpenInput(options.positional()[0], &pictures);
    if (opened.kind != OpenKind::Picture) return RefuseKind(opened, options.positional()[0], "a picture");
    const RasterImage& picture = opened.document->rasterImage;
    run.origin = opened.document->origin;
    if (!quadtree::PictureFits(picture.width, picture.height)) {
        std::fprintf(stderr, "tessaran-cli: %s is %d x %d: the quadtree method needs at least 64 x 64\n",
                     options.positional()[0].c_str(), picture.width, picture.height);
        return kUsage;
    }
    run.job.width = picture.width;
    run.job.height = picture.height;
    run.job.picture.assign(picture.pixels.begin(),
                           picture.pixels.begin() + static_cast<std::ptrdiff_t>(picture.width) * picture.height);
    CheckNames(run, {options.positional()[0]}, std::nullopt, pictures);

    const auto start = std::chrono::steady_clock::now();
    if (bpp > 0 || bytesWanted > 0) {
        const double pixels = static_cast<double>(run.job.width) * run.job.height;
        const std::uint64_t target =
            bytesWanted > 0 ? static_cast<std::uint64_t>(bytesWanted) : static_cast<std::uint64_t>(bpp * pixels / 8.0);
        const QuadtreeTargetResult fitted =
            FitQuadtreeToSize(run.job.Request(), target, run.threads,
                              [](quadtree::Control& control, const quadtree::Request& request, quadtree::Tiles& tiles) {
                                  return quadtree::EncodeFast(control, request, tiles) == 1;
                              });
        if (!fitted.set) {
            std::fprintf(stderr,
                         "tessaran-cli: no tolerance makes a file of at most %llu bytes of %s: the smallest, at "
                         "tolerance %g, has %llu bytes\n",
                         static_cast<unsigned long long>(target), options.positional()[0].c_str(),
                         quadtree::kMaximumTolerance, static_cast<unsigned long long>(fitted.smallestBytes));
            return kUsage;
        }
        run.job.tolerance = fitted.tolerance;
        Save(run, fitted.bytes);
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        PrintSummary(run, *fitted.set, fitted.bytes.size(), fitted.cpuSeconds, wall);
        return kSuccess;
    }

    quadtree::Control control;
    control.threads = run.threads;
    control.pauseStep = std::chrono::milliseconds(2);
    double cpu = 0.0;
    const int watched = Watch(run, control, cpu);
    if (watched != -1 && watched != kRefused) return watched;
    return Finish(run, control, cpu, start, watched);
}

bool IsQuadtreeCheckpoint(const std::string& path) {
    try {
        platform::DiskFile file(path, platform::DiskFile::Mode::Read);
        std::uint8_t head[4] = {};
        return file.Read(head, 4) == 4 && head[0] == 'T' && head[1] == 'M' && head[2] == 'P' && head[3] == 'Q';
    } catch (const platform::FileError&) {
        return false;
    }
}

int QuadtreeResumeCommand(const Args& args, const PictureLibrary& pictures) {
    const Options options(args, kValued, kSwitches);
    for (const char* fixed : {"method", "contrast", "brightness", "tolerance", "bytes", "bpp", "domain-step"})
        if (options.Has(fixed)) throw UsageError(std::string("--") + fixed + " is fixed by the checkpoint");
    if (options.positional().size() != 2) throw UsageError("needs JOB.tmp and OUT.tsq");
    Run run;
    ReadRunOptions(options, run);
    run.outPath = options.positional()[1];
    const std::string& jobPath = options.positional()[0];
    {
        platform::DiskFile file(jobPath, platform::DiskFile::Mode::Read);
        const QuadtreeReadResult read = ReadQuadtreeCheckpoint(run.job, file);
        if (read.outcome != QuadtreeReadResult::Outcome::Read) {
            std::fprintf(stderr, "tessaran-cli: %s is a damaged quadtree checkpoint: %s\n", jobPath.c_str(),
                         read.problem.c_str());
            return kRefused;
        }
    }
    run.origin.format = "checkpoint";
    CheckNames(run, {jobPath}, jobPath, pictures);
    quadtree::Control control;
    control.threads = run.threads;
    control.pauseStep = std::chrono::milliseconds(2);
    const auto start = std::chrono::steady_clock::now();
    double cpu = 0.0;
    const int watched = Watch(run, control, cpu);
    if (watched != -1 && watched != kRefused) return watched;
    return Finish(run, control, cpu, start, watched);
}

int DecodeQuadtreeFile(const quadtree::QuadtreeImage& set, int passes, double factor,
                       const std::vector<std::uint8_t>& background, const std::string& out, const Options& options,
                       const PictureLibrary& pictures) {
    const PictureFormat format = OutputFormat(out, options);
    RasterImage output;
    output.Allocate(OutputSide(set.width, factor), OutputSide(set.height, factor));
    FillStartPicture(output, background);
    quadtree::DecodeIterations(set, passes, output.pixels.data(), output.width, output.height, factor);
    WriteOutputPicture(output, out, format, pictures);
    return kSuccess;
}

void DescribeQuadtree(const std::string& path, const quadtree::QuadtreeImage& set, std::uint64_t bytes, bool json) {
    int sides[33] = {};
    for (const auto& leaf : set.leaves) ++sides[leaf.side <= 32 ? leaf.side : 0];
    if (json) {
        JsonObject o;
        o.Add("file", path).Add("kind", "quadtree");
        o.Add("width", static_cast<int>(set.width)).Add("height", static_cast<int>(set.height));
        o.Add("contrastBits", set.contrastBits).Add("brightnessBits", set.brightnessBits);
        o.Add("domainStep", static_cast<int>(set.domainStep));
        o.Add("blocks", static_cast<std::uint64_t>(set.leaves.size()));
        o.Add("blocks32", sides[32]).Add("blocks16", sides[16]).Add("blocks8", sides[8]).Add("blocks4", sides[4]);
        o.Add("encodingSeconds", static_cast<std::uint64_t>(set.encodingSeconds));
        o.Add("meanSquaredError", static_cast<int>(set.meanSquaredError));
        o.Add("psnr", workbench::Psnr(set.meanSquaredError), 2);
        o.Add("bytes", bytes).Add("fixedWidthBytes", QuadtreeFixedWidthBytes(set));
        std::printf("%s\n", o.str().c_str());
        return;
    }
    std::printf(
        "%s: quadtree file, %d x %d, %d contrast and %d brightness bits, %zu blocks (32: %d, 16: %d, 8: %d, "
        "4: %d), Time %u s, MSE %d, %llu bytes (%llu with fixed-width fields)\n",
        path.c_str(), set.width, set.height, set.contrastBits, set.brightnessBits, set.leaves.size(), sides[32],
        sides[16], sides[8], sides[4], set.encodingSeconds, set.meanSquaredError,
        static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(QuadtreeFixedWidthBytes(set)));
}

int DescribeQuadtreeCheckpoint(const std::string& path, bool json) {
    QuadtreeJob job;
    platform::DiskFile file(path, platform::DiskFile::Mode::Read);
    const QuadtreeReadResult read = ReadQuadtreeCheckpoint(job, file);
    if (read.outcome != QuadtreeReadResult::Outcome::Read) {
        std::fprintf(stderr, "tessaran-cli: %s is a damaged quadtree checkpoint: %s\n", path.c_str(),
                     read.problem.c_str());
        return kRefused;
    }
    const quadtree::TileGrid grid(job.width, job.height);
    if (json) {
        JsonObject o;
        o.Add("file", path).Add("kind", "quadtree checkpoint");
        o.Add("width", static_cast<int>(job.width)).Add("height", static_cast<int>(job.height));
        o.Add("contrastBits", job.contrastBits).Add("brightnessBits", job.brightnessBits);
        o.Add("tolerance", job.tolerance, 4).Add("domainStep", job.domainStep).Add("classes", job.classes);
        o.Add("resumeRow", static_cast<int>(job.resumeRow)).Add("tileRows", grid.rows);
        o.Add("elapsedSeconds", static_cast<std::uint64_t>(job.elapsedSeconds));
        std::printf("%s\n", o.str().c_str());
    } else {
        std::printf(
            "%s: quadtree checkpoint, %d x %d, %d contrast and %d brightness bits, tolerance %g, resume row "
            "%d of %d, %u s spent\n",
            path.c_str(), job.width, job.height, job.contrastBits, job.brightnessBits, job.tolerance, job.resumeRow,
            grid.rows, job.elapsedSeconds);
    }
    return kSuccess;
}

void ListQuadtreeBlocks(const quadtree::QuadtreeImage& set, bool json) {
    const double u = set.scaleStep(), t = set.offsetStep();
    for (std::size_t k = 0; k < set.leaves.size(); ++k) {
        const quadtree::Leaf& leaf = set.leaves[k];
        if (json) {
            JsonObject o;
            o.Add("block", static_cast<std::uint64_t>(k)).Add("tile", static_cast<std::uint64_t>(leaf.tile));
            o.Add("x", static_cast<int>(leaf.x))
                .Add("y", static_cast<int>(leaf.y))
                .Add("size", static_cast<int>(leaf.side));
            o.Add("domainX", static_cast<int>(leaf.domainX)).Add("domainY", static_cast<int>(leaf.domainY));
            o.Add("isometry", static_cast<int>(leaf.isometry));
            o.Add("scale", static_cast<int>(leaf.scale)).Add("scaleValue", leaf.scale * u, 4);
            o.Add("offset", static_cast<int>(leaf.offset)).Add("offsetValue", leaf.offset * t, 2);
            std::printf("%s\n", o.str().c_str());
        } else {
            std::printf("%6zu  %5d %5d  %2dx%-2d  domain %5d %5d  isometry %d  scale %3d = %7.4f  offset %3d = %6.1f\n",
                        k, leaf.x, leaf.y, leaf.side, leaf.side, leaf.domainX, leaf.domainY, leaf.isometry, leaf.scale,
                        leaf.scale * u, leaf.offset, leaf.offset * t);
        }
    }
}

}  // namespace cli
