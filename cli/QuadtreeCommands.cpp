// encode --method quadtree, resume of a quadtree job, and what decode and info
// do with a .tsq file.
//
// A target size (--bytes, --bpp) is met by bisection on the tolerance: the
// file shrinks as the tolerance grows, though not strictly, so every
// tolerance tried is kept in mind and the smallest one whose file fits wins;
// the file written is that one, never larger than asked.
//
// The files are handled as the fixed grid's encode handles them: OUT and the
// checkpoint are checked before the search, and a result whose OUT still
// fails at the end is kept under another name (or, with --checkpoint, in a
// last checkpoint that resume finishes at once).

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
#include "cli/ShellWords.h"
#include "cli/ShownNames.h"
#include "cli/StandardStreams.h"
#include "codec/EncoderThread.h"
#include "codec/quadtree/QuadtreeEncoder.h"
#include "files/QuadtreeCheckpoint.h"
#include "files/QuadtreeFile.h"
#include "job/DecodingSession.h"
#include "job/JobFiles.h"
#include "job/OpenFile.h"
#include "job/QuadtreeEncodingJob.h"
#include "job/QuadtreeTarget.h"
#include "platform/File.h"
#include "platform/SafeFile.h"
#include "platform/ThreadPriority.h"
#include "workbench/PictureError.h"

