// rd: rate-distortion comparison of the fractal methods with the codecs of
// other formats, on one picture or a batch, with Bjøntegaard deltas against
// an anchor, a result table written row by row (and resumed) and a chart.

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <thread>

#include "cli/Commands.h"
#include "cli/Options.h"
#include "cli/Report.h"
#include "job/OpenFile.h"
#include "job/PictureLibrary.h"
#include "othercodecs/Codec.h"
#include "platform/Cpus.h"
#include "platform/Message.h"
#include "rd/Batch.h"
#include "rd/Bjontegaard.h"
#include "rd/Chart.h"

namespace cli {
namespace {

// Lock-free, so the handler may touch it and the watcher thread read it.
std::atomic<int> interrupts{0};
// A signal handler may only touch atomics that take no lock: one that locks could hang if the
// signal came while the lock was held. A platform without lock-free ints fails to build here.
static_assert(std::atomic<int>::is_always_lock_free);

// Installed for SIGINT and SIGTERM alike, so one of each counts as two. fetch_add returns the
// count before this signal: 0 the first time, which leaves the rest to the watcher thread in
// RdCommand, and 1 or more after that. _exit may be called from a handler, unlike exit, and runs
// no destructors.
void OnInterrupt(int) {
    // The second Ctrl+C drops the points in hand at once; the rows written
    // stay, and the next run goes on from them.
    if (interrupts.fetch_add(1) > 0) ::_exit(kInterrupted);
}

// Empty parts are dropped: "a,,b," gives a and b, and "" or "," gives an empty list. ChooseSweeps
// relies on that to notice an entry without settings.
std::vector<std::string> SplitList(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::string part;
    std::istringstream in(text);
    while (std::getline(in, part, separator))
        if (!part.empty()) parts.push_back(part);
    return parts;
}

// Put together at run time, since the methods, codecs, defaults and chart support it lists depend
// on the build and are asked of the same registries the run uses.
std::string Help() {
    std::string text =
        "usage: tessaran-cli rd PICTURE|FOLDER... [options]\n"
        "\n"
        "Rate-distortion comparison: every setting of every method asked for, on\n"
        "every picture (a folder stands for the pictures in it), coded, decoded\n"
        "and measured: bytes, bits per pixel, PSNR and SSIM of the decoding, and\n"
        "the seconds of coding and decoding. Then the Bjontegaard deltas of each\n"
        "method against the anchor (BD-rate: the change of bits at the same PSNR;\n"
        "BD-PSNR: the change of PSNR at the same bits; cubic fits over the range\n"
        "the two curves share), per picture and their mean. A curve of fewer than\n"
        "four distinct rates or PSNRs is fitted with a lower degree, and its figure\n"
        "is marked '~' (the four bit pairs of a fractal method give three distinct\n"
        "rates: 5 + 8 bits cost what 6 + 7 do).\n"
        "\n"
        "  --methods LIST      fractal methods (default classical,fast,mc,quadtree; 'none')\n"
        "  --codecs LIST       codecs of other formats (default: those of this build; 'none')\n"
        "  --sweep 'NAME=S1,S2 NAME=...'  settings of a method or codec instead of its defaults\n"
        "  --anchor NAME       the curve the deltas are taken against (default jpeg)\n"
        "  --csv OUT           write the rows to OUT as CSV, one at a time\n"
        "  --json OUT          write the rows to OUT as JSON Lines, one at a time\n"
        "  --plot OUT.png      the chart: PSNR and SSIM against bits per pixel (several\n"
        "                      pictures: the mean of each setting over them)\n"
        "  --list FILE         further pictures, one path a line\n"
        "  --jobs N            points coded at once (default: one per usable CPU)\n"
        "  --threads N         threads of one fractal search (default: the CPUs shared\n"
        "                      among the jobs)\n"
        "  --quiet             no progress bar\n"
        "\n"
        "An OUT that exists is appended to when it is a result table of the same\n"
        "columns, and the points it holds are not coded again: an interrupted\n"
        "batch, run again, goes on where it stopped (Ctrl+C finishes the points in\n"
        "hand; a second Ctrl+C or a kill loses only those). Any other file is\n"
        "refused (exit 2), and so is a table another run is writing. A picture\n"
        "that does not read is reported on its row and on standard error, and\n"
        "the batch goes on.\n"
        "\n"
        "Methods, codecs and their settings:\n";
    for (const rd::Contender* c : rd::Contenders()) {
        std::string defaults;
        for (const auto& s : c->DefaultSettings()) defaults += (defaults.empty() ? "" : ",") + s;
        // Two spaces, the name and its padding fill 13 columns, the indent of the "default" line
        // below: "jpeg" is padded with 7 spaces, 2 + 4 + 7 = 13.
        text += "  " + c->Name() + std::string(std::max<std::size_t>(1, 11 - c->Name().size()), ' ') +
                c->SettingHelp() + "\n" + std::string(13, ' ') + "default " + defaults + "\n";
    }
    for (const auto& absent : othercodecs::AbsentCodecs())
        text += "  " + absent.name + std::string(std::max<std::size_t>(1, 11 - absent.name.size()), ' ') +
                "not in this build: " + absent.label + " needs " + absent.package + " when it is configured\n";
    if (!rd::ChartAvailable())
        text += "\n--plot is not in this build: it needs libplplot-dev and plplot-driver-cairo when it is configured\n";
    text +=
        "\n"
        "Exit codes: 0 every point measured; 1 some picture or point failed (see its\n"
        "row); 2 usage, or an output that is not a result table; 130 interrupted.\n";
    return text;
}

// The contenders and their settings the options ask for.
std::vector<rd::Sweep> ChooseSweeps(const Options& options) {
    // Methods go in first, then codecs, each in the order given. That order carries through to the
    // sweeps, the printed rows, the chart's curves and the choice of a default anchor.
    std::vector<std::string> names;
    const std::string methods = options.Value("methods").value_or("classical,fast,mc,quadtree");
    if (methods != "none")
        for (const auto& n : SplitList(methods, ',')) {
            // FindContender knows the codecs as well as the methods, so the Fractal() test is what
            // keeps a codec's name out of --methods.
            const rd::Contender* c = rd::FindContender(n);
            if (!c || !c->Fractal())
                throw UsageError("--methods takes classical, fast, mc, quadtree or none, not '" + n + "'");
            names.push_back(n);
        }
    std::vector<std::string> codecNames;
    if (auto text = options.Value("codecs")) {
        if (*text != "none") codecNames = SplitList(*text, ',');
    } else {
        // Without --codecs only the codecs of this build are taken, so the default never meets the
        // "not in this build" refusal below.
        for (const othercodecs::Codec* c : othercodecs::Codecs()) codecNames.push_back(c->Name());
    }
    for (const auto& n : codecNames) {
        // A name meets one of three ends: unknown is a usage error, known but not built is a usage
        // error that names the package, and built but unable to run here is a warning. The code
        // after the checks counts on each known name being either built or in the absent list.
        const auto known = othercodecs::KnownNames();
        if (std::find(known.begin(), known.end(), n) == known.end())
            throw UsageError("--codecs takes jpeg, webp, avif or none, not '" + n + "'");
        if (!othercodecs::Find(n)) {
            for (const auto& absent : othercodecs::AbsentCodecs())
                if (absent.name == n)
                    throw UsageError(absent.label + " is not in this build (it needs " + absent.package +
                                     " when it is configured)");
        }
        const othercodecs::Codec* codec = othercodecs::Find(n);
        // Left out instead of refused, so the other curves of the comparison can still be made.
        // The name then never reaches names, and a --sweep or --anchor that mentions it is refused
        // as not being in the run.
        if (const std::string why = codec->Unusable(); !why.empty()) {
            std::fprintf(stderr, "tessaran-cli rd: %s cannot run here: %s; left out\n", codec->Label().c_str(),
                         why.c_str());
            continue;
        }
        names.push_back(n);
    }
    std::map<std::string, std::vector<std::string>> chosen;
    if (auto text = options.Value("sweep")) {
        // Spaces part the entries and commas the settings within one, so a setting can hold
        // neither. When a name comes twice, the later entry replaces the earlier one.
        for (const auto& entry : SplitList(*text, ' ')) {
            const auto eq = entry.find('=');
            if (eq == std::string::npos) throw UsageError("--sweep takes NAME=S1,S2, not '" + entry + "'");
            const std::string name = entry.substr(0, eq);
            // This test has to come before FindContender: the result is used below without a null
            // check, which holds only for names already accepted above. It also catches an empty
            // name, as in "=S1".
            if (std::find(names.begin(), names.end(), name) == names.end())
                throw UsageError("--sweep names " + name + ", which is not among the methods and codecs of the run");
            const rd::Contender* c = rd::FindContender(name);
            const auto settings = SplitList(entry.substr(eq + 1), ',');
            // "NAME=" and "NAME=," both end here. Falling back to the defaults would hide a
            // mistyped sweep.
            if (settings.empty()) throw UsageError("--sweep gives " + name + " no setting");
            // CheckSetting returns an empty string for a setting it accepts and otherwise the
            // words for the user. Checking now means a bad setting stops the command before any
            // picture is coded.
            for (const auto& s : settings)
                if (const std::string why = c->CheckSetting(s); !why.empty()) throw UsageError(why);
            chosen[name] = settings;
        }
    }
    std::vector<rd::Sweep> sweeps;
    for (const auto& n : names) {
        const rd::Contender* c = rd::FindContender(n);
        // Swept settings replace the defaults of that contender entirely; they are not added to
        // them.
        sweeps.push_back({c, chosen.count(n) ? chosen[n] : c->DefaultSettings()});
    }
    // Reached with "none" for both lists, but also with --methods none when no chosen codec can
    // run here. The default anchor in RdCommand takes sweeps.front(), so the list must not be
    // empty.
    if (sweeps.empty()) throw UsageError("nothing to compare: no method and no codec");
    return sweeps;
}

// Applied to the files found in a folder only; a file named by the user is tried whatever its
// extension. The comparison is on the lower-case extension without its dot, so "photo.JPG" is
// looked up as "jpg", and extensions must hold that form.
bool IsPictureName(const std::filesystem::path& path, const std::vector<std::string>& extensions) {
    std::string ext = path.extension().string();
    if (ext.empty()) return false;
    ext = ext.substr(1);
    // The parameter is unsigned char because tolower is undefined for negative values, which a
    // plain char can hold for bytes above 127.
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return std::tolower(c); });
    return ext == "bmp" || ext == "tif" || ext == "tiff" ||
           std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

// The pictures: files as named, folders as the picture files in them
// (sorted), then those of --list.
std::vector<std::string> CollectPictures(const Options& options, const PictureLibrary& library) {
    // Paths from --list join the positional ones before folders are expanded, so a line of the
    // list may name a folder too.
    std::vector<std::string> named = options.positional();
    if (auto list = options.Value("list")) {
        std::ifstream in(*list);
        if (!in) throw UsageError("--list: cannot read " + *list);
        std::string line;
        while (std::getline(in, line)) {
            // A list saved with CRLF line ends would otherwise give paths ending in '\r', which
            // name no file. Blank lines are skipped, including those that held only the '\r'.
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!line.empty()) named.push_back(line);
        }
    }
    const std::vector<std::string> extensions = library.ReadableExtensions();
    std::vector<std::string> pictures;
    for (const auto& n : named) {
        std::error_code error;
        // The error_code forms do not throw. A path that does not exist counts as no folder and
        // stays in the list, so it fails later in LoadPicture and gets its own row while the batch
        // goes on. Folders are not searched below their first level.
        if (std::filesystem::is_directory(n, error)) {
            std::vector<std::string> inside;
            for (const auto& e : std::filesystem::directory_iterator(n, error))
                if (e.is_regular_file(error) && IsPictureName(e.path(), extensions))
                    inside.push_back(e.path().string());
            // A directory is listed in no defined order; sorting gives the same order of pictures
            // on every run. Sorting is per folder, so the order in which the user named things is
            // kept.
            std::sort(inside.begin(), inside.end());
            if (inside.empty()) std::fprintf(stderr, "tessaran-cli rd: %s holds no picture\n", n.c_str());
            pictures.insert(pictures.end(), inside.begin(), inside.end());
        } else {
            pictures.push_back(n);
        }
    }
    // Each once, in the order first named.
    std::vector<std::string> unique;
    // Paths are compared as text, so "a.bmp" and "./a.bmp" stay two pictures. The rows and point
    // keys hold the same text: a table is resumed only for paths spelled as they were before.
    for (const auto& p : pictures)
        if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(p);
    return unique;
}

