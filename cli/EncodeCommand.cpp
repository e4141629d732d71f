// encode and resume: one encoding on a worker thread, watched from here.
//
// The main thread looks every 50 ms, and at once when the encoding ends: it
// draws the progress line, writes a checkpoint pair every --checkpoint-every
// seconds through the pause handshake, and on SIGINT, SIGTERM or SIGHUP
// writes a last pair (with --checkpoint) and stops the encoder, so an
// interrupted job loses nothing.
// Everything about the files it will write is checked before the search
// starts, and a result that still cannot be saved at the end is kept under
// another name.

#include <sys/stat.h>
#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "cli/Commands.h"
#include "cli/InputFiles.h"
#include "cli/Json.h"
#include "cli/Options.h"
#include "cli/OutputNames.h"
#include "cli/QuadtreeCommands.h"
#include "cli/Report.h"
#include "cli/ShellWords.h"
#include "cli/ShownNames.h"
#include "cli/StandardStreams.h"
#include "cli/Terminal.h"
#include "codec/EncoderThread.h"
#include "codec/Methods.h"
#include "files/Checkpoint.h"
#include "files/CheckpointPair.h"
#include "files/CompressedFile.h"
#include "files/Document.h"
#include "job/EncodingJob.h"
#include "job/JobFiles.h"
#include "job/OpenFile.h"
#include "job/Quality.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/SafeFile.h"
#include "platform/ThreadPriority.h"