namespace cli {
namespace {

// Number of the signal that asked for a stop, 0 while there is none. Watch reads it in its loop;
// the type is one a handler may write while other code runs.
volatile std::sig_atomic_t interruptSignal = 0;
// Saving a checkpoint is far more than a handler may do, so it just leaves the number for Watch.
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
    "  --nice 0..19           niceness of the search threads (default 10)\n"
    "  --force                write OUT.tsq where it is named as a picture, a file\n"
    "                         that is not a quadtree file lies there or the file is\n"
    "                         read-only (so is the checkpoint's)\n"
    "  --checkpoint JOB.tmp   write the job (with its picture) there\n"
    "  --checkpoint-every S   period of checkpoints (default 600 with --checkpoint)\n"
    "  --json, --quiet        as for the other methods\n"
    "\n"
    "OUT.tsq and the checkpoint's name are checked before the encoding starts;\n"
    "should OUT.tsq still fail at the end, the result is saved under a new name\n"
    "(printed) beside it, in the working folder or in the checkpoint folder.\n"
    "Exit codes as for the other methods; a tolerance or size out of range, a\n"
    "size no tolerance reaches or a picture below 64 x 64 exit with 2 and write\n"
    "nothing.\n";

// Shared by encode and resume. Resume accepts the encoding settings here too, so that it can
// refuse them itself with the reason that the checkpoint fixes them.
const std::set<std::string> kValued = {"method",     "tolerance",        "bytes",       "bpp",
                                       "contrast",   "brightness",       "domain-step", "threads",
                                       "checkpoint", "checkpoint-every", "nice"};
const std::set<std::string> kSwitches = {"classes", "json", "quiet", "help", kForce};

// What one encode or resume carries from its options to its last message: the job with picture and
// tiles, the places to write to and the way to report. The command fills it, Watch adds the tiles
// and the time, and KeepResult may change outPath.
struct Run {
    QuadtreeJob job;
    std::string outPath;
    // Empty when no checkpoints are wanted. WriteCheckpoint and ResumeCommandLine use it without a
    // test, so their callers test it first.
    std::optional<std::string> checkpointPath;
    // In seconds. The same 600 stands in ReadRunOptions as the default and in ResumeCommandLine as
    // the value not worth repeating; the three have to agree.
    long checkpointEvery = 600;
    int threads = 0;
    bool json = false;
    bool quiet = false;
    platform::WriteRules rules;  // --force
    // Goes into the JSON summary as the source's format and whether it was converted.
    PictureOrigin origin;
};

// Decodes the set again and averages the squared differences from the picture: differences of 3
// and 1 over two pixels give (9 + 1) / 2 = 5. The picture must have the size of the set, since
// both are walked with one index.
double ExactMse(const quadtree::QuadtreeImage& set, const std::vector<std::uint8_t>& picture) {
    std::vector<std::uint8_t> decoded = quadtree::DecodeFromBlack(set);
    // The same finishing step DecodeQuadtreeFile applies, so the figure belongs to the picture a
    // user gets to see.
    quadtree::ShowDecodedInPlace(set, decoded.data(), set.width, set.height, 1.0);
    double sum = 0.0;
    for (std::size_t p = 0; p < picture.size(); ++p) {
        const double d = static_cast<double>(picture[p]) - decoded[p];
        sum += d * d;
    }
    // An empty picture gives 0 rather than a division by zero.
    return picture.empty() ? 0.0 : sum / static_cast<double>(picture.size());
}

// A failed write is reported and returned, not thrown, because a running search should go on
// without it. The worker must be paused or finished during the call, since it fills the tiles of
// the job written here.
bool WriteCheckpoint(Run& run, std::uint16_t resumeRow, std::uint32_t seconds) {
    try {
        WriteQuadtreeJobCheckpoint(run.job, *run.checkpointPath, resumeRow, seconds, platform::SystemWriteCalls(),
                                   run.rules);
        return true;
    } catch (const platform::FileError& e) {
        std::fprintf(stderr, "tessaran-cli: checkpoint not written: %s: %s\n", Shown(e.path()).c_str(),
                     e.reason().c_str());
        return false;
    }
}

// The command that finishes the job from its checkpoint, as it can be pasted.
std::string ResumeCommandLine(const Run& run) {
    // Checkpoints go on into the same file when it can be written.
    std::vector<std::string> flags;
    // The check serves as a question: when it throws, flags stays empty and the suggested command
    // resumes without further checkpoints.
    try {
        platform::CheckWritable(*run.checkpointPath, run.rules);
        flags = {"--checkpoint", *run.checkpointPath};
        // The default period is left out of the command; a period of 900 adds "--checkpoint-every
        // 900".
        if (run.checkpointEvery != 600)
            flags.insert(flags.end(), {"--checkpoint-every", std::to_string(run.checkpointEvery)});
    } catch (const platform::FileError&) {}
    // Outside the try, because OUT may need --force even where the checkpoint cannot be written.
    if (run.rules.replaceReadOnly) flags.push_back("--force");
    return ShellCommand({"tessaran-cli", "resume", *run.checkpointPath, run.outPath}, 2, flags);
}

// bytes is the length of the finished file. At 512 x 512, 32768 bytes are 262144 bits for as many
// pixels, so 1.000 bpp.
void PrintSummary(const Run& run, const quadtree::QuadtreeImage& set, std::uint64_t bytes, double cpu, double wall) {
    // Measured by a fresh decoding, as the set itself holds its error as a whole number. The PSNR
    // below follows from this finer figure.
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
        // Two figures on purpose: meanSquaredError is the whole number kept in the set, mse the
        // exact mean just measured.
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

// Runs the encoder on a worker at the lowered niceness (its search threads
// inherit it); out of memory ends the worker, not the process.
bool StartEncoder(EncoderThread& worker, quadtree::Control& control, const quadtree::Request& request,
                  quadtree::Tiles& tiles, std::atomic<bool>& outOfMemory) {
    // The request is copied into the worker, but control, tiles and outOfMemory are held by
    // reference, so they must live until the worker is joined. The value returned in the worker
    // tells whether the encoding ran to its end.
    return worker.Start([&control, request, &tiles, &outOfMemory] {
        try {
            return quadtree::EncodeFast(control, request, tiles) == 1;
        } catch (const std::bad_alloc&) {
            // Returning false alone would look like a requested stop, so the flag keeps the two
            // apart. Callers read it after Join.
            outOfMemory = true;
            return false;
        }
    });
}

void CatchInterrupts() {
    // Cleared before the handlers go in, so that a signal arriving right after is not wiped out.
    interruptSignal = 0;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    // A hang-up saves the job too, unless the user asked to ignore it (nohup).
    struct sigaction hangUp {};
    // With no new action given, sigaction just reports the present one, so a hang-up that is being
    // ignored stays ignored.
    if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) std::signal(SIGHUP, OnInterrupt);
}

// One encoding on a worker thread, watched from here: progress line,
// checkpoints, signals. Leaves the tiles in the job; returns an exit code,
// or -1 when the encoding finished.
int Watch(Run& run, quadtree::Control& control, double& cpuSeconds) {
    const quadtree::Request request = run.job.Request();
    // The search's memory is asked for before it starts.
    quadtree::CheckSearchMemory(request);
    // Declared before the worker, which writes to it, so it is still there when the worker is
    // destroyed.
    std::atomic<bool> outOfMemory{false};
    EncoderThread worker(control);
    // Comes before the start, so a Ctrl+C in the first moments is noted for the loop instead of
    // ending the process.
    CatchInterrupts();
    StartEncoder(worker, control, request, run.job.tiles, outOfMemory);
    // The progress line is rewritten in place with terminal control codes, which would only
    // clutter a log file.
    const bool line = !run.quiet && ::isatty(STDERR_FILENO);
    const auto start = std::chrono::steady_clock::now();
    // Counting from the start puts the first checkpoint one full period into the search.
    auto lastCheckpoint = start;
    auto lastLine = start;
    // Seconds spent by earlier runs of the job. A job resumed at 120 s that has now used
    // 45,900,000 microseconds stands at 120 + 45 = 165. The copy stays fixed while elapsedSeconds
    // is brought up to date at the end.
    const std::uint32_t base = run.job.elapsedSeconds;
    auto seconds = [&] { return base + static_cast<std::uint32_t>(control.userCpuMicroseconds.load() / 1000000); };
    bool checkpointFailed = false;
    while (worker.Alive()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const auto now = std::chrono::steady_clock::now();
        if (interruptSignal != 0) {
            bool saved = false;
            // The checkpoint is written before the stop is requested. Within the pause the worker
            // stands still, so the tiles and the row read from control belong together.
            if (run.checkpointPath)
                worker.WhilePaused([&] { saved = WriteCheckpoint(run, control.currentRow.load(), seconds()); });
            worker.RequestStop();
            const bool finished = worker.Join();
            if (line) std::fputs("\r\033[K", stderr);
            if (run.checkpointPath && !saved && !finished) {
                // A separate exit code lets a script tell this case from an interruption whose
                // state was saved.
                std::fprintf(stderr, "tessaran-cli: interrupted; the last checkpoint could not be written\n");
                return kJobLost;
            }
            if (run.checkpointPath)
                std::fprintf(stderr, "tessaran-cli: interrupted; the job goes on with: %s\n",
                             ResumeCommandLine(run).c_str());
            else
                std::fprintf(stderr, "tessaran-cli: interrupted\n");
            return kInterrupted;
        }
        if (run.checkpointPath && now - lastCheckpoint >= std::chrono::seconds(run.checkpointEvery)) {
            // Set whether or not the write succeeds, so after a failure the next try waits a whole
            // period rather than coming round again in 20 ms.
            lastCheckpoint = now;
            worker.WhilePaused([&] {
                // A failed checkpoint does not end the search, which may still deliver its result;
                // it is remembered for the exit code.
                if (!WriteCheckpoint(run, control.currentRow.load(), seconds())) checkpointFailed = true;
            });
        }
        // The loop turns about 50 times a second, but the line is redrawn at most twice.
        if (line && now - lastLine >= std::chrono::milliseconds(500)) {
            lastLine = now;
            // Returns to the start of the line and clears it first, so no remains of a longer text
            // stay behind. The time shown is that of this run, without earlier ones.
            std::fprintf(stderr, "\r\033[K%3d%%  cpu %u s", control.progress.load(), seconds() - base);
        }
    }
    // The worker is already done here; joining makes what it wrote, such as the tiles, available
    // to this thread.
    worker.Join();
    if (line) std::fputs("\r\033[K", stderr);
    if (outOfMemory) {
        std::fprintf(stderr, "tessaran-cli: out of memory\n");
        return kRefused;
    }
    // cpuSeconds is this run alone, with fractions, for the summary; elapsedSeconds is the job's
    // total in whole seconds, for the file.
    cpuSeconds = static_cast<double>(control.userCpuMicroseconds.load()) / 1e6;
    run.job.elapsedSeconds = seconds();
    // A failed checkpoint still leaves a finished encoding. That is why both commands go on to
    // Finish with kRefused as well as with -1.
    return checkpointFailed ? kRefused : -1;
}

// Lets a failed write through as an exception, so that SaveResult can look for another place.
void Save(const Run& run, const quadtree::QuadtreeImage& set) {
    if (IsStandardStream(run.outPath)) {
        WriteStandardOutput(QuadtreeFileBytes(set));
        return;
    }
    SaveQuadtreeSet(set, run.outPath, platform::SystemWriteCalls(), run.rules);
}

// OUT could not be written at the end: the result goes to a new file under
// another name (never over one), else into a last checkpoint of the finished
// job. Says where; false when it is not in a file it can be read from.
bool KeepResult(Run& run, const quadtree::QuadtreeImage& set) {
    const std::optional<std::string> kept =
        SaveUnderKeepingName(run.outPath, "tsq", [&](const std::string& name) { SaveQuadtreeSetAsNew(set, name); });
    if (kept) {
        std::fprintf(stderr, "tessaran-cli: the transform set is saved as %s instead\n", Shown(*kept).c_str());
        // The summary printed afterwards then names the file that really exists. If OUT was
        // standard output, the summary also moves back there, as the result did not go to it.
        run.outPath = *kept;
        return true;
    }
    if (run.checkpointPath) {
        // The row to resume at is one past the last: a picture 256 high has tile rows 0 to 7, so 8
        // is stored and no row is left to search.
        const auto rows = static_cast<std::uint16_t>(quadtree::TileGrid(run.job.width, run.job.height).rows);
        if (WriteCheckpoint(run, rows, run.job.elapsedSeconds)) {
            std::fprintf(stderr, "tessaran-cli: the job is kept in its checkpoint; it is finished with: %s\n",
                         ResumeCommandLine(run).c_str());
            // False although the job is kept, because there is no compressed file yet for a
            // summary to describe.
            return false;
        }
    }
    std::fprintf(stderr, "tessaran-cli: the transform set could not be saved anywhere\n");
    return false;
}

// Saves the finished job's set as OUT, or, when that fails, under another
// name; an exit code.
int SaveResult(Run& run, std::int32_t meanSquaredError, double cpu, double wall) {
    // Built once, so that the first attempt, the kept file and the summary all use the same set.
    const quadtree::QuadtreeImage set = QuadtreeJobResult(run.job, meanSquaredError);
    try {
        Save(run, set);
    } catch (const platform::FileError& e) {
        std::fprintf(stderr, "tessaran-cli: %s: %s\n", ShownOutput(e.path()).c_str(), e.reason().c_str());
        if (KeepResult(run, set)) PrintSummary(run, set, QuadtreeFileBytes(set).size(), cpu, wall);
        // A failure even when the result was kept under another name: a script that expects OUT
        // will not find it.
        return kRefused;
    }
    // The size comes from the bytes of the file built again in memory, so it is known for standard
    // output too.
    PrintSummary(run, set, QuadtreeFileBytes(set).size(), cpu, wall);
    return kSuccess;
}

// Refuses names under which the job would write over a file not its own
// (exit 2), and names it could not write at all (exit 1, with the message
// the write would give), before the search is spent.
void CheckNames(const Run& run, const std::vector<std::string>& inputs, const std::optional<std::string>& resumedFrom,
                const PictureLibrary& pictures) {
    // The names are checked in an order from cheap comparisons to trial access: first against each
    // other, then what lies at OUT, then whether it can be written, and last the same for the
    // checkpoint.
    JobFiles files;
    files.inputs = inputs;
    files.output = run.outPath;
    if (const std::string refusal = RefuseJobFiles(files); !refusal.empty()) throw FileNameRefusal(refusal);
    CheckCompressedOutput(run.outPath, run.rules.replaceReadOnly, pictures, CompressedKind::Quadtree);
    if (!IsStandardStream(run.outPath)) platform::CheckWritable(run.outPath, run.rules);
    if (!run.checkpointPath) return;
    const std::string& path = *run.checkpointPath;
    for (const auto& other : inputs)
        if (SameFile(path, other) && !(resumedFrom && SameFile(path, *resumedFrom)))
            throw FileNameRefusal(path + " is an input of the job");
    // Otherwise the finished set and the checkpoints would be written over one another.
    if (SameFile(path, run.outPath)) throw FileNameRefusal(path + " is the job's output");
    // Only a checkpoint of this very job (its picture) may be written over.
    if (!(resumedFrom && SameFile(path, *resumedFrom)) && QuadtreeCheckpointNotOwn(path, run.job))
        throw FileNameRefusal(path + " is there already and is not a checkpoint of this job");
    platform::CheckWritable(path, run.rules);
}

// The options encode and resume have in common. It does not touch run.job, so resume can call it
// before reading the checkpoint.
void ReadRunOptions(const Options& options, Run& run) {
    run.threads = static_cast<int>(options.Integer("threads", 0, 1024, 0));
    platform::SetLoweredNiceness(static_cast<int>(options.Integer("nice", 0, 19, 10)));
    run.json = options.Has("json");
    run.quiet = options.Has("quiet");
    run.rules.replaceReadOnly = Forced(options);
    if (auto path = options.Value("checkpoint")) {
        // Refused now, as the name would otherwise first be used when a checkpoint falls due.
        if (platform::FileNameOf(*path).empty())
            throw UsageError("--checkpoint needs a file name, not '" + Shown(*path) + "'");
        run.checkpointPath = *path;
    }
    // A period without a file would have no effect, so it is refused instead of being passed over.
    if (options.Has("checkpoint-every") && !run.checkpointPath)
        throw UsageError("--checkpoint-every needs --checkpoint");
    run.checkpointEvery = options.Integer("checkpoint-every", 1, 100000000, 600);
}

int Finish(Run& run, quadtree::Control& control, double cpu, std::chrono::steady_clock::time_point start, int watched) {
    // Unless the encoder says it finished, the tiles may be incomplete, and nothing is saved from
    // them.
    if (control.state.load() != Finished) {
        std::fprintf(stderr, "tessaran-cli: the encoding was stopped\n");
        return kInterrupted;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The result is saved before the failed checkpoints are mentioned: they change the exit code
    // but not the file.
    const int saved = SaveResult(run, control.meanSquaredError.load(), cpu, wall);
    if (saved != kSuccess) return saved;
    if (watched == kRefused) {
        std::fprintf(stderr, "tessaran-cli: some checkpoints could not be written\n");
        return kRefused;
    }
    return kSuccess;
}

}  // namespace

// Looks at the raw arguments, because the method decides which options are valid and so has to be
// known before parsing. Both "--method=quadtree" and the two separate words count; a last
// "--method" with nothing after it does not.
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
    // Has gives true or false, so the sum counts how many of the three were given.
    const int targets = options.Has("tolerance") + options.Has("bytes") + options.Has("bpp");
    if (targets > 1) throw UsageError("--tolerance, --bytes and --bpp exclude each other");
    Run run;
    QuadtreeChoice choice;
    choice.tolerance = options.Number("tolerance", quadtree::kMinimumTolerance, quadtree::kMaximumTolerance,
                                      quadtree::kDefaultTolerance);
    // The defaults of 0 here and for the bytes lie below what a user may give, 0.001 and 1, so a
    // value above 0 means that the target was asked for.
    const double bpp = options.Number("bpp", 0.001, 8.0, 0.0);
    const long bytesWanted = options.Integer("bytes", 1, 2147483647L, 0);
    choice.contrastBits = static_cast<int>(options.Integer("contrast", 5, 6, 5));
    choice.brightnessBits = static_cast<int>(options.Integer("brightness", 7, 8, 7));
    const int domainStep = static_cast<int>(options.Integer("domain-step", 1, quadtree::kMaximumDomainStep, 0));
    const bool classes = options.Has("classes");
    ReadRunOptions(options, run);
    run.outPath = options.positional()[1];
    // Checkpoints are written by Watch, which follows a single encoding; a target size takes a
    // series of them and does not pass through it.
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
    run.job = FreshQuadtreeJob(picture, choice);
    // The choice carries no domain step or classes, so they are set on the job afterwards, before
    // a request is made from it.
    run.job.domainStep = domainStep;
    run.job.classes = classes;
    // Comes after the job is made, because an existing checkpoint is compared with its picture,
    // and before the search is spent.
    CheckNames(run, {options.positional()[0]}, std::nullopt, pictures);