// Reads a picture the way the application opens one, with the readers'
// words kept for its row. One at a time: the messages have one sink.
rd::LoadedPicture LoadPicture(const std::string& path, const PictureLibrary& library) {
    static std::mutex mutex;
    std::lock_guard<std::mutex> lock(mutex);
    std::string said;
    rd::LoadedPicture loaded;
    {
        // The sink takes messages only while this block lasts. Several are joined in order as
        // "first; second", which keeps the error on a single row.
        platform::ScopedMessageSink sink(
            [&](const std::string& text, platform::MessageIcon) { said += (said.empty() ? "" : "; ") + text; });
        try {
            OpenResult opened = OpenFile(path, &library);
            // A picture whose raster is not complete is turned down as well, so no codec is
            // measured on partial pixels.
            if (opened.kind == OpenKind::Picture && opened.document->rasterImage.complete()) {
                rd::Picture p;
                const RasterImage& r = opened.document->rasterImage;
                p.width = r.width;
                p.height = r.height;
                // Takes exactly width * height pixels, even if the raster's buffer is longer. The
                // cast makes the product ptrdiff_t, where int could overflow for a large picture.
                p.pixels.assign(r.pixels.begin(), r.pixels.begin() + static_cast<std::ptrdiff_t>(r.width) * r.height);
                loaded.picture = std::move(p);
                return loaded;
            }
            // The readers' own words come first; the general phrase by kind serves only when they
            // said nothing. An exception's text, below, replaces whatever was collected.
            if (said.empty())
                said = opened.kind == OpenKind::Compressed   ? "a compressed file, not a picture"
                       : opened.kind == OpenKind::Checkpoint ? "a checkpoint, not a picture"
                                                             : "not a picture";
        } catch (const std::exception& e) {
            said = e.what();
        }
    }
    loaded.error = said;
    return loaded;
}