namespace cli {
namespace {

volatile std::sig_atomic_t interruptSignal = 0;

void OnInterrupt(int signal) { interruptSignal = signal; }

const char* const kEncodeHelpHead =
    "usage: tessaran-cli encode PICTURE OUT.tsi [options]\n"
    "\n"
    "Compresses a picture (at least 256 x 256) into a transform set file;\n"
    "PICTURE '-' reads standard input, OUT.tsi '-' writes standard output (the\n"
    "summary then goes to standard error). An\n"
    "8-bit grey BMP or TIFF is taken as it is; PNG, JPEG, PGM/PPM/PBM, GIF,\n"
    "WebP, colour BMP and other TIFF files are made 8-bit grey first: Rec. 601\n"
    "luma, 16-bit samples rounded to the nearest 8-bit level, transparent parts\n"
    "laid over white. The summary says when a picture was converted.\n"
    "\n";
// Here the --method line, made from the encoders' table (EncodeHelp).
const char* const kEncodeHelpTail =
    "  --contrast 5|6               bits of a scale index (default 5)\n"
    "  --brightness 7|8             bits of an offset index (default 7)\n"
    "  --range 10..100              M.C.: percentage of domain positions drawn (default 10)\n"
    "  --seed N                     M.C.: seed of the generator (default: the clock)\n"
    "  --threads N                  search threads (default: one per usable CPU)\n"
    "  --nice 0..19                 niceness of the search threads (default 10, so\n"
    "                               the machine stays responsive; 0 leaves them as\n"
    "                               the tool was started)\n"
    "  --force                      write OUT.tsi even where it is named as a\n"
    "                               picture (.png, .bmp, ...), a file that is not\n"
    "                               a compressed file lies there or the file is\n"
    "                               read-only (so are the checkpoint's); refused\n"
    "                               otherwise\n"
    "  --checkpoint JOB.tmp         write the job state there (and the picture beside it)\n"
    "  --checkpoint-every SECONDS   period of checkpoints (default 600 with --checkpoint)\n"
    "  --json                       print the summary as one JSON object\n"
    "  --quiet                      no progress line\n"
    "\n"
    "Ctrl+C, SIGTERM and a hang-up stop the encoding; with --checkpoint the job\n"
    "is saved first and the command printed ('tessaran-cli resume') continues it.\n"
    "OUT.tsi and the checkpoint's names are checked before the encoding starts;\n"
    "should OUT.tsi still fail at the end, the result is saved under a new name\n"
    "(printed) beside it, in the working folder or in the checkpoint folder. A checkpoint pauses the encoder for\n"
    "milliseconds; periods below 10 s work but mostly flush files to the disk.\n"
    "The checkpoint's two files (JOB.tmp and, its name cut at the first '.',\n"
    "JOB.bmp) must not be the picture, OUT.tsi or anyone else's files: a name\n"
    "taken by a file that is not this job's own pair is refused (exit 2).\n"
    "\n"
    "Exit codes: 0 done; 1 a file refused or unwritable (also when OUT.tsi was\n"
    "written but a checkpoint failed, or saved under another name); 2 usage, or\n"
    "names that would overwrite a file that is not the job's own; 3 interrupted\n"
    "and the last checkpoint could not be written, so the job is lost or goes on\n"
    "only from an earlier checkpoint (the message says which); 130 interrupted,\n"
    "the job saved (with --checkpoint) or dropped (without).\n";

std::string EncodeHelp() {
    std::string names;
    for (const MethodInfo& method : Methods()) names += (names.empty() ? "" : "|") + std::string(method.cliName);
    std::string line = "  --method " + names;
    line.resize(std::max<std::size_t>(line.size() + 1, 31), ' ');
    line += "encoder (default " + std::string(Methods().front().cliName) + ")\n";
    for (const MethodInfo& method : Methods())
        if (method.adaptive)
            line += std::string(31, ' ') + method.cliName + ": the adaptive partition into OUT.tsq, with\n" +
                    std::string(31, ' ') + "options of its own ('encode --method " + method.cliName + " --help')\n";
    return kEncodeHelpHead + line + kEncodeHelpTail;
}

const char* const kResumeHelp =
    "usage: tessaran-cli resume JOB.tmp OUT.tsi [options]\n"
    "\n"
    "Continues an encoding from its checkpoint (JOB.tmp with its picture beside\n"
    "it, JOB's name cut before its first '.' plus .bmp) with the stored method,\n"
    "bit widths, row, maps and best errors. OUT.tsi '-' writes standard output.\n"
    "A checkpoint of a job whose search has ended (the window keeps one until\n"
    "its result is saved) runs no search: its transform set, error figure and\n"
    "seconds are written to OUT.tsi as they are.\n"
    "\n"
    "  --range 10..100              M.C.: percentage of domain positions (default 10)\n"
    "  --seed N                     M.C.: seed of the generator (default: the clock)\n"
    "  --threads N                  search threads (default: one per usable CPU)\n"
    "  --nice 0..19                 niceness of the search threads (default 10)\n"
    "  --force                      write OUT.tsi over a picture, another file or a\n"
    "                               read-only file (the checkpoint's too)\n"
    "  --checkpoint JOB.tmp         keep writing checkpoints there\n"
    "  --checkpoint-every SECONDS   period of checkpoints (default 600 with --checkpoint)\n"
    "  --json                       print the summary as one JSON object\n"
    "  --quiet                      no progress line\n"
    "\n"
    "--checkpoint may name JOB.tmp itself. Exit codes as for encode.\n";

const std::set<std::string> kValued = {"method",  "contrast",   "brightness",       "range", "seed",
                                       "threads", "checkpoint", "checkpoint-every", "nice"};
const std::set<std::string> kSwitches = {"json", "quiet", "help", kForce};

struct Job {
    Document* document = nullptr;
    Method method = Method::Classical;
    int range = 10;
    std::optional<std::uint32_t> seed;
    unsigned threads = 0;
    std::optional<std::string> checkpointPath;
    long checkpointEvery = 600;
    bool json = false;
    bool quiet = false;
    std::string outPath;
    std::uint32_t elapsedBase = 0;          // seconds spent before this run (resume)
    std::vector<std::uint8_t> pictureFile;  // the checkpoint's picture, made once
    platform::WriteRules rules;             // --force
    PairClaim claim;                        // the resumed pair, while the job may replace it
    bool pairOnDisk = false;                // a pair of this job was written or resumed from
};

// The command that continues the job from its checkpoint, as it can be pasted.
std::string ResumeCommandLine(const Job& job) {
    std::vector<std::string> flags;
    // Checkpoints go on into the same pair when it can be written (a
    // read-only one would make the command refused).
    try {
        platform::CheckWritable(*job.checkpointPath, job.rules);
        flags = {"--checkpoint", *job.checkpointPath};
    } catch (const platform::FileError&) {}
    if (job.method == Method::MC && job.range != 10) flags.insert(flags.end(), {"--range", std::to_string(job.range)});
    if (job.checkpointEvery != 600 && !flags.empty())
        flags.insert(flags.end(), {"--checkpoint-every", std::to_string(job.checkpointEvery)});
    if (job.rules.replaceReadOnly) flags.push_back("--force");
    return ShellCommand({"tessaran-cli", "resume", *job.checkpointPath, job.outPath}, 2, flags);
}

// How far the pair now on disk under the checkpoint's names has come, when it
// is this job's and complete: the one a resume would go on from.
std::optional<int> PercentOnDisk(const Job& job) {
    if (!job.pairOnDisk) return std::nullopt;
    const CheckpointPair pair = CheckpointPairOf(*job.checkpointPath);
    if (PairNotOwn(pair.statePath, pair.picturePath, job.document->resumeState, job.pictureFile, job.claim))
        return std::nullopt;
    OpenResult opened;
    try {
        opened = OpenFile(pair.statePath);
    } catch (const platform::FileError&) {
        return std::nullopt;
    }
    if (opened.kind != OpenKind::Checkpoint) return std::nullopt;
    const ResumeState& state = opened.document->resumeState;
    const int rows = (state.height + 7) / 8;
    if (state.width != job.document->rasterImage.width || state.height != job.document->rasterImage.height || rows == 0)
        return std::nullopt;
    return std::min(100, state.resumeRow * 100 / rows);
}

// Writes the checkpoint pair: job state, and the source picture beside it.
bool WriteCheckpointPair(Job& job, EncoderControl& control) {
    try {
        WriteJobCheckpoint(*job.document, CheckpointPairOf(*job.checkpointPath), control.currentRow.load(),
                           static_cast<std::uint32_t>(JobSeconds(control, job.elapsedBase)), job.pictureFile,
                           platform::SystemWriteCalls(), job.claim, job.rules);
        job.pairOnDisk = true;
        return true;
    } catch (const platform::FileError& e) {
        std::fprintf(stderr, "tessaran-cli: checkpoint not written: %s: %s\n", Shown(e.path()).c_str(),
                     e.reason().c_str());
        return false;
    }
}

// The progress line on a terminal: percent, CPU seconds and the time left,
// redrawn twice a second in place.
class ProgressLine {
public:
    ProgressLine(ProgressStyle style, std::chrono::steady_clock::time_point start)
        : style_(style), start_(start), last_(start - std::chrono::seconds(1)) {}