    const auto start = std::chrono::steady_clock::now();
    if (bpp > 0 || bytesWanted > 0) {
        const double pixels = static_cast<double>(run.job.width) * run.job.height;
        // At 512 x 512 and 0.5 bits per pixel this is 262144 * 0.5 / 8 = 16384 bytes. A fraction
        // is cut off, so the target does not exceed what was asked.
        const std::uint64_t target =
            bytesWanted > 0 ? static_cast<std::uint64_t>(bytesWanted) : static_cast<std::uint64_t>(bpp * pixels / 8.0);
        // Each attempt runs on the encoding thread the tool's jobs use, at its
        // niceness, with an allocation failure brought back here.
        const QuadtreeTargetResult fitted =
            FitQuadtreeToSize(run.job.Request(), target, run.threads,
                              [](quadtree::Control& control, const quadtree::Request& request, quadtree::Tiles& tiles) {
                                  std::atomic<bool> outOfMemory{false};
                                  EncoderThread worker(control);
                                  StartEncoder(worker, control, request, tiles, outOfMemory);
                                  worker.Join();
                                  if (outOfMemory) throw std::bad_alloc();
                                  return true;
                              });
        // Even the largest tolerance gave too large a file. The size asked for is at fault, hence
        // the usage code, and nothing is written.
        if (!fitted.set) {
            std::fprintf(stderr,
                         "tessaran-cli: no tolerance makes a file of at most %llu bytes of %s: the smallest, at "
                         "tolerance %g, has %llu bytes\n",
                         static_cast<unsigned long long>(target), options.positional()[0].c_str(),
                         quadtree::kMaximumTolerance, static_cast<unsigned long long>(fitted.smallestBytes));
            return kUsage;
        }
        // The winning attempt is moved into the job, so SaveResult builds the file and the summary
        // as if this tolerance had been given.
        run.job.tolerance = fitted.tolerance;
        run.job.tiles = fitted.tiles;
        run.job.elapsedSeconds = fitted.set->encodingSeconds;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // Finish is passed by: the attempts had controls of their own, and no checkpoints were
        // written that could have failed.
        return SaveResult(run, fitted.meanSquaredError, fitted.cpuSeconds, wall);
    }

