// encode --part K/N: one share of the range block rows of a picture, over the
// whole domain pool, written as a part file for 'tessaran-cli merge'.

#include <sys/stat.h>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "cli/Commands.h"
#include "cli/InputFiles.h"
#include "cli/Options.h"
#include "cli/Report.h"
#include "cli/ShownNames.h"
#include "cli/StandardStreams.h"
#include "codec/BlockGrid.h"
#include "codec/EncoderThread.h"
#include "codec/Methods.h"
#include "codec/quadtree/QuadtreeEncoder.h"
#include "files/Document.h"
#include "files/EncodingPart.h"
#include "files/QuadtreePart.h"
#include "job/EncodingJob.h"
#include "job/OpenFile.h"
#include "platform/File.h"
#include "platform/SafeFile.h"
#include "platform/ThreadPriority.h"

namespace cli {
namespace {

// Number of the signal that asked the part to stop, 0 while there is none. The handler may
// interrupt a waiting loop at any instruction, so the type is one that can be written whole and is
// read afresh in each round.
volatile std::sig_atomic_t partSignal = 0;

// Stores the number and does nothing more, since little else is allowed inside a signal handler.
// The waiting loops below look at it every 50 ms and turn it into a stop request for the encoder.
void OnPartSignal(int signal) { partSignal = signal; }

const char* const kPartHelp =
    "usage: tessaran-cli encode PICTURE OUT.tsp --part K/N [options]\n"
    "\n"
    "Encodes part K (1..N) of N of a picture: the K-th share of its rows of\n"
    "range blocks, each searched over the whole picture, so the N parts,\n"
    "encoded anywhere and put together by 'tessaran-cli merge', give the\n"
    "compressed file one whole encoding writes (its encoding seconds aside:\n"
    "the merged file has the sum of the parts'). The part file holds the\n"
    "part's maps, its share of the picture's rows and the settings, which the\n"
    "merge checks. N is at most the picture's rows of blocks (height / 8).\n"
    "\n"
    "  --method NAME                as for encode (default classical); with\n"
    "                               quadtree, the parts are shares of the rows\n"
    "                               of 32 x 32 tiles (N at most height / 32),\n"
    "                               merged into a quadtree file (.tsq)\n"
    "  --contrast 5|6, --brightness 7|8, --range 10..100, --threads N,\n"
    "  --nice 0..19                 as for encode\n"
    "  --tolerance X, --domain-step N, --classes\n"
    "                               quadtree: as for encode --method quadtree\n"
    "                               (a target size, --bytes or --bpp, needs the\n"
    "                               whole file and has no parts)\n"
    "  --seed N                     M.C.: seed of the generator; needed with\n"
    "                               --method mc, so every part draws the same\n"
    "                               positions\n"
    "  --force                      write OUT.tsp over a file that is not a part\n"
    "                               file, or a read-only one; refused otherwise\n"
    "  --quiet                      no summary line\n"
    "\n"
    "Ctrl+C stops the part and writes nothing. Exit codes: 0 done; 1 a file\n"
    "refused or unwritable; 2 usage, or an output that is not a part file;\n"
    "130 interrupted.\n";

// One list serves both kinds of method, so an option of the wrong kind gets past the parser and is
// refused later with a message that says why. That is how "bytes" and "bpp" come to be here
// although no part takes them.
const std::set<std::string> kPartValued = {"method", "contrast", "brightness", "range", "seed",        "threads",
                                           "nice",   "part",     "tolerance",  "bytes", "domain-step", "bpp"};
const std::set<std::string> kPartSwitches = {"quiet", "help", "classes", kForce};

// Judges by the first four bytes alone. A file that is shorter, or that cannot be opened or read,
// counts as not a part file, so in doubt CheckPartOutput refuses to replace it.
bool HoldsPartFile(const std::string& path) {
    try {
        platform::DiskFile file(path, platform::DiskFile::Mode::Read);
        char magic[4] = {};
        return file.Read(magic, 4) == 4 && std::memcmp(magic, "TSPT", 4) == 0;
    } catch (const platform::FileError&) {
        return false;
    }
}

// Refuses (exit 2) an output where a file lies that is not a part file, and
// the picture itself, unless --force.
void CheckPartOutput(const std::string& path, const std::string& picture, bool force) {
    // This comes before the test of force, so --force does not lift the refusal of a terminal.
    if (IsStandardStream(path)) {
        RefuseTerminalOutput("a part file");
        return;
    }
    if (force) return;
    struct stat out {
    }, in{};
    // A name that stat cannot reach is taken as free. Other troubles, such as a missing folder,
    // are left to CheckWritable, which both callers run next.
    if (::stat(path.c_str(), &out) != 0) return;
    // Device and inode are compared rather than names, so the picture is recognised under another
    // spelling or through a link, as a.png and ./a.png.
    if (::stat(picture.c_str(), &in) == 0 && in.st_dev == out.st_dev && in.st_ino == out.st_ino)
        throw FileNameRefusal("the output '" + Shown(path) + "' is the picture");
    // Applies to regular files, so a device such as /dev/null passes without --force.
    if (S_ISREG(out.st_mode) && !HoldsPartFile(path))
        throw FileNameRefusal("the output '" + Shown(path) + "' exists and is not a part file (--force replaces it)");
}

// "K/N" with 1 <= K <= N.
void ParsePart(const std::string& text, int& index, int& count) {
    // "2/8" has its slash at 1, so k is 2 and n is 8, and the caller gets index 1 and count 8.
    const std::size_t slash = text.find('/');
    // Every malformed text ends in the one catch below: the throws here and stol's own
    // invalid_argument and out_of_range are all logic errors.
    try {
        if (slash == std::string::npos) throw std::invalid_argument("");
        std::size_t used = 0;
        const long k = std::stol(text.substr(0, slash), &used);
        // stol stops at the first character it cannot use, so the number must reach right up to
        // the slash: "2x/8" gives used 1 with the slash at 2 and is refused.
        if (used != slash) throw std::invalid_argument("");
        const std::string rest = text.substr(slash + 1);
        const long n = std::stol(rest, &used);
        // The limits are tested while the values are still long, so the narrowing to int below
        // cannot change them.
        if (used != rest.size() || n < 1 || n > 65535 || k < 1 || k > n) throw std::invalid_argument("");
        index = static_cast<int>(k - 1);
        count = static_cast<int>(n);
    } catch (const std::logic_error&) {
        throw UsageError("--part takes K/N with 1 <= K <= N, such as 2/8, not '" + text + "'");
    }
}

// The part is already complete in memory when it arrives here, so a failed search has left nothing
// at OUT.
void WritePart(const std::vector<std::uint8_t>& bytes, const std::string& outPath, const Options& options) {
    if (IsStandardStream(outPath))
        WriteStandardOutput(bytes);
    else
        platform::WriteFileSafely(
            outPath, [&](platform::File& file) { file.Write(bytes.data(), bytes.size()); },
            platform::WriteRules{Forced(options)});
}

// The quadtree's parts: shares of the rows of tiles.
int QuadtreePart(const Options& options, const PictureLibrary& pictures, int index, int count) {
    for (const char* target : {"bytes", "bpp"})
        if (options.Has(target))
            throw UsageError(std::string("--") + target +
                             " chooses a tolerance by the whole file's size, so it has no parts; give --tolerance");
    for (const char* other : {"range", "seed"})
        if (options.Has(other)) throw UsageError(std::string("--") + other + " is not a setting of the quadtree");
    // Filled in two steps: the options now, the picture and its size once it is open.
    // MakeQuadtreePartSettings has to wait for both.
    quadtree::Request settings;
    settings.tolerance = options.Number("tolerance", quadtree::kMinimumTolerance, quadtree::kMaximumTolerance,
                                        quadtree::kDefaultTolerance);
    settings.contrastBits = static_cast<int>(options.Integer("contrast", 5, 6, 5));
    settings.brightnessBits = static_cast<int>(options.Integer("brightness", 7, 8, 7));
    // The default 0 lies outside the 1 and up a user may give, so it marks a step that was not
    // asked for.
    settings.domainStep = static_cast<int>(options.Integer("domain-step", 1, quadtree::kMaximumDomainStep, 0));
    settings.classes = options.Has("classes");
    const int threads = static_cast<int>(options.Integer("threads", 0, 1024, 0));
    platform::SetLoweredNiceness(static_cast<int>(options.Integer("nice", 0, 19, 10)));
    const std::string& outPath = options.positional()[1];
    // The output is settled before the picture is read, so a name that is refused costs no search.
    CheckPartOutput(outPath, options.positional()[0], Forced(options));
    if (!IsStandardStream(outPath)) platform::CheckWritable(outPath, platform::WriteRules{Forced(options)});

    OpenResult opened = OpenInput(options.positional()[0], &pictures);
    if (opened.kind != OpenKind::Picture) return RefuseKind(opened, options.positional()[0], "a picture");
    const RasterImage& picture = opened.document->rasterImage;
    if (!quadtree::PictureFits(picture.width, picture.height)) {
        std::fprintf(stderr, "tessaran-cli: %s is %d x %d: the quadtree method needs at least 64 x 64\n",
                     options.positional()[0].c_str(), picture.width, picture.height);
        return kUsage;
    }
    // A part needs at least one row of tiles. A picture 256 high has 8 rows of 32, so 1/8 is
    // accepted and 1/9 refused.
    const int tileRows = quadtree::TileGrid(picture.width, picture.height).rows;
    if (count > tileRows)
        throw UsageError("a picture " + std::to_string(picture.height) + " high has " + std::to_string(tileRows) +
                         " rows of tiles, so at most " + std::to_string(tileRows) + " quadtree parts");
    // A bare pointer into the opened document, which therefore has to outlive the search and the
    // making of the part.
    settings.picture = picture.pixels.data();
    settings.width = picture.width;
    settings.height = picture.height;
    // The settings without K and N. Both the request and the part file are made from them, so the
    // file describes the search that was really run.
    const QuadtreePartSettings shared = MakeQuadtreePartSettings(settings);
    const quadtree::Request request = QuadtreePartRequest(shared, picture.pixels.data(), index, count);
    // Called before the handlers and the worker exist, so whatever it throws leaves no running
    // thread behind.
    quadtree::CheckSearchMemory(request);

    quadtree::Control control;
    control.threads = threads;
    quadtree::Tiles tiles;
    // Cleared before the handlers are installed; the other way round, a signal arriving in between
    // would be forgotten.
    partSignal = 0;
    std::signal(SIGINT, OnPartSignal);
    std::signal(SIGTERM, OnPartSignal);
    const auto start = std::chrono::steady_clock::now();
    // Polled in place of a plain join, which would block this thread and leave no chance to pass a
    // signal on.
    std::atomic<bool> ended{false};
    int result = 0;
    bool outOfMemory = false;
    // The exception is caught inside the thread because one that leaves a std::thread's function
    // ends the whole program.
    std::thread worker([&] {
        try {
            result = quadtree::EncodeFast(control, request, tiles);
        } catch (const std::bad_alloc&) {
            outOfMemory = true;
        }
        ended = true;
    });
    while (!ended.load()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // Stored again in each round while the encoder winds down, which changes nothing. The loop
        // ends with the worker, not with the signal.
        if (partSignal != 0) control.state.store(StopRequested);
    }
    // result, outOfMemory and tiles are plain data written by the worker, so they may be read only
    // after this join.
    worker.join();
    // Asked before result, which is still 0 after a failed allocation and would pass for an
    // interruption.
    if (outOfMemory) {
        std::fprintf(stderr, "tessaran-cli: out of memory\n");
        return kRefused;
    }
    // The encoder's answer decides, not partSignal: a signal that arrives after the search has
    // finished still lets the part be written.
    if (result != 1) {
        std::fprintf(stderr, "tessaran-cli: interrupted; no part written\n");
        return kInterrupted;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // Whole seconds, cut off: 1,999,999 microseconds are stored as 1, while the summary line shows
    // 2.0.
    const auto seconds = static_cast<std::uint32_t>(control.userCpuMicroseconds.load() / 1000000);
    WritePart(QuadtreePartFileBytes(MakeQuadtreePart(shared, index, count, picture.pixels.data(), tiles, seconds)),
              outPath, options);
    // The summary goes to standard error because standard output may be carrying the part itself.
    // K counts from 1 but tile rows from 0, and the last row shown is included.
    if (!options.Has("quiet"))
        std::fprintf(stderr, "quadtree part %d of %d (tile rows %d..%d of %d) -> %s: %.1f s cpu, %.1f s wall\n",
                     index + 1, count, request.firstTileRow, request.firstTileRow + request.tileRows - 1, tileRows,
                     Shown(outPath).c_str(), static_cast<double>(control.userCpuMicroseconds.load()) / 1e6, wall);
    return kSuccess;
}

}  // namespace

// Looks at the raw arguments, before any parsing. After "--" a word is a name, so a file called
// --part is not taken for the option.
bool AsksForPart(const Args& args) {
    for (const std::string& arg : args) {
        if (arg == "--") return false;
        // rfind from position 0 is a test of the beginning: "--part=2/8" matches and "--parts"
        // does not.
        if (arg == "--part" || arg.rfind("--part=", 0) == 0) return true;
    }
    return false;
}

// Options and names are checked first, then the picture is opened, and only then N can be held
// against its rows. --part has to be among the arguments, since its value is used without a test.
int EncodePartCommand(const Args& args, const PictureLibrary& pictures) {
    const Options options(args, kPartValued, kPartSwitches);
    if (options.Has("help")) {
        std::fputs(kPartHelp, stdout);
        return kSuccess;
    }
    if (options.positional().size() != 2) throw UsageError("needs PICTURE and OUT.tsp");
    int index = 0, count = 1;
    ParsePart(*options.Value("part"), index, count);
    std::vector<std::string> names;
    // The accepted names come from the table of methods, and its first entry is the default.
    for (const MethodInfo& method : Methods()) names.push_back(method.cliName);
    const MethodInfo& method = *FindMethod(options.Choice("method", names, Methods().front().cliName));
    // Has to branch off before the loop below, which refuses the quadtree's own options.
    if (method.adaptive) return QuadtreePart(options, pictures, index, count);
    for (const char* own : {"tolerance", "bytes", "bpp", "domain-step", "classes"})
        if (options.Has(own)) throw UsageError(std::string("--") + own + " is a setting of the quadtree");
    const int contrastBits = static_cast<int>(options.Integer("contrast", 5, 6, 5));
    const int brightnessBits = static_cast<int>(options.Integer("brightness", 7, 8, 7));
    const int range = static_cast<int>(options.Integer("range", 10, 100, 10));
    // Optional, so that a missing seed differs from seed 0, which is a valid one.
    std::optional<std::uint32_t> seed;
    if (options.Has("seed")) seed = static_cast<std::uint32_t>(options.Integer("seed", 0, 4294967295L, 0));
    if (method.usesRange && !seed)
        throw UsageError(std::string("--part with --method ") + method.cliName +
                         " needs --seed, so that every part draws the same positions");
    const int threads = static_cast<int>(options.Integer("threads", 0, 1024, 0));
    platform::SetLoweredNiceness(static_cast<int>(options.Integer("nice", 0, 19, 10)));
    const std::string& outPath = options.positional()[1];
    CheckPartOutput(outPath, options.positional()[0], Forced(options));
    // Found out now rather than after the search.
    if (!IsStandardStream(outPath)) platform::CheckWritable(outPath, platform::WriteRules{Forced(options)});

    OpenResult opened = OpenInput(options.positional()[0], &pictures);
    if (opened.kind != OpenKind::Picture) return RefuseKind(opened, options.positional()[0], "a picture");
    Document& doc = *opened.document;
    const RasterImage& picture = doc.rasterImage;
    // With blocks of 8 rows, a picture 512 high has 64 rows of blocks and so at most 64 parts.
    const int blockRows = BlockGrid(picture.width, picture.height).rows;
    if (count > blockRows)
        throw UsageError("a picture " + std::to_string(picture.height) + " high has " + std::to_string(blockRows) +
                         " rows of blocks, so at most " + std::to_string(blockRows) + " parts");
    // Prepares the arrays in doc that the worker fills and MakePart reads. JobTask is given
    // neither seed nor rows, so they are set on the task afterwards.
    StartFreshJob(doc, JobChoice{method.code, contrastBits, brightnessBits});
    EncodingTask task = JobTask(doc, range);
    task.seed = seed;
    // The span excludes its end: first 16 and end 24 are 8 block rows, shown in the summary as
    // 16..23.
    const RowSpan rows = PartBlockRows(blockRows, index, count);
    task.firstBlockRow = static_cast<std::uint16_t>(rows.first);
    task.blockRows = static_cast<std::uint16_t>(rows.end - rows.first);

    // Declared before the worker that refers to it, so it is destroyed after it.
    EncoderControl control;
    control.threads = threads;
    partSignal = 0;
    std::signal(SIGINT, OnPartSignal);
    std::signal(SIGTERM, OnPartSignal);
    const auto start = std::chrono::steady_clock::now();
    EncoderThread worker(control);
    worker.Start(task);
    while (worker.Alive()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (partSignal != 0) worker.RequestStop();
    }
    // False means the rows were not finished, so the arrays hold an incomplete share and nothing
    // is written.
    if (!worker.Join()) {
        std::fprintf(stderr, "tessaran-cli: interrupted; no part written\n");
        return kInterrupted;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const long long seconds = JobSeconds(control, 0);
    // Made from the same variables as the task. The merge compares these settings between parts,
    // so they have to be those of the search.
    const PartSettings settings = MakePartSettings(picture.pixels.data(), picture.width, picture.height, method.code,
                                                   contrastBits, brightnessBits, range, seed);
    const std::vector<std::uint8_t> bytes =
        PartFileBytes(MakePart(settings, index, count, picture.pixels.data(), *doc.compressedImage.arrays,
                               static_cast<std::uint32_t>(seconds)));
    WritePart(bytes, outPath, options);
    if (!options.Has("quiet"))
        std::fprintf(stderr, "part %d of %d (block rows %d..%d of %d) -> %s: %.1f s cpu, %.1f s wall\n", index + 1,
                     count, rows.first, rows.end - 1, blockRows, Shown(outPath).c_str(),
                     static_cast<double>(control.userCpuMicroseconds.load()) / 1e6, wall);
    return kSuccess;
}

}  // namespace cli