    void Update(std::chrono::steady_clock::time_point now, const EncoderControl& control, double cpuSeconds) {
        if (style_ == ProgressStyle::None || now - last_ < std::chrono::milliseconds(500)) return;
        last_ = now;
        const int percent = control.progress.load();
        const double wall = std::chrono::duration<double>(now - start_).count();
        std::string left = "--:--";
        if (percent > 0 && percent < 100) left = FormatDuration(wall * (100 - percent) / percent);
        char text[96];
        std::snprintf(text, sizeof text, "%3d%%  cpu %.0f s  left %s", percent, cpuSeconds, left.c_str());
        std::fputs(RedrawnLine(style_, text, width_).c_str(), stderr);
        width_ = std::max(width_, std::strlen(text));
        drawn_ = true;
    }
    void Clear() {
        if (drawn_) std::fputs(ErasedLine(style_, width_).c_str(), stderr);
    }

private:
    ProgressStyle style_;
    bool drawn_ = false;
    std::size_t width_ = 0;
    std::chrono::steady_clock::time_point start_, last_;
};

// Ctrl+C, SIGTERM or SIGHUP: a last checkpoint (with --checkpoint), then the
// stop; nothing when the encoding ended on its own before either reached it,
// since the job is then finished and its result is saved as any other.
std::optional<int> Interrupt(Job& job, EncoderThread& worker, EncoderControl& control) {
    bool saved = false;
    const bool paused = job.checkpointPath && worker.WhilePaused([&] { saved = WriteCheckpointPair(job, control); });
    if (!paused && control.state.load() == Finished) return std::nullopt;
    worker.RequestStop();
    worker.Join();
    if (job.checkpointPath && !saved) {
        // The work since the pair on disk is lost: point at that pair only
        // when it is this job's and complete.
        if (const std::optional<int> percent = PercentOnDisk(job)) {
            std::fprintf(stderr,
                         "tessaran-cli: interrupted; the last checkpoint could not be written; the one before it "
                         "(%d%% done) goes on with: %s\n",
                         *percent, ResumeCommandLine(job).c_str());
            return kJobLost;
        }
        std::fprintf(stderr,
                     "tessaran-cli: interrupted; the last checkpoint could not be written, so the job cannot go on "
                     "from %s\n",
                     Shown(*job.checkpointPath).c_str());
        return kJobLost;
    }
    if (job.checkpointPath)
        std::fprintf(stderr, "tessaran-cli: interrupted; the job goes on with: %s\n", ResumeCommandLine(job).c_str());
    else
        std::fprintf(stderr, "tessaran-cli: interrupted\n");
    return kInterrupted;
}

void PrintSummary(const Job& job, std::int32_t meanSquaredError, double cpuSeconds, double wallSeconds) {
    const Document& doc = *job.document;
    const CompressedImage& set = doc.compressedImage;
    EncodingSummary summary;
    summary.method = job.method;
    summary.width = set.width;
    summary.height = set.height;
    summary.blocks = set.blockCount();
    summary.meanSquaredError = meanSquaredError;
    const std::vector<std::uint8_t> decoded = quality::MeasuredDecoding(set);
    const quality::Figures figures =
        quality::Measure(doc.rasterImage.pixels.data(), decoded.data(), set.width, set.height);
    summary.mse = figures.mse;
    summary.psnr = figures.psnr;
    summary.ssim = figures.ssim;
    summary.bytes = CompressedFileBytes(set);
    summary.cpuSeconds = cpuSeconds;
    summary.wallSeconds = wallSeconds;
    summary.contrastBits = set.contrastBits;
    summary.brightnessBits = set.brightnessBits;
    summary.output = job.outPath;
    summary.origin = doc.origin;
    PrintEncodingSummary(summary, job.json);
}

// OUT could not be written at the end: the result goes to a new file under
// another name (never over one), else into a last checkpoint. Says where;
// false when it is lost.
bool KeepResult(Job& job, EncoderControl& control) {
    Document& doc = *job.document;
    const std::optional<std::string> kept = SaveUnderKeepingName(job.outPath, "tsi", [&](const std::string& name) {
        SaveJobResultAsNew(doc, name, control.meanSquaredError.load());
    });
    if (kept) {
        std::fprintf(stderr, "tessaran-cli: the transform set is saved as %s instead\n", Shown(*kept).c_str());
        job.outPath = *kept;
        return true;
    }
    // Kept as finished, so its resume writes the result without a search.
    doc.resumeState.finishedError = control.meanSquaredError.load();
    if (job.checkpointPath && WriteCheckpointPair(job, control)) {
        std::fprintf(stderr, "tessaran-cli: the job is kept in its checkpoint; it is finished with: %s\n",
                     ResumeCommandLine(job).c_str());
        return false;
    }
    std::fprintf(stderr, "tessaran-cli: the transform set could not be saved anywhere\n");
    return false;
}

int RunJob(Job& job) {
    Document& doc = *job.document;
    EncoderControl control;
    control.threads = job.threads;
    // Nothing here waits on a screen: a paused encoder looks again every few
    // milliseconds, so a checkpoint costs the time of its writing, not the
    // window's one-second step.
    control.pauseStep = std::chrono::milliseconds(2);
    EncodingTask task = JobTask(doc, job.range);
    task.method = job.method;
    task.seed = job.seed;

    interruptSignal = 0;
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    // A hang-up (the terminal closed, the ssh session dropped) saves the job
    // too, unless the user asked to ignore it (nohup).
    struct sigaction hangUp {};
    if (::sigaction(SIGHUP, nullptr, &hangUp) == 0 && hangUp.sa_handler != SIG_IGN) std::signal(SIGHUP, OnInterrupt);

    bool checkpointFailed = false;
    const auto wallStart = std::chrono::steady_clock::now();
    auto lastCheckpoint = wallStart;
    ProgressLine line(ProgressStyleForStandardError(job.quiet), wallStart);
    auto cpu = [&] { return static_cast<double>(control.userCpuMicroseconds.load()) / 1e6; };

    // The worker's end wakes the loop at once: a short job's time is not
    // rounded up to the next look.
    std::mutex endMutex;
    std::condition_variable endSeen;
    bool ended = false;
    EncoderThread worker(control);
    worker.Start(task, [&](bool) {
        std::lock_guard lock(endMutex);
        ended = true;
        endSeen.notify_all();
    });
    while (worker.Alive()) {
        {
            std::unique_lock lock(endMutex);
            endSeen.wait_for(lock, std::chrono::milliseconds(50), [&] { return ended; });
        }
        const auto now = std::chrono::steady_clock::now();
        if (interruptSignal != 0) {
            line.Clear();
            if (const std::optional<int> code = Interrupt(job, worker, control)) return *code;
            // It had ended on its own between two looks: finished, and saved below.
            break;
        }
        if (job.checkpointPath && now - lastCheckpoint >= std::chrono::seconds(job.checkpointEvery)) {
            lastCheckpoint = now;
            worker.WhilePaused([&] {
                if (!WriteCheckpointPair(job, control)) checkpointFailed = true;
            });
        }
        line.Update(now, control, cpu());
    }
    const bool finished = worker.Join();
    line.Clear();
    if (!finished) {
        std::fprintf(stderr, "tessaran-cli: the encoding was stopped\n");
        return kInterrupted;
    }
    const double wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    const double cpuSeconds = cpu();

    RecordJobSeconds(doc, JobSeconds(control, job.elapsedBase));
    try {
        SaveCompressedOutput(doc, job.outPath, control.meanSquaredError.load(), job.rules.replaceReadOnly);
    } catch (const platform::FileError& e) {
        std::fprintf(stderr, "tessaran-cli: %s: %s\n", ShownOutput(e.path()).c_str(), e.reason().c_str());
        if (KeepResult(job, control)) PrintSummary(job, control.meanSquaredError.load(), cpuSeconds, wallSeconds);
        return kRefused;
    }
    PrintSummary(job, control.meanSquaredError.load(), cpuSeconds, wallSeconds);
    // The encoding went on and its file is saved, but the job was not safe
    // all along: say so, and let scripts see it.
    if (checkpointFailed) {
        std::fprintf(stderr, "tessaran-cli: some checkpoints could not be written\n");
        return kRefused;
    }
    return kSuccess;
}

// A job whose search has ended: what the checkpoint holds is the result, so
// it is written as it is; a new search would spend the job's minutes again
// for the same maps.
int WriteFinishedJob(Job& job, const std::string& jobPath) {
    Document& doc = *job.document;
    const ResumeState& state = doc.resumeState;
    const std::int32_t meanSquaredError = *state.finishedError;
    std::fprintf(stderr,
                 "tessaran-cli: %s holds a finished job (error figure %d, %u s); its transform set is written "
                 "as it is, without a new search\n",
                 Shown(jobPath).c_str(), static_cast<int>(meanSquaredError), state.elapsedSeconds);
    RecordJobSeconds(doc, state.elapsedSeconds);
    try {
        SaveCompressedOutput(doc, job.outPath, meanSquaredError, job.rules.replaceReadOnly);
    } catch (const platform::FileError& e) {
        // The checkpoint is untouched: the result is still there.
        std::fprintf(stderr, "tessaran-cli: %s: %s\n", ShownOutput(e.path()).c_str(), e.reason().c_str());
        return kRefused;
    }
    PrintSummary(job, meanSquaredError, 0.0, 0.0);
    return kSuccess;
}

bool IsCheckpoint(const std::string& path) {
    platform::DiskFile file(path, platform::DiskFile::Mode::Read);
    ResumeState probe;
    return ReadCheckpoint(probe, file);
}

void ReadCommonOptions(const Options& options, Job& job) {
    job.range = static_cast<int>(options.Integer("range", 10, 100, 10));
    if (options.Has("seed")) job.seed = static_cast<std::uint32_t>(options.Integer("seed", 0, 4294967295, 0));
    job.threads = static_cast<unsigned>(options.Integer("threads", 0, 1024, 0));
    platform::SetLoweredNiceness(static_cast<int>(options.Integer("nice", 0, 19, 10)));
    job.json = options.Has("json");
    job.quiet = options.Has("quiet");
    if (auto path = options.Value("checkpoint")) {
        if (platform::FileNameOf(*path).empty())
            throw UsageError("--checkpoint needs a file name, not '" + Shown(*path) + "'");
        job.checkpointPath = *path;
    }
    job.rules.replaceReadOnly = Forced(options);
    if (options.Has("checkpoint-every") && !job.checkpointPath)
        throw UsageError("--checkpoint-every needs --checkpoint");
    job.checkpointEvery = static_cast<long>(options.Integer("checkpoint-every", 1, 100000000, 600));
    if (job.checkpointEvery < 10)
        std::fprintf(stderr,
                     "tessaran-cli: note: a checkpoint every %ld s writes and flushes the job file to the disk that "
                     "often; periods below 10 s suit tests more than work\n",
                     job.checkpointEvery);
}

// Refuses (exit 2) names under which the job would write over a file that
// is not its own.
void CheckJobFiles(const JobFiles& files) {
    if (const std::string refusal = RefuseJobFiles(files); !refusal.empty()) throw FileNameRefusal(refusal);
}

// Refuses (exit 1, with the message the write would give) names the job
// could not write at all, before hours of search are spent.
void CheckWritableFiles(const JobFiles& files, Job& job) {
    if (!IsStandardStream(files.output)) platform::CheckWritable(files.output, job.rules);
    if (!files.checkpoint) return;
    job.claim = ClaimedPair(files);
    const CheckpointPair pair = CheckpointPairOf(*files.checkpoint);
    platform::CheckWritable(pair.statePath, job.rules);
    // A picture with the very bytes is not written again.
    if (!HoldsBytes(pair.picturePath, job.pictureFile)) platform::CheckWritable(pair.picturePath, job.rules);
}

// After a hang-up nobody may read standard error any more: writing to it
// must fail, not end the process before its last checkpoint.
void KeepGoingWithoutReader() { std::signal(SIGPIPE, SIG_IGN); }

}  // namespace

int EncodeCommand(const Args& args, const PictureLibrary& pictures) {
    KeepGoingWithoutReader();
    if (WantsQuadtree(args)) return QuadtreeEncodeCommand(args, pictures);
    const Options options(args, kValued, kSwitches);
    if (options.Has("help")) {
        std::fputs(EncodeHelp().c_str(), stdout);
        return kSuccess;
    }
    if (options.positional().size() != 2) throw UsageError("needs PICTURE and OUT.tsi");
    Job job;
    std::vector<std::string> names;
    for (const MethodInfo& method : Methods()) names.push_back(method.cliName);
    job.method = FindMethod(options.Choice("method", names, Methods().front().cliName))->code;
    const int contrastBits = static_cast<int>(options.Integer("contrast", 5, 6, 5));
    const int brightnessBits = static_cast<int>(options.Integer("brightness", 7, 8, 7));
    ReadCommonOptions(options, job);
    job.outPath = options.positional()[1];

    OpenResult opened = OpenInput(options.positional()[0], &pictures);
    if (opened.kind != OpenKind::Picture) return RefuseKind(opened, options.positional()[0], "a picture");
    job.document = opened.document.get();
    Document& doc = *opened.document;

    if (job.checkpointPath) job.pictureFile = PictureFileBytes(doc.rasterImage);
    const JobFiles files{{options.positional()[0]}, job.outPath,           job.checkpointPath,    std::nullopt,
                         &job.pictureFile,          doc.rasterImage.width, doc.rasterImage.height};
    CheckJobFiles(files);
    CheckCompressedOutput(job.outPath, Forced(options), pictures);
    CheckWritableFiles(files, job);
    StartFreshJob(doc, JobChoice{job.method, contrastBits, brightnessBits});
    return RunJob(job);
}

int ResumeCommand(const Args& args, const PictureLibrary& pictures) {
    KeepGoingWithoutReader();
    if (!args.empty() && args[0].rfind("--", 0) != 0 && IsQuadtreeCheckpoint(args[0]))
        return QuadtreeResumeCommand(args, pictures);
    const Options options(args, kValued, kSwitches);
    if (options.Has("help")) {
        std::fputs(kResumeHelp, stdout);
        return kSuccess;
    }
    for (const char* fixed : {"method", "contrast", "brightness"})
        if (options.Has(fixed)) throw UsageError(std::string("--") + fixed + " is fixed by the checkpoint");
    if (options.positional().size() != 2) throw UsageError("needs JOB.tmp and OUT.tsi");
    Job job;
    ReadCommonOptions(options, job);
    job.outPath = options.positional()[1];
    const std::string& jobPath = options.positional()[0];
    if (IsStandardStream(jobPath))
        throw UsageError("JOB.tmp cannot be '-': the checkpoint's picture lies beside its file");

    OpenResult opened = OpenInput(jobPath, nullptr);
    if (opened.kind == OpenKind::None && IsCheckpoint(jobPath)) {
        // The application drops such a job without a word; here the user
        // asked for it by name and learns why nothing happens.
        std::fprintf(stderr,
                     "tessaran-cli: the picture of %s, %s, is missing, unreadable, of another size or not the "
                     "picture the job was written with\n",
                     Shown(jobPath).c_str(), Shown(CheckpointPicturePath(jobPath)).c_str());
        return kRefused;
    }
    if (opened.kind != OpenKind::Checkpoint)
        return RefuseKind(opened, jobPath, "a checkpoint with its picture beside it");
    job.document = opened.document.get();
    Document& doc = *opened.document;
    job.pictureFile = PictureFileBytes(doc.rasterImage);
    const JobFiles files{{jobPath, CheckpointPicturePath(jobPath)},
                         job.outPath,
                         job.checkpointPath,
                         jobPath,
                         &job.pictureFile,
                         doc.rasterImage.width,
                         doc.rasterImage.height};
    CheckJobFiles(files);
    CheckCompressedOutput(job.outPath, Forced(options), pictures);
    CheckWritableFiles(files, job);
    // The pair it was resumed from goes on, should the next checkpoint fail.
    job.pairOnDisk = job.checkpointPath && SameFile(*job.checkpointPath, jobPath);
    ContinueJob(doc);
    const ResumeState& state = doc.resumeState;
    // A method code of no encoder resumes as the classical search.
    job.method = MethodToRun(state.method).code;
    if (state.finishedError) return WriteFinishedJob(job, jobPath);
    job.elapsedBase = state.elapsedSeconds;
    return RunJob(job);
}

}  // namespace cli