    quadtree::Control control;
    control.threads = run.threads;
    control.pauseStep = std::chrono::milliseconds(2);
    double cpu = 0.0;
    const int watched = Watch(run, control, cpu);
    // An interruption, or a job whose last checkpoint failed, ends here; the other two codes may
    // have a result to save.
    if (watched != -1 && watched != kRefused) return watched;
    return Finish(run, control, cpu, start, watched);
}

// Tells the kind by its first four bytes and checks nothing further, so a damaged checkpoint still
// counts as one and is reported by resume. A file that cannot be read gives false.
bool IsQuadtreeCheckpoint(const std::string& path) {
    try {
        platform::DiskFile file(path, platform::DiskFile::Mode::Read);
        std::uint8_t head[4] = {};
        return file.Read(head, 4) == 4 && head[0] == 'T' && head[1] == 'M' && head[2] == 'P' && head[3] == 'Q';
    } catch (const platform::FileError&) {
        return false;
    }
}

// Differs from encode in where the job comes from; from CheckNames on, the same steps follow
// through Watch and Finish.
int QuadtreeResumeCommand(const Args& args, const PictureLibrary& pictures) {
    const Options options(args, kValued, kSwitches);
    // The tiles in the checkpoint were found with these settings. Changing one now would mix two
    // encodings in one file.
    for (const char* fixed : {"method", "contrast", "brightness", "tolerance", "bytes", "bpp", "domain-step"})
        if (options.Has(fixed)) throw UsageError(std::string("--") + fixed + " is fixed by the checkpoint");
    if (options.positional().size() != 2) throw UsageError("needs JOB.tmp and OUT.tsq");
    Run run;
    ReadRunOptions(options, run);
    run.outPath = options.positional()[1];
    const std::string& jobPath = options.positional()[0];
    {
        // The block closes the file before the names are checked and the search begins, since new
        // checkpoints may be written under the same name.
        platform::DiskFile file(jobPath, platform::DiskFile::Mode::Read);
        const QuadtreeReadResult read = ReadQuadtreeCheckpoint(run.job, file);
        if (read.outcome != QuadtreeReadResult::Outcome::Read) {
            std::fprintf(stderr, "tessaran-cli: %s is a damaged quadtree checkpoint: %s\n", Shown(jobPath).c_str(),
                         read.problem.c_str());
            return kRefused;
        }
    }
    // The picture comes out of the checkpoint here, so the summary gives that as its source.
    run.origin.format = "checkpoint";
    // The path is passed twice: as an input OUT must not replace, and as the checkpoint that may
    // be written over.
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
    // Settled first, so a name or format that is refused costs no decoding.
    const PictureFormat format = OutputFormat(out, options);
    RasterImage output;
    output.Allocate(OutputSide(set.width, factor), OutputSide(set.height, factor));
    // The passes start from this picture and work on it in place, so it must be filled before
    // them.
    FillStartPicture(output, background);
    quadtree::DecodeIterations(set, passes, output.pixels.data(), output.width, output.height, factor);
    // Without a pass the output is still the start picture, and the finishing step meant for
    // decoded blocks is left out.
    if (passes > 0) quadtree::ShowDecodedInPlace(set, output.pixels.data(), output.width, output.height, factor);
    WriteOutputPicture(output, out, format, pictures);
    return kSuccess;
}

void DescribeQuadtree(const std::string& path, const quadtree::QuadtreeImage& set, std::uint64_t bytes, bool json) {
    // Indexed by the side itself, so 33 entries are needed for 32 to be a valid index. A larger
    // side is counted at 0 instead of outside the array.
    int sides[33] = {};
    for (const auto& leaf : set.leaves) ++sides[leaf.side <= 32 ? leaf.side : 0];
    // The restoration filter: its edge strength and the classes its linear
    // filter changes.
    const quadtree::RestorationFilter& filter = set.filter;
    int classes = 0;
    // A class counts once, at its first coefficient that is not zero: 0, 3, -1 adds 1 and then
    // leaves the inner loop.
    for (const auto& coefficients : filter.coefficients)
        for (const std::int8_t c : coefficients)
            if (c != 0) {
                ++classes;
                break;
            }
    std::string filterText = "no restoration filter";
    if (filter.on())
        filterText = "restoration filter: edge strength " + std::to_string(filter.edgeStrength) + ", " +
                     (filter.linear ? "linear in " + std::to_string(classes) + " of " +
                                          std::to_string(quadtree::kFilterClasses) + " classes"
                                    : std::string("no linear filter"));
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
        // Derived from the whole-number error in the file, as the original picture is not at hand
        // here. It can therefore differ a little from the summary of the encoding.
        o.Add("psnr", workbench::Psnr(set.meanSquaredError), 2);
        o.Add("bytes", bytes).Add("fixedWidthBytes", QuadtreeFixedWidthBytes(set));
        o.Add("filterEdgeStrength", static_cast<int>(filter.edgeStrength)).Add("filterClasses", classes);
        std::printf("%s\n", o.str().c_str());
        return;
    }
    std::printf(
        "%s: quadtree file, %d x %d, %d contrast and %d brightness bits, %zu blocks (32: %d, 16: %d, 8: %d, "
        "4: %d), %s, Time %u s, MSE %d, %llu bytes (%llu with fixed-width fields)\n",
        path.c_str(), set.width, set.height, set.contrastBits, set.brightnessBits, set.leaves.size(), sides[32],
        sides[16], sides[8], sides[4], filterText.c_str(), set.encodingSeconds, set.meanSquaredError,
        static_cast<unsigned long long>(bytes), static_cast<unsigned long long>(QuadtreeFixedWidthBytes(set)));
}