// Binary mode keeps each byte as it is on disk, so the byte count ReadTable derives from this text
// can be used to cut the file itself.
std::string ReadWhole(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

// The progress bar on a terminal.
class Bar {
public:
    explicit Bar(bool shown) : shown_(shown) {}
    // Draw and Clear are called from different threads, the batch's and the watcher's, so both
    // take the mutex and neither writes into the middle of the other's output.
    void Draw(const rd::BatchProgress& p) {
        std::lock_guard<std::mutex> lock(mutex_);
        if (!shown_ || p.total == 0) return;
        const int width = 30;
        // Multiplying before dividing keeps the fraction: 7 of 20 gives 30 * 7 / 20 = 10 marks.
        // Division rounds down, so the bar is full only when done equals total.
        const int filled = static_cast<int>(width * p.done / p.total);
        // A long label keeps its end: "..." and the last 47 characters make 50. The bar has to fit
        // one terminal line, since "\r\033[K" erases only the line the cursor is on.
        std::string last = p.last.size() > 50 ? "..." + p.last.substr(p.last.size() - 47) : p.last;
        std::fprintf(stderr, "\r\033[K[%s%s] %zu/%zu  %s", std::string(filled, '#').c_str(),
                     std::string(width - filled, '.').c_str(), p.done, p.total, last.c_str());
        drawn_ = true;
    }
    // Called before other text goes to standard error, or the message would run on from the bar.
    // It writes nothing when no bar is up, so no control codes end up in a redirected log.
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        if (drawn_) std::fputs("\r\033[K", stderr);
        drawn_ = false;
    }

private:
    std::mutex mutex_;
    bool shown_, drawn_ = false;
};