void DescribeQuadtreeCheckpoint(const std::string& path, const QuadtreeJob& job, bool json) {
    // The grid is built for its number of rows, which gives the resume row its meaning: 3 of 8 has
    // five rows left to search, 8 of 8 none.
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
        return;
    }
    std::printf(
        "%s: quadtree checkpoint, %d x %d, %d contrast and %d brightness bits, tolerance %g, resume row "
        "%d of %d, %u s spent\n",
        ShownInput(path).c_str(), job.width, job.height, job.contrastBits, job.brightnessBits, job.tolerance,
        job.resumeRow, grid.rows, job.elapsedSeconds);
}

void ListQuadtreeBlocks(const quadtree::QuadtreeImage& set, bool json) {
    // Leaves hold whole-number indices, and the steps turn them into values: with a scale step of
    // 0.0625, index 12 would be shown as 0.7500.
    const double u = set.scaleStep(), t = set.offsetStep();
    for (std::size_t k = 0; k < set.leaves.size(); ++k) {
        const quadtree::Leaf& leaf = set.leaves[k];
        // Each block is a JSON object on a line of its own, not an element of one array, so a
        // reader can take them one by one.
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
            o.Add("offsetIsMean", set.meanMaps);
            std::printf("%s\n", o.str().c_str());
        } else {
            // "mean" is padded to the length of "offset", so the columns stay aligned whichever of
            // the two the set uses.
            std::printf("%6zu  %5d %5d  %2dx%-2d  domain %5d %5d  isometry %d  scale %3d = %7.4f  %s %3d = %6.1f\n", k,
                        leaf.x, leaf.y, leaf.side, leaf.side, leaf.domainX, leaf.domainY, leaf.isometry, leaf.scale,
                        leaf.scale * u, set.meanMaps ? "mean  " : "offset", leaf.offset, leaf.offset * t);
        }
    }
}

}  // namespace cli