// PSNR is infinite when a decoding equals its source; that case is spelled out here instead of
// being left to printf.
std::string Fixed(double v, int decimals) {
    if (std::isinf(v)) return "inf";
    char b[32];
    std::snprintf(b, sizeof b, "%.*f", decimals, v);
    return b;
}

// A delta, '~' after it when a fit was of a lower degree than cubic.
std::string Signed(std::optional<double> v, int decimals, const char* unit, int degree = 3) {
    // The mark or a space always fills the last place, so the numbers line up: -12.34 with one
    // decimal and " %" gives "-12.3 % " at degree 3 and "-12.3 %~" at degree 2. No value at all,
    // from too few points or no overlap, gives "-".
    if (!v) return "-";
    char b[32];
    std::snprintf(b, sizeof b, "%+.*f%s%s", decimals, *v, unit, degree < 3 ? "~" : " ");
    return b;
}

void PrintPicture(const std::string& picture, const std::vector<rd::Row>& rows) {
    std::printf("%s\n  %-10s %-8s %9s %8s %9s %8s %8s %8s\n", picture.c_str(), "method", "setting", "bytes", "bpp",
                "PSNR dB", "SSIM", "enc s", "dec s");
    for (const rd::Row& r : rows) {
        // A failed row has no measurements, so its error takes the place of the figures. When the
        // picture itself did not read, codec and setting are empty and show as "-".
        if (!r.ok()) {
            std::printf("  %-10s %-8s %s\n", r.codec.empty() ? "-" : r.codec.c_str(),
                        r.setting.empty() ? "-" : r.setting.c_str(), r.error.c_str());
            continue;
        }
        std::printf("  %-10s %-8s %9llu %8.4f %9s %8.4f %8.3f %8.3f\n", r.codec.c_str(), r.setting.c_str(),
                    static_cast<unsigned long long>(r.bytes), r.bpp, Fixed(r.psnr, 2).c_str(), r.ssim, r.encodeSeconds,
                    r.decodeSeconds);
    }
}

// Failed rows are left out, since their zero or unset figures would bend the fit. The codec field
// holds the names of fractal methods too, so one function serves both sides of a delta.
std::vector<rd::RdPoint> PointsOf(const std::vector<rd::Row>& rows, const std::string& codec) {
    std::vector<rd::RdPoint> points;
    for (const auto& r : rows)
        if (r.ok() && r.codec == codec) points.push_back({r.bpp, r.psnr});
    return points;
}

}  // namespace

// The options are checked first, then the outputs, and only then does coding start, so a mistake
// is refused before hours of work. After that come the batch on its own thread, the tables on
// standard output and the chart.
int RdCommand(const Args& args, const PictureLibrary& pictures) {
    const Options options(args,
                          {"methods", "codecs", "sweep", "anchor", "csv", "json", "plot", "list", "jobs", "threads"},
                          {"quiet", "help"});
    if (options.Has("help")) {
        std::fputs(Help().c_str(), stdout);
        return kSuccess;
    }
    const std::vector<rd::Sweep> sweeps = ChooseSweeps(options);
    if (options.Has("csv") && options.Has("json")) throw UsageError("--csv and --json: one table at a time");
    // Asked now because the chart is drawn last: a build or machine that cannot draw it would
    // otherwise say so only after the whole batch.
    if (options.Has("plot"))
        if (const std::string why = rd::ChartUnusable(); !why.empty()) throw UsageError("--plot: " + why);
    const int cpus = platform::UsableCpuCount();
    rd::BatchPlan plan;
    plan.sweeps = sweeps;
    plan.jobs = static_cast<int>(options.Integer("jobs", 1, 1024, cpus));
    // 0, the default, leaves the number to the batch, which shares the CPUs among the jobs.
    plan.searchThreads = static_cast<int>(options.Integer("threads", 0, 1024, 0));
    plan.pictures = CollectPictures(options, pictures);
    if (plan.pictures.empty()) throw UsageError("needs at least one PICTURE or FOLDER");

    std::string anchor = options.Value("anchor").value_or("");
    auto inRun = [&](const std::string& name) {
        return std::any_of(sweeps.begin(), sweeps.end(),
                           [&](const rd::Sweep& s) { return s.contender->Name() == name; });
    };
    // jpeg if it runs, else the first codec of another format, else the first method. With the
    // method fast and the codec webp the anchor starts as fast and the loop moves it to webp; with
    // --codecs none it stays fast.
    if (anchor.empty()) {
        anchor = inRun("jpeg") ? "jpeg" : sweeps.front().contender->Name();
        for (const auto& s : sweeps)
            if (anchor != "jpeg" && !s.contender->Fractal()) {
                anchor = s.contender->Name();
                break;
            }
    } else if (!inRun(anchor)) {
        throw UsageError("--anchor " + anchor + " is not among the methods and codecs of the run");
    }

    // The table: what it holds already, and that it may be appended to.
    std::optional<std::string> tablePath = options.Value("csv");
    rd::TableFormat format = rd::TableFormat::Csv;
    if (!tablePath && options.Value("json")) {
        tablePath = options.Value("json");
        format = rd::TableFormat::JsonLines;
    }
    const std::optional<std::string> plotPath = options.Value("plot");
    // Both outputs are held against each picture before either is opened. equivalent sees through
    // other spellings and links but needs files that exist; the comparison of the texts covers the
    // case where it fails.
    for (const auto& out : {tablePath, plotPath}) {
        if (!out) continue;
        for (const auto& picture : plan.pictures) {
            std::error_code e;
            if (std::filesystem::equivalent(*out, picture, e) || *out == picture)
                throw FileNameRefusal("the output '" + *out + "' would replace the picture '" + picture + "'");
        }
    }
    if (tablePath && plotPath && *tablePath == *plotPath)
        throw FileNameRefusal("the table and the chart would be one file, '" + *tablePath + "'");
    std::vector<rd::Row> rows;
    std::unique_ptr<rd::TableFile> table;
    if (tablePath) {
        std::error_code e;
        const bool exists = std::filesystem::exists(*tablePath, e);
        if (exists && !std::filesystem::is_regular_file(*tablePath, e))
            throw FileNameRefusal("'" + *tablePath + "' is not a file");
        // Used twice, before opening and again after locking, because another run may have changed
        // the file in between. Only the second reading decides which rows count.
        const auto refuseUnlessTable = [&](const std::string& held) {
            const rd::TableContent content = rd::ReadTable(held, format);
            if (!content.isTable)
                throw FileNameRefusal("'" + *tablePath + "' exists and " + content.refusal +
                                      "; it is left as it is: name another file");
            return content;
        };
        // Refused before it is opened, so a refusal creates nothing.
        if (exists) refuseUnlessTable(ReadWhole(*tablePath));
        try {
            table = std::make_unique<rd::TableFile>(*tablePath);
        } catch (const std::runtime_error& err) {
            std::fprintf(stderr, "tessaran-cli rd: %s\n", err.what());
            return kRefused;
        }
        // Two runs appending to one table would mix their rows and code the same points twice. The
        // lock is tried, not waited for, so the user learns of the other run at once.
        if (!table->TryLock())
            throw FileNameRefusal("another run is writing '" + *tablePath + "'; wait for it or name another file");
        // Read again now that it is ours: what it holds decides what is done.
        const std::string held = ReadWhole(*tablePath);
        const rd::TableContent content = refuseUnlessTable(held);
        rows = content.rows;
        try {
            // A new or empty file needs its header before any row. A file that ends mid-line is
            // cut back to its complete lines, or the next row would be joined to the fragment:
            // with 900 complete bytes and 40 of a torn row, it is cut to 900.
            if (held.empty())
                table->Append(rd::TableHeader(format));
            else if (content.endsMidLine)
                table->CutTo(content.completeBytes);  // the row a killed run cut off goes
        } catch (const std::runtime_error& err) {
            std::fprintf(stderr, "tessaran-cli rd: %s\n", err.what());
            return kRefused;
        }
        if (!rows.empty())
            std::fprintf(stderr, "tessaran-cli rd: %s holds %zu rows; the points among them are not coded again\n",
                         tablePath->c_str(), rows.size());
    }

    // The count is cleared before the handlers go in, so the first signal of this run is the
    // gentle one. Until here Ctrl+C ends the program in the usual way, as no point is in hand yet.
    interrupts.store(0);
    std::signal(SIGINT, OnInterrupt);
    std::signal(SIGTERM, OnInterrupt);
    // Without a terminal on standard error there is no bar, but messages about failures are still
    // written.
    Bar bar(!options.Has("quiet") && ::isatty(STDERR_FILENO));
    std::atomic<bool> stop{false};
    // These are changed in the row callback without a lock, which relies on RunBatch handing over
    // its rows one at a time. This thread reads them only after runner.join().
    bool failed = false, writeFailed = false;
    std::vector<rd::Row> fresh;
    std::size_t measured = 0;
    std::thread runner([&] {
        measured = rd::RunBatch(
            plan, rd::DoneKeys(rows), [&](const std::string& path) { return LoadPicture(path, pictures); },
            [&](const rd::Row& row) {
                // Kept in memory whether or not the table takes it, so the report and chart are
                // complete even after the disk fills up.
                fresh.push_back(row);
                if (table && !writeFailed) {
                    // Caught here because an exception that left the thread's function would end
                    // the process. After one failed write no more are tried, so the table has no
                    // gap in the middle, and the exit code still tells of the failure.
                    try {
                        table->Append(rd::FormatRow(row, format));
                    } catch (const std::runtime_error& err) {
                        bar.Clear();
                        std::fprintf(stderr, "tessaran-cli rd: %s; the run goes on without its table\n", err.what());
                        writeFailed = true;
                    }
                }
                if (!row.ok()) {
                    failed = true;
                    bar.Clear();
                    if (row.codec.empty())
                        std::fprintf(stderr, "tessaran-cli rd: %s: %s\n", row.picture.c_str(), row.error.c_str());
                    else
                        std::fprintf(stderr, "tessaran-cli rd: %s %s %s: %s\n", row.picture.c_str(), row.codec.c_str(),
                                     row.setting.c_str(), row.error.c_str());
                }
            },
            [&](const rd::BatchProgress& p) { bar.Draw(p); }, &stop);
    });
    // Wait for the run, looking for Ctrl+C meanwhile.
    std::atomic<bool> finished{false};
    // The handler can only count, since printing and locking are not allowed in it; this thread
    // turns the count into the stop flag and the message. exchange returns the old value, so the
    // message appears once although the loop runs every 50 ms.
    std::thread watcher([&] {
        while (!finished.load()) {
            if (interrupts.load() > 0 && !stop.exchange(true)) {
                bar.Clear();
                std::fprintf(stderr,
                             "tessaran-cli rd: interrupted: finishing the points in hand (Ctrl+C again drops them)\n");
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    // The runner is joined before finished is set: a watcher that ended sooner would leave Ctrl+C
    // without effect for the rest of the batch. The default handlers return after that, so Ctrl+C
    // during the report simply ends the program.
    runner.join();
    finished.store(true);
    watcher.join();
    bar.Clear();
    std::signal(SIGINT, SIG_DFL);
    std::signal(SIGTERM, SIG_DFL);
    // A stopped run gives no deltas and no chart, as its curves may lack points. This comes before
    // the other results: the exit code is that of an interruption even if some point failed.
    if (stop.load()) {
        std::fprintf(stderr, "tessaran-cli rd: interrupted after %zu points%s\n", measured,
                     tablePath ? ("; the same command goes on from " + *tablePath).c_str() : "");
        return kInterrupted;
    }

    // Every row of the run's pictures and settings, the latest of each point.
    std::map<rd::PointKey, rd::Row> latest;
    std::map<std::string, std::vector<rd::Row>> errors;
    // The table's rows go in before the fresh ones, so a newer measurement replaces an older one
    // of the same key. Failed rows are passed over, so a failure does not hide an earlier success.
    for (const auto* list : {&rows, &fresh})
        for (const rd::Row& r : *list) {
            if (r.ok()) latest[{r.picture, r.codec, r.setting}] = r;
        }
    // Only failures of this run are reported; those that stand in the table from earlier runs are
    // not repeated.
    for (const rd::Row& r : fresh)
        if (!r.ok()) errors[r.picture].push_back(r);
    std::map<std::string, std::vector<rd::Row>> byPicture;
    // Walks the plan, not the table, so rows of pictures or settings outside this run are ignored
    // and the order is that of the command, whatever order the jobs finished in.
    for (const auto& picture : plan.pictures) {
        std::vector<rd::Row>& list = byPicture[picture];
        for (const rd::Sweep& s : sweeps)
            for (const auto& setting : s.settings) {
                auto it = latest.find({picture, s.contender->Name(), setting});
                if (it != latest.end()) list.push_back(it->second);
            }
        for (const auto& e : errors[picture]) list.push_back(e);
    }

    // Up to ten pictures are shown one by one; with eleven or more only the mean line of each
    // method is printed.
    const bool detailed = plan.pictures.size() <= 10;
    if (detailed)
        for (const auto& picture : plan.pictures) {
            PrintPicture(picture, byPicture[picture]);
            std::printf("\n");
        }
    // Bjøntegaard deltas against the anchor, per picture and their mean.
    std::printf(
        "BD against %s (cubic fits over the common range; '~': a lower degree, the curve having fewer than four "
        "distinct points; '-': too few points or no overlap)\n",
        anchor.c_str());
    std::printf("  %-10s %-28s %11s %11s\n", "method", "picture", "BD-rate ", "BD-PSNR ");
    for (const rd::Sweep& s : sweeps) {
        const std::string name = s.contender->Name();
        if (name == anchor) continue;
        double rateSum = 0, psnrSum = 0;
        int rateCount = 0, psnrCount = 0, lowestRate = 3, lowestPsnr = 3;
        for (const auto& picture : plan.pictures) {
            const auto& list = byPicture[picture];
            int rateDegree = 3, psnrDegree = 3;
            // The anchor goes first and the tested method second; swapped, the deltas would change
            // their meaning. A BD-rate of -20 % says the method needs a fifth fewer bits than the
            // anchor at the same PSNR.
            const auto rate = rd::BdRate(PointsOf(list, anchor), PointsOf(list, name), &rateDegree);
            const auto psnr = rd::BdPsnr(PointsOf(list, anchor), PointsOf(list, name), &psnrDegree);
            // A picture without a delta counts in neither the sum nor the divisor: -10, none and
            // -20 give -15, "mean of 2 of 3". The lowest degree is kept, so one fit below cubic is
            // enough to mark the mean with '~'.
            if (rate) rateSum += *rate, ++rateCount, lowestRate = std::min(lowestRate, rateDegree);
            if (psnr) psnrSum += *psnr, ++psnrCount, lowestPsnr = std::min(lowestPsnr, psnrDegree);
            if (detailed)
                std::printf("  %-10s %-28s %11s %11s\n", name.c_str(), platform::FileNameOf(picture).c_str(),
                            Signed(rate, 1, " %", rateDegree).c_str(), Signed(psnr, 2, " dB", psnrDegree).c_str());
        }
        // For a single picture the mean would repeat the line above it, so it is left out.
        if (!detailed || plan.pictures.size() > 1)
            std::printf(
                "  %-10s %-28s %11s %11s\n", name.c_str(),
                ("mean of " + std::to_string(rateCount) + " of " + std::to_string(plan.pictures.size())).c_str(),
                Signed(rateCount ? std::optional<double>(rateSum / rateCount) : std::nullopt, 1, " %", lowestRate)
                    .c_str(),
                Signed(psnrCount ? std::optional<double>(psnrSum / psnrCount) : std::nullopt, 2, " dB", lowestPsnr)
                    .c_str());
    }
    // Standard output may be buffered, so the report is sent off before the chart can put an error
    // on standard error.
    std::fflush(stdout);

    if (plotPath) {
        std::vector<rd::ChartCurve> curves;
        for (const rd::Sweep& s : sweeps) {
            rd::ChartCurve curve;
            curve.label = s.contender->Label();
            curve.fractal = s.contender->Fractal();
            for (const auto& setting : s.settings) {
                // The setting's mean over the pictures that have it.
                rd::ChartPoint sum;
                // Counts the pictures that have this setting, which can be fewer than the plan's:
                // with three pictures and one failure the sums are divided by 2. Each average is
                // then over its own set of pictures.
                int n = 0;
                for (const auto& picture : plan.pictures) {
                    auto it = latest.find({picture, s.contender->Name(), setting});
                    if (it == latest.end()) continue;
                    sum.bpp += it->second.bpp;
                    sum.psnr += it->second.psnr;
                    sum.ssim += it->second.ssim;
                    ++n;
                }
                // A setting measured on no picture gives no point, which also keeps the division
                // from being by zero.
                if (n > 0) curve.points.push_back({sum.bpp / n, sum.psnr / n, sum.ssim / n});
            }
            curves.push_back(curve);
        }
        const std::string title = plan.pictures.size() == 1
                                      ? platform::FileNameOf(plan.pictures[0])
                                      : "mean of " + std::to_string(plan.pictures.size()) + " pictures";
        // The report is printed and the rows are in the table by now, so a chart that cannot be
        // written costs only itself and the exit code. Running the same command again with that
        // table draws it without coding the points anew.
        try {
            rd::WriteChart(*plotPath, title, curves);
        } catch (const std::runtime_error& e) {
            std::fprintf(stderr, "tessaran-cli rd: %s\n", e.what());
            return kRefused;
        }
    }
    // One failed picture or point, or a table that stopped taking rows, is enough for a failing
    // exit code, even though everything else was measured and reported.
    return failed || writeFailed ? kRefused : kSuccess;
}

}  // namespace cli
