// tessaran._core: the core's encoders, decoder and files for numpy arrays.
// The Python package (tessaran/__init__.py) wraps it with its documented
// interface; what is here takes checked arguments and does the work.
//
// An encoding runs on an EncoderThread with the GIL released; the calling
// thread wakes every 20 ms, takes the GIL for a moment to run the signal
// handlers (Ctrl+C becomes KeyboardInterrupt there) and the progress
// callback, and stops the encoder when either raises.

#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "codec/BlockGrid.h"
#include "codec/CompressedImage.h"
#include "codec/EncoderThread.h"
#include "codec/Methods.h"
#include "codec/quadtree/QuadtreeEncoder.h"
#include "files/CompressedFile.h"
#include "files/Document.h"
#include "files/EncodingPart.h"
#include "files/GreyConversion.h"
#include "files/Picture.h"
#include "files/QuadtreeFile.h"
#include "files/QuadtreePart.h"
#include "job/DecodingSession.h"
#include "job/EncodingJob.h"
#include "job/QuadtreeTarget.h"
#include "job/Quality.h"
#include "platform/File.h"
#include "rd/Batch.h"
#include "rd/Contender.h"
#include "rd/ResultTable.h"

namespace py = pybind11;

namespace {

using Picture = py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>;

// A transform set and, when it was encoded here, the encoder's best errors.
struct Set {
    CompressedImage image;
    // Filled by RunEncoding; SetFromBytes and Merge leave it empty, and BlockColumns then gives -1
    // for the errors.
    std::vector<std::uint32_t> bestError;
};

// Copies the Python bytes into a string that outlives the memory file built on it. A failed read
// becomes a ValueError, so no half-read set reaches Python.
std::shared_ptr<Set> SetFromBytes(py::bytes data) {
    const std::string bytes = data;
    platform::MemoryFile file(bytes.data(), bytes.size());
    auto set = std::make_shared<Set>();
    if (!ReadCompressed(set->image, file)) throw py::value_error("not a compressed file (.tsi) of this program");
    return set;
}

py::bytes SetBytes(const Set& set) {
    platform::MemoryFile file;
    WriteCompressed(set.image, file);
    const auto& bytes = file.bytes();
    // py::bytes copies the buffer, so the result stays valid after the memory file is gone.
    return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::uint64_t SetFileBytes(const Set& set) { return CompressedFileBytes(set.image); }

// The per-block columns, grid order: x, y, domain x, domain y, isometry,
// scale index, offset index, error (-1: not known).
py::dict BlockColumns(const Set& set) {
    const CompressedImage& image = set.image;
    const BlockGrid grid = image.grid();
    // The columns are sized by the grid, not by the arrays, so the image's arrays must hold at
    // least one entry for each block of the grid.
    const std::size_t n = grid.count();
    py::array_t<std::uint16_t> x(n), y(n), dx(n), dy(n);
    py::array_t<std::uint8_t> isometry(n), offset(n);
    py::array_t<std::int8_t> scale(n);
    py::array_t<std::int64_t> error(n);
    const TransformArrays& a = *image.arrays;
    for (std::size_t k = 0; k < n; ++k) {
        // The blocks are numbered row by row, so the remainder gives the column and the quotient
        // the row: in a grid of 40 columns, k = 85 is column 5 of row 2. The grid then turns these
        // into pixel positions.
        x.mutable_at(k) = static_cast<std::uint16_t>(grid.ColumnStart(static_cast<int>(k % grid.columns)));
        y.mutable_at(k) = static_cast<std::uint16_t>(grid.RowStart(static_cast<int>(k / grid.columns)));
        dx.mutable_at(k) = a.domainX[k];
        dy.mutable_at(k) = a.domainY[k];
        isometry.mutable_at(k) = a.isometries[k];
        scale.mutable_at(k) = a.scales[k];
        offset.mutable_at(k) = a.offsets[k];
        // The errors count as known when there is one for each block. The column is signed and 64
        // bits wide so that -1 cannot be mistaken for an error, whatever 32-bit value that has.
        error.mutable_at(k) = set.bestError.size() == n ? static_cast<std::int64_t>(set.bestError[k]) : -1;
    }
    py::dict d;
    d["x"] = x;
    d["y"] = y;
    d["domain_x"] = dx;
    d["domain_y"] = dy;
    d["isometry"] = isometry;
    d["scale"] = scale;
    d["offset"] = offset;
    d["error"] = error;
    return d;
}

// Copies a raster into a new array of shape (height, width): a picture 512 wide and 256 high
// becomes (256, 512). The array shares no memory with the raster.
py::array_t<std::uint8_t> ArrayOf(const RasterImage& picture) {
    py::array_t<std::uint8_t> out({static_cast<py::ssize_t>(picture.height), static_cast<py::ssize_t>(picture.width)});
    // One copy is enough because both sides hold packed rows; pixels must have width * height
    // bytes. The cast comes before the multiplication because 65535 * 65535 does not fit an int.
    std::memcpy(out.mutable_data(), picture.pixels.data(), static_cast<std::size_t>(picture.width) * picture.height);
    return out;
}

// An adaptive partition's set and its file's bytes.
struct QuadtreeSet {
    quadtree::QuadtreeImage image;
    // Made once in QuadtreeSetOf, so that asking for the size or the bytes does not write the file
    // again. Whoever changes image must make these anew.
    std::vector<std::uint8_t> bytes;
};

std::shared_ptr<QuadtreeSet> QuadtreeSetOf(quadtree::QuadtreeImage image) {
    auto set = std::make_shared<QuadtreeSet>();
    // The bytes are made before the image is moved from; in the other order they would describe an
    // emptied image.
    set->bytes = QuadtreeFileBytes(image);
    set->image = std::move(image);
    return set;
}

// Parses a file's bytes into a set. The set's own bytes are written anew from the parsed image by
// QuadtreeSetOf and are not the input kept as it was.
std::shared_ptr<QuadtreeSet> QuadtreeFromBytes(py::bytes data) {
    const std::string bytes = data;
    platform::MemoryFile file(bytes.data(), bytes.size());
    quadtree::QuadtreeImage image;
    const QuadtreeReadResult read = ReadQuadtree(image, file);
    // The two failures get different messages: bytes of another kind are simply refused, while a
    // damaged file also passes on the reader's description of the problem.
    if (read.outcome == QuadtreeReadResult::Outcome::NotThisKind)
        throw py::value_error("not a quadtree file (.tsq) of this program");
    if (read.outcome == QuadtreeReadResult::Outcome::Damaged)
        throw py::value_error("a damaged quadtree file: " + read.problem);
    return QuadtreeSetOf(std::move(image));
}

py::bytes BytesOf(const std::vector<std::uint8_t>& bytes) {
    return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// The leaves' columns, in the file's order: tile, x, y, size, domain x,
// domain y, isometry, scale index, offset index.
py::dict LeafColumns(const QuadtreeSet& set) {
    // A leaf carries its own position and side, so nothing is derived from k here, unlike in
    // BlockColumns, where the place of a block follows from its index.
    const std::size_t n = set.image.leaves.size();
    py::array_t<std::uint32_t> tile(n);
    py::array_t<std::uint16_t> x(n), y(n), dx(n), dy(n);
    py::array_t<std::uint8_t> side(n), isometry(n), offset(n);
    py::array_t<std::int8_t> scale(n);
    for (std::size_t k = 0; k < n; ++k) {
        const quadtree::Leaf& leaf = set.image.leaves[k];
        tile.mutable_at(k) = leaf.tile;
        x.mutable_at(k) = leaf.x;
        y.mutable_at(k) = leaf.y;
        side.mutable_at(k) = leaf.side;
        dx.mutable_at(k) = leaf.domainX;
        dy.mutable_at(k) = leaf.domainY;
        isometry.mutable_at(k) = leaf.isometry;
        scale.mutable_at(k) = leaf.scale;
        offset.mutable_at(k) = leaf.offset;
    }
    py::dict d;
    d["tile"] = tile;
    d["x"] = x;
    d["y"] = y;
    d["size"] = side;
    d["domain_x"] = dx;
    d["domain_y"] = dy;
    d["isometry"] = isometry;
    d["scale"] = scale;
    d["offset"] = offset;
    return d;
}

// A decoding of a set from a start picture: iteration 0 on construction,
// one pass per Next.
class Decoding {
public:
    // The session works on output_, from which Picture later copies. The set is kept in set_
    // because the session is built on the image inside it, and Python may drop its own reference
    // to the set first.
    Decoding(std::shared_ptr<Set> set, double scale, std::optional<Picture> start) : set_(set) {
        session_ = std::make_unique<DecodingSession>(set->image, output_, scale, Background(start));
    }
    // The same for an adaptive set; DecodingSession has a constructor for either kind of image, so
    // the rest of the class need not know which one it decodes.
    Decoding(std::shared_ptr<QuadtreeSet> set, double scale, std::optional<Picture> start) : set_(set) {
        session_ = std::make_unique<DecodingSession>(set->image, output_, scale, Background(start));
    }
    int iteration() const { return session_->iteration(); }
    // passes passes, the GIL released; KeyboardInterrupt stops between two.
    void Next(int passes) {
        for (int i = 0; i < passes; ++i) {
            // Needs the GIL, so it stands before the release. The pending Python exception travels
            // in error_already_set; passes already made stay in output_, and a later call goes on
            // from there.
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
            // Released and taken back for each pass rather than around the loop, which lets other
            // Python threads run during a pass and the signal check run between two.
            py::gil_scoped_release free;
            session_->Next();
        }
    }
    // Returns a copy, so an array handed out earlier does not change with the next pass.
    py::array_t<std::uint8_t> Picture() const { return ArrayOf(output_); }

private:
    static std::vector<std::uint8_t> Background(const std::optional<::Picture>& start) {
        // No start picture gives an empty background, which is passed to the session as it is.
        if (!start) return {};
        RasterImage picture;
        // Numpy's shape is (rows, columns), so the width is shape(1). The array must be 2-D with
        // sides of at most 65535: the cast keeps 16 bits, and 65536 would become 0.
        picture.width = static_cast<std::uint16_t>(start->shape(1));
        picture.height = static_cast<std::uint16_t>(start->shape(0));
        picture.pixels.assign(start->data(), start->data() + start->size());
        return BackgroundOf(picture);
    }

    // A pointer to const void still carries the deleter of the set it was made from, so one member
    // can own either kind.
    std::shared_ptr<const void> set_;  // the set the session decodes, kept alive
    RasterImage output_;
    // Declared last and so destroyed first, while the picture and the set it was built on still
    // exist.
    std::unique_ptr<DecodingSession> session_;
};

struct EncodeArgs {
    std::string method;
    int contrastBits;
    int brightnessBits;
    int range;
    std::optional<std::uint32_t> seed;
    int threads;
    // The block rows to encode, a first row and a count. The module's encodeArgs sets both to 0
    // for a whole picture, and EncodePart replaces them with the rows of its part.
    int firstBlockRow;
    int blockRows;
};

// Watches the encoding worker runs; the caller has released the GIL. Every
// 20 ms the GIL is taken to run the signal handlers and the progress
// callback (shown: the last percentage it was given); when either raises,
// the encoder is stopped and waited for, the Python error stays set and
// pythonError tells so. The encoder's result: true when it finished.
bool WatchFromPython(EncoderThread& worker, const EncoderControl& control, const py::object& progress,
                     bool& pythonError, int& shown) {
    // A worker that ends before the first check gets no callback here, and one that ends during a
    // sleep may leave its last percentage unreported; the callers therefore report 100 themselves.
    while (worker.Alive()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Taken after the sleep, so that other Python threads are not held up for those 20 ms. It
        // is held to the end of this turn of the loop, the callback included.
        py::gil_scoped_acquire held;
        bool stop = PyErr_CheckSignals() != 0;
        // The callback runs when the percentage differs from the last one given, so a slow
        // encoding does not repeat the same number fifty times a second. A pending signal error
        // skips it, since Python code must not be run with an error set.
        if (!stop && !progress.is_none() && control.progress.load() != shown) {
            // Read a second time, as the worker may have moved on since the comparison; shown
            // keeps exactly the number that is passed on.
            shown = control.progress.load();
            try {
                progress(shown);
            } catch (py::error_already_set& e) {
                // Catching took the error out of the interpreter. Putting it back lets the caller
                // throw it again after the worker has ended and the GIL is held.
                e.restore();
                stop = true;
            }
        }
        if (stop) {
            worker.RequestStop();
            {
                // The encoder may need a while to notice the request, and the GIL is not needed
                // for the wait. The worker must have ended before this returns, because it uses
                // objects on the callers' stacks.
                py::gil_scoped_release again;
                worker.Join();
            }
            pythonError = true;
            return false;
        }
    }
    // Reached when the worker is no longer alive; the join still has to be made, and it delivers
    // the encoder's result.
    return worker.Join();
}

// Runs the encoder on an EncoderThread, the GIL released, until it ends, a
// signal handler raises or the callback does; the Python error then leaves
// here once the encoder has stopped.
std::shared_ptr<Set> RunEncoding(const Picture& picture, const EncodeArgs& args, const py::object& progress,
                                 long long& seconds) {
    // Adaptive methods are refused like unknown names, because what follows fills the arrays of a
    // fixed grid. EncodeQuadtree and EncodeQuadtreePart serve the adaptive partition.
    const MethodInfo* method = FindMethod(std::string_view(args.method));
    if (!method || method->adaptive) throw py::value_error("unknown method '" + args.method + "'");
    Document doc;
    RasterImage& raster = doc.rasterImage;
    raster.width = static_cast<std::uint16_t>(picture.shape(1));
    raster.height = static_cast<std::uint16_t>(picture.shape(0));
    // The pixels are copied while the GIL is held, so Python code that changes the array during
    // the encoding does not disturb it.
    raster.pixels.assign(picture.data(), picture.data() + picture.size());
    StartFreshJob(doc, JobChoice{method->code, args.contrastBits, args.brightnessBits});
    // The task is made from the document, so the picture and the fresh job have to be in place
    // before this; the seed and the block rows are then set on the finished task.
    EncodingTask task = JobTask(doc, args.range);
    task.seed = args.seed;
    task.firstBlockRow = static_cast<std::uint16_t>(args.firstBlockRow);
    task.blockRows = static_cast<std::uint16_t>(args.blockRows);

    // Declared before the worker, and like doc outlives it. The progress and the mean squared
    // error are read from it, the first during the run and the second after it.
    EncoderControl control;
    control.threads = args.threads;
    control.pauseStep = std::chrono::milliseconds(2);
    EncoderThread worker(control);
    // No percentage equals -1, so the first one is reported even when it is 0.
    int shown = -1;
    bool finished = false;
    bool pythonError = false;
    {
        // The scope ends before the checks below, because throwing a Python error and calling
        // progress both need the GIL.
        py::gil_scoped_release free;
        worker.Start(task);
        finished = WatchFromPython(worker, control, progress, pythonError, shown);
    }
    // Tested before finished: a Python error also makes the watch return false, and in the other
    // order a KeyboardInterrupt would leave as a plain RuntimeError.
    if (pythonError) throw py::error_already_set();
    if (!finished) throw std::runtime_error("the encoding was stopped");
    // The watch may have given 100 already; shown tells, so it is not given twice. An exception
    // from this call leaves at once, and the finished set is lost with it.
    if (!progress.is_none() && shown != 100) progress(100);
    seconds = JobSeconds(control, 0);
    // Done before the image is copied below, so that whatever this records in it is in the copy as
    // well.
    RecordJobSeconds(doc, seconds);
    auto set = std::make_shared<Set>();
    // Copying the image copies the pointer to its arrays and not the arrays, so for the moment the
    // set and doc share them.
    set->image = doc.compressedImage;
    set->image.meanSquaredError = SavedError(control.meanSquaredError.load());
    // The set owns its arrays alone from here.
    set->image.arrays = std::make_shared<TransformArrays>(*doc.compressedImage.arrays);
    set->bestError = doc.resumeState.bestError;
    return set;
}

std::shared_ptr<Set> Encode(const Picture& picture, const EncodeArgs& args, const py::object& progress) {
    // The seconds are an output that EncodePart writes into its part; here they are dropped.
    long long seconds = 0;
    return RunEncoding(picture, args, progress, seconds);
}

py::bytes EncodePart(const Picture& picture, const EncodeArgs& args, int index, int count, const py::object& progress) {
    // The rows are counted over the whole picture, so that parts made by separate calls with the
    // same count divide the same grid.
    const int rows = BlockGrid(static_cast<int>(picture.shape(1)), static_cast<int>(picture.shape(0))).rows;
    // end is one past the last row: a span from 10 to 14 gives firstBlockRow 10 and blockRows 4,
    // the rows 10 to 13.
    const RowSpan span = PartBlockRows(rows, index, count);
    EncodeArgs part = args;
    part.firstBlockRow = span.first;
    part.blockRows = span.end - span.first;
    long long seconds = 0;
    // The whole picture goes in and only the block rows are limited.
    const std::shared_ptr<Set> set = RunEncoding(picture, part, progress, seconds);
    // The settings describe the whole job and leave out the rows of this part; index and count go
    // to MakePart instead. FindMethod cannot return null here, since RunEncoding has already
    // refused unknown names.
    const PartSettings settings =
        MakePartSettings(picture.data(), set->image.width, set->image.height, FindMethod(args.method)->code,
                         args.contrastBits, args.brightnessBits, args.range, args.seed);
    const std::vector<std::uint8_t> bytes = PartFileBytes(
        MakePart(settings, index, count, picture.data(), *set->image.arrays, static_cast<std::uint32_t>(seconds)));
    return py::bytes(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

std::shared_ptr<Set> Merge(const std::vector<std::pair<std::string, py::bytes>>& parts) {
    std::vector<NamedPart> named;
    // The bytes are copied into C++ vectors while the GIL is held, so that the merge below can run
    // without it and touches no Python object.
    for (const auto& [name, data] : parts) {
        const std::string bytes = data;
        named.push_back({name, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }
    auto set = std::make_shared<Set>();
    std::string refusal;
    {
        py::gil_scoped_release free;
        refusal = MergeParts(named, set->image);
    }
    // An empty refusal means that the merge succeeded; otherwise its text becomes the ValueError
    // and the set is discarded.
    if (!refusal.empty()) throw py::value_error(refusal);
    return set;
}

struct QuadtreeArgs {
    int contrastBits;
    int brightnessBits;
    // Used as given when no size is asked for. With a target size the tolerance that counts is the
    // one FitQuadtreeToSize returns.
    double tolerance;
    int domainStep;
    bool classes;
    int threads;
};

quadtree::Request QuadtreeRequestOf(const Picture& picture, const QuadtreeArgs& args) {
    quadtree::Request request;
    // A borrowed pointer into the numpy array, not a copy as in RunEncoding: the array must
    // outlive the request and must not be changed while an encoding runs without the GIL.
    request.picture = picture.data();
    request.width = static_cast<std::uint16_t>(picture.shape(1));
    request.height = static_cast<std::uint16_t>(picture.shape(0));
    request.contrastBits = args.contrastBits;
    request.brightnessBits = args.brightnessBits;
    request.tolerance = args.tolerance;
    request.domainStep = args.domainStep;
    request.classes = args.classes;
    return request;
}

// Runs the quadtree encoder on an encoder thread; the caller has released
// the GIL. True when the encoding finished; pythonError as WatchFromPython.
bool WatchQuadtree(quadtree::Control& control, const quadtree::Request& request, quadtree::Tiles& tiles,
                   const py::object& progress, bool& pythonError) {
    // An exception does not pass from one thread to another by itself. The worker stores it here
    // and the waiting thread throws it again; declared before the worker, it outlives it.
    std::exception_ptr failure;
    EncoderThread worker(control);
    // The captures are references to this function's locals and its arguments. That works because
    // WatchFromPython joins the worker before it returns.
    worker.Start([&] {
        try {
            // A result of 1 alone counts as finished; other values make the worker report false,
            // as a stop does.
            return quadtree::EncodeFast(control, request, tiles) == 1;
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    });
    int shown = -1;
    const bool finished = WatchFromPython(worker, control, progress, pythonError, shown);
    // Read after the join, so the worker can no longer be writing it. It comes before the return
    // because a failed encoding also gives false and would otherwise look like a stopped one.
    if (failure) std::rethrow_exception(failure);
    return finished;
}

quadtree::QuadtreeImage QuadtreeSetFromTiles(const quadtree::Request& request, const quadtree::Tiles& tiles,
                                             const quadtree::Control& control) {
    quadtree::QuadtreeImage image = quadtree::FinishedSet(request, tiles);
    // Held at the top of its 16 bits: an error of 70000 is stored as 65535 and does not wrap to
    // 4464.
    image.meanSquaredError = static_cast<std::uint16_t>(std::min(control.meanSquaredError.load(), 65535));
    // Whole seconds of processor time, the fraction dropped, and unlike the error these wrap:
    // 65540900000 microseconds are 65540 seconds and are stored as 4.
    image.encodingSeconds = static_cast<std::uint32_t>(control.userCpuMicroseconds.load() / 1000000) % 65536;
    return image;
}

// Needs the GIL. WatchQuadtree keeps its last percentage to itself, so unlike in RunEncoding the
// callback can get 100 a second time.
void FinalProgress(const py::object& progress) {
    if (!progress.is_none()) progress(100);
}

// One quadtree encoding at args' tolerance, or, with targetBytes or bpp
// above 0, the best of at most that size (job/QuadtreeTarget.h); returns
// the set and the tolerance it was made with.
std::pair<std::shared_ptr<QuadtreeSet>, double> EncodeQuadtree(const Picture& picture, const QuadtreeArgs& args,
                                                               std::uint64_t targetBytes, double bpp,
                                                               const py::object& progress) {
    const quadtree::Request request = QuadtreeRequestOf(picture, args);
    // Its return value is not used, so it can refuse only by throwing, and it does so before a
    // thread is started.
    quadtree::CheckSearchMemory(request);
    bool pythonError = false;
    // With neither a byte count nor a bit rate there is one encoding at the given tolerance; the
    // search for a size below is skipped.
    if (targetBytes == 0 && bpp <= 0) {
        quadtree::Control control;
        control.threads = args.threads;
        quadtree::Tiles tiles;
        bool finished = false;
        {
            py::gil_scoped_release free;
            finished = WatchQuadtree(control, request, tiles, progress, pythonError);
        }
        // The same order as in RunEncoding: the Python error first, then the plain stop.
        if (pythonError) throw py::error_already_set();
        if (!finished) throw std::runtime_error("the encoding was stopped");
        FinalProgress(progress);
        return {QuadtreeSetOf(QuadtreeSetFromTiles(request, tiles, control)), args.tolerance};
    }
    const double pixels = static_cast<double>(request.width) * request.height;
    // A byte count wins over a bit rate when both are given. The rate is turned into bytes with
    // the fraction dropped: 512 x 512 pixels at 0.5 bits are 262144 * 0.5 / 8 = 16384 bytes.
    const std::uint64_t target = targetBytes > 0 ? targetBytes : static_cast<std::uint64_t>(bpp * pixels / 8.0);
    QuadtreeTargetResult fitted;
    {
        py::gil_scoped_release free;
        // May encode more than once. The function passed in does one attempt, with the request and
        // control it is given, and tells of a Python error through the pythonError it shares with
        // this function.
        fitted = FitQuadtreeToSize(
            request, target, args.threads,
            [&](quadtree::Control& control, const quadtree::Request& attempt, quadtree::Tiles& tiles) {
                // Each attempt starts a new worker and a new last percentage, so the callback sees
                // the numbers begin again with each.
                return WatchQuadtree(control, attempt, tiles, progress, pythonError);
            });
    }
    if (pythonError) throw py::error_already_set();
    if (fitted.stopped) throw std::runtime_error("the encoding was stopped");
    // Checked after the stop, since a stopped search may have no set either. Here the search ran
    // to its end and found nothing small enough, so the message names the smallest size it saw.
    if (!fitted.set)
        throw py::value_error("no tolerance makes a file of at most " + std::to_string(target) +
                              " bytes of this picture: the smallest, at tolerance 64, has " +
                              std::to_string(fitted.smallestBytes) + " bytes");
    FinalProgress(progress);
    // The tolerance returned is the one the search settled on, which may differ from
    // args.tolerance.
    return {QuadtreeSetOf(std::move(*fitted.set)), fitted.tolerance};
}

py::bytes EncodeQuadtreePart(const Picture& picture, const QuadtreeArgs& args, int index, int count,
                             const py::object& progress) {
    // The settings come from the request for the whole picture, before index and count are known,
    // so they do not depend on the part. The part's own request is then derived from them.
    const QuadtreePartSettings settings = MakeQuadtreePartSettings(QuadtreeRequestOf(picture, args));
    const quadtree::Request request = QuadtreePartRequest(settings, picture.data(), index, count);
    // Checks the request of this part, not that of the whole picture.
    quadtree::CheckSearchMemory(request);
    quadtree::Control control;
    control.threads = args.threads;
    quadtree::Tiles tiles;
    bool pythonError = false, finished = false;
    {
        py::gil_scoped_release free;
        finished = WatchQuadtree(control, request, tiles, progress, pythonError);
    }
    if (pythonError) throw py::error_already_set();
    if (!finished) throw std::runtime_error("the encoding was stopped");
    FinalProgress(progress);
    // Not reduced to 16 bits here, unlike the seconds in QuadtreeSetFromTiles.
    const auto seconds = static_cast<std::uint32_t>(control.userCpuMicroseconds.load() / 1000000);
    return BytesOf(QuadtreePartFileBytes(MakeQuadtreePart(settings, index, count, picture.data(), tiles, seconds)));
}

std::shared_ptr<QuadtreeSet> MergeQuadtree(const std::vector<std::pair<std::string, py::bytes>>& parts) {
    std::vector<NamedPart> named;
    // As in Merge, the bytes are copied out of Python first, so that the merge itself can run
    // without the GIL.
    for (const auto& [name, data] : parts) {
        const std::string bytes = data;
        named.push_back({name, std::vector<std::uint8_t>(bytes.begin(), bytes.end())});
    }
    quadtree::QuadtreeImage image;
    std::string refusal;
    {
        py::gil_scoped_release free;
        refusal = MergeQuadtreeParts(named, image);
    }
    if (!refusal.empty()) throw py::value_error(refusal);
    // Writes the merged image once more as a file, so the set is complete with its bytes.
    return QuadtreeSetOf(std::move(image));
}

// The kind of a part file's bytes: "fixed", "quadtree" or "" (not a part
// file this build reads).
std::string PartKindOf(py::bytes data) {
    const std::string bytes = data;
    // Bytes of neither kind are an ordinary answer here, not an error, so a caller can use this to
    // choose between Merge and MergeQuadtree.
    switch (PartFileKind(std::vector<std::uint8_t>(bytes.begin(), bytes.end()))) {
    case PartKind::FixedGrid: return "fixed";
    case PartKind::Quadtree: return "quadtree";
    default: return "";
    }
}

// Colour or wide samples to the codec's grey by the program's one rule:
// shape (H, W) or (H, W, C) with C = 1 (grey), 2 (grey, alpha), 3 (RGB) or
// 4 (RGBA), uint8 (v * 257) or uint16 samples.
template <typename T>
py::array_t<std::uint8_t> GreyOf(const py::array_t<T, py::array::c_style | py::array::forcecast>& in) {
    // Relies on ToGrey having checked the shape: two or three dimensions, and one to four channels
    // in the third.
    const py::ssize_t h = in.shape(0), w = in.shape(1);
    const int channels = in.ndim() == 3 ? static_cast<int>(in.shape(2)) : 1;
    py::array_t<std::uint8_t> out({h, w});
    // The array type asks for packed rows in C order, so a plain pointer can walk the samples. A
    // sliced or transposed input arrives here as a converted copy.
    const T* src = in.data();
    std::uint8_t* dst = out.mutable_data();
    // Multiplying by 257 repeats the byte in both halves of the wide sample and so maps the ends
    // exactly: 0 stays 0, 128 becomes 32896 and 255 becomes 65535. 16-bit samples pass unchanged.
    const auto wide = [](T v) -> std::uint16_t { return sizeof(T) == 1 ? static_cast<std::uint16_t>(v * 257) : v; };
    // p counts pixels while src moves on by a whole pixel's samples, so with RGBA pixel 10 starts
    // at sample 40.
    for (py::ssize_t p = 0; p < h * w; ++p, src += channels) {
        // Without an alpha channel the pixel counts as fully opaque, which is 65535 on the wide
        // scale.
        std::uint16_t r, g, b, a = 65535;
        if (channels <= 2) {
            // Grey goes into all three colours, so that grey and colour pictures pass through the
            // same GreyLevel.
            r = g = b = wide(src[0]);
            if (channels == 2) a = wide(src[1]);
        } else {
            r = wide(src[0]);
            g = wide(src[1]);
            b = wide(src[2]);
            if (channels == 4) a = wide(src[3]);
        }
        dst[p] = GreyLevel(r, g, b, a);
    }
    return out;
}

py::array_t<std::uint8_t> ToGrey(const py::array& in) {
    if (in.ndim() != 2 && in.ndim() != 3) throw py::value_error("a picture is 2-D, or 3-D with channels last");
    if (in.ndim() == 3 && (in.shape(2) < 1 || in.shape(2) > 4))
        throw py::value_error("channels last of 1 (grey), 2 (grey, alpha), 3 (RGB) or 4 (RGBA)");
    // The sample type must match exactly. The array types used here would also convert, say,
    // float64, but that would cut the samples without a word, so other types end in the TypeError
    // below.
    if (py::dtype::of<std::uint8_t>().is(in.dtype()))
        return GreyOf<std::uint8_t>(in.cast<py::array_t<std::uint8_t, py::array::c_style | py::array::forcecast>>());
    if (py::dtype::of<std::uint16_t>().is(in.dtype()))
        return GreyOf<std::uint16_t>(in.cast<py::array_t<std::uint16_t, py::array::c_style | py::array::forcecast>>());
    throw py::type_error("the grey rule takes uint8 or uint16 samples, not " + std::string(py::str(in.dtype())));
}

// A BMP or TIFF of the kind the program writes, as the encoders take it.
py::array_t<std::uint8_t> ReadPictureFile(const std::string& path) {
    RasterImage picture;
    try {
        platform::DiskFile file(path, platform::DiskFile::Mode::Read);
        // The ValueError thrown here is not a FileError and passes the handler below untouched, so
        // an unsuitable picture and an unreadable file stay different exceptions in Python.
        if (!ReadPicture(picture, file))
            throw py::value_error(path + ": not an 8-bit grey BMP or TIFF of at least 256 x 256");
    } catch (const platform::FileError& e) {
        // Sets the Python error by hand and then throws what is set, so that failures of the disk
        // arrive as OSError with the path and the reason.
        PyErr_SetString(PyExc_OSError, (e.path() + ": " + e.reason()).c_str());
        throw py::error_already_set();
    }
    return ArrayOf(picture);
}

// MSE, PSNR and SSIM of two grey pictures of one shape (quality::Measure).
py::dict Measure(const Picture& a, const Picture& b) {
    quality::Figures f;
    {
        py::gil_scoped_release free;
        // Both pictures are read with the shape of a, so b must have that shape too; it is not
        // compared here.
        f = quality::Measure(a.data(), b.data(), static_cast<int>(a.shape(1)), static_cast<int>(a.shape(0)));
    }
    py::dict d;
    d["mse"] = f.mse;
    d["psnr"] = f.psnr;
    d["ssim"] = f.ssim;
    return d;
}

// A row of the comparison's result table, by its column names.
py::dict RowDict(const rd::Row& row) {
    // The keys are the ones that RowOf reads back, so a name changed here has to be changed there
    // and in what the Python side expects.
    py::dict d;
    d["picture"] = row.picture;
    d["codec"] = row.codec;
    d["setting"] = row.setting;
    d["width"] = row.width;
    d["height"] = row.height;
    d["bytes"] = row.bytes;
    d["bpp"] = row.bpp;
    d["psnr"] = row.psnr;
    d["ssim"] = row.ssim;
    d["mse"] = row.mse;
    d["encode_seconds"] = row.encodeSeconds;
    d["decode_seconds"] = row.decodeSeconds;
    d["error"] = row.error;
    return d;
}

rd::Row RowOf(const py::dict& d) {
    // The reverse of RowDict. A missing key raises KeyError, further keys are ignored, and a value
    // of an unfit type fails in its cast.
    rd::Row row;
    row.picture = d["picture"].cast<std::string>();
    row.codec = d["codec"].cast<std::string>();
    row.setting = d["setting"].cast<std::string>();
    row.width = d["width"].cast<int>();
    row.height = d["height"].cast<int>();
    row.bytes = d["bytes"].cast<std::uint64_t>();
    row.bpp = d["bpp"].cast<double>();
    row.psnr = d["psnr"].cast<double>();
    row.ssim = d["ssim"].cast<double>();
    row.mse = d["mse"].cast<double>();
    row.encodeSeconds = d["encode_seconds"].cast<double>();
    row.decodeSeconds = d["decode_seconds"].cast<double>();
    row.error = d["error"].cast<std::string>();
    return row;
}

// The names are compared exactly, so "CSV" is refused.
rd::TableFormat FormatOf(const std::string& name) {
    if (name == "csv") return rd::TableFormat::Csv;
    if (name == "jsonl") return rd::TableFormat::JsonLines;
    throw py::value_error("a table is 'csv' or 'jsonl', not '" + name + "'");
}

// One point of the comparison: the picture coded and decoded by codec with
// setting, and measured (rd::MeasurePoint).
py::dict MeasureRdPoint(const Picture& picture, const std::string& name, const std::string& codec,
                        const std::string& setting, int threads) {
    const rd::Contender* contender = rd::FindContender(codec);
    if (!contender) throw py::value_error("unknown codec '" + codec + "'");
    // The contender judges its own setting and returns a reason, empty when it accepts. This
    // happens before the pixels are copied or anything is coded.
    if (const std::string refusal = contender->CheckSetting(setting); !refusal.empty()) throw py::value_error(refusal);
    rd::Picture p;
    p.path = name;
    p.width = static_cast<int>(picture.shape(1));
    p.height = static_cast<int>(picture.shape(0));
    // A copy of the pixels, so the measurement without the GIL does not depend on the numpy array.
    p.pixels.assign(picture.data(), picture.data() + picture.size());
    rd::Row row;
    {
        py::gil_scoped_release free;
        row = rd::MeasurePoint(p, *contender, setting, threads);
    }
    return RowDict(row);
}

py::list Contenders() {
    py::list out;
    // The rd:: is needed: without it the name would mean this function.
    for (const rd::Contender* c : rd::Contenders()) {
        py::dict d;
        d["name"] = c->Name();
        d["label"] = c->Label();
        d["fractal"] = c->Fractal();
        d["settings"] = c->DefaultSettings();
        out.append(d);
    }
    return out;
}

py::dict ReadRdTable(py::bytes data, const std::string& format) {
    const rd::TableContent content = rd::ReadTable(std::string(data), FormatOf(format));
    py::dict d;
    d["is_table"] = content.isTable;
    // A refusal is handed over as data next to the rows and not raised, unlike in Merge, so the
    // Python side decides what to do with it. An unknown format name does raise, in FormatOf.
    d["refusal"] = content.refusal;
    py::list rows;
    for (const rd::Row& row : content.rows) rows.append(RowDict(row));
    d["rows"] = rows;
    d["ends_mid_line"] = content.endsMidLine;
    return d;
}

}  // namespace

PYBIND11_MODULE(_core, m) {
    m.doc() = "The Tessaran core for numpy arrays; use the tessaran package.";
    // Held by shared_ptr, so a Decoding can share the ownership of a set with its Python object.
    py::class_<Set, std::shared_ptr<Set>>(m, "Set")
        .def_property_readonly("width", [](const Set& s) { return s.image.width; })
        .def_property_readonly("height", [](const Set& s) { return s.image.height; })
        .def_property_readonly("contrast_bits", [](const Set& s) { return s.image.contrastBits; })
        .def_property_readonly("brightness_bits", [](const Set& s) { return s.image.brightnessBits; })
        .def_property_readonly("mean_squared_error", [](const Set& s) { return s.image.meanSquaredError; })
        .def_property_readonly("encoding_seconds", [](const Set& s) { return s.image.encodingSeconds; })
        .def_property_readonly("file_bytes", &SetFileBytes)
        .def("to_bytes", &SetBytes)
        .def("block_columns", &BlockColumns);
    m.def("set_from_bytes", &SetFromBytes);
    m.def("method_names", [] {
        std::vector<std::string> names;
        // The fixed-grid encoders, whose sets are .tsi files.
        for (const MethodInfo& method : Methods())
            if (!method.adaptive) names.push_back(method.cliName);
        return names;
    });
    m.def("method_uses_range", [](const std::string& name) {
        const MethodInfo* method = FindMethod(std::string_view(name));
        // An unknown name gives False and no error.
        return method && method->usesRange;
    });
    // The same count that EncodePart divides among the parts.
    m.def("block_rows", [](int width, int height) { return BlockGrid(width, height).rows; });
    m.def("minimum_side", [] { return kMinimumPictureSide; });
    const auto encodeArgs = [](const std::string& method, int contrast, int brightness, int range,
                               std::optional<std::uint32_t> seed, int threads) {
        // The values go in by position, so they must follow the order of the fields in EncodeArgs.
        // The two zeros are the block rows, which EncodePart fills in.
        return EncodeArgs{method, contrast, brightness, range, seed, threads, 0, 0};
    };
    m.def(
        "encode",
        [encodeArgs](const Picture& picture, const std::string& method, int contrast, int brightness, int range,
                     std::optional<std::uint32_t> seed, int threads, const py::object& progress) {
            return Encode(picture, encodeArgs(method, contrast, brightness, range, seed, threads), progress);
        },
        py::arg("picture"), py::arg("method"), py::arg("contrast_bits"), py::arg("brightness_bits"), py::arg("range"),
        py::arg("seed"), py::arg("threads"), py::arg("progress"));
    m.def(
        "encode_part",
        [encodeArgs](const Picture& picture, const std::string& method, int contrast, int brightness, int range,
                     std::optional<std::uint32_t> seed, int threads, int index, int count, const py::object& progress) {
            return EncodePart(picture, encodeArgs(method, contrast, brightness, range, seed, threads), index, count,
                              progress);
        },
        py::arg("picture"), py::arg("method"), py::arg("contrast_bits"), py::arg("brightness_bits"), py::arg("range"),
        py::arg("seed"), py::arg("threads"), py::arg("index"), py::arg("count"), py::arg("progress"));
    m.def("merge", &Merge);
    m.def("to_grey", &ToGrey);
    m.def("read_picture", &ReadPictureFile);
    m.def("measure", &Measure);
    m.def("measure_rd_point", &MeasureRdPoint);
    m.def("contenders", &Contenders);
    m.def("rd_columns", [] { return rd::Columns(); });
    m.def("rd_table_header", [](const std::string& format) { return rd::TableHeader(FormatOf(format)); });
    m.def("format_rd_row",
          [](const py::dict& row, const std::string& format) { return rd::FormatRow(RowOf(row), FormatOf(format)); });
    m.def("read_rd_table", &ReadRdTable);
    // Like Set, held by shared_ptr for the sake of Decoding.
    py::class_<QuadtreeSet, std::shared_ptr<QuadtreeSet>>(m, "QuadtreeSet")
        .def_property_readonly("width", [](const QuadtreeSet& s) { return s.image.width; })
        .def_property_readonly("height", [](const QuadtreeSet& s) { return s.image.height; })
        .def_property_readonly("contrast_bits", [](const QuadtreeSet& s) { return s.image.contrastBits; })
        .def_property_readonly("brightness_bits", [](const QuadtreeSet& s) { return s.image.brightnessBits; })
        .def_property_readonly("domain_step", [](const QuadtreeSet& s) { return s.image.domainStep; })
        .def_property_readonly("mean_squared_error", [](const QuadtreeSet& s) { return s.image.meanSquaredError; })
        .def_property_readonly("encoding_seconds", [](const QuadtreeSet& s) { return s.image.encodingSeconds; })
        .def_property_readonly("file_bytes", [](const QuadtreeSet& s) { return s.bytes.size(); })
        .def_property_readonly("fixed_width_bytes",
                               [](const QuadtreeSet& s) { return QuadtreeFixedWidthBytes(s.image); })
        .def_property_readonly("leaf_count", [](const QuadtreeSet& s) { return s.image.leaves.size(); })
        .def("to_bytes", [](const QuadtreeSet& s) { return BytesOf(s.bytes); })
        .def("leaf_columns", &LeafColumns);
    m.def("quadtree_from_bytes", &QuadtreeFromBytes);
    // The file of the same set with other encoding seconds: the seconds are
    // the one field that differs between two runs.
    m.def("quadtree_with_seconds", [](py::bytes data, std::uint32_t seconds) {
        // Goes through the full reader, so bytes that are no quadtree file raise the same errors
        // as quadtree_from_bytes. The image is copied out of the temporary set, and the new file
        // is written from that copy.
        quadtree::QuadtreeImage image = QuadtreeFromBytes(data)->image;
        image.encodingSeconds = seconds;
        return BytesOf(QuadtreeFileBytes(image));
    });
    m.def("is_quadtree_file", [](py::bytes data) {
        const std::string bytes = data;
        platform::MemoryFile file(bytes.data(), bytes.size());
        return HasQuadtreeSignature(file);
    });
    m.def("minimum_quadtree_side", [] { return quadtree::kMinimumSide; });
    m.def("tile_rows", [](int width, int height) { return quadtree::TileGrid(width, height).rows; });
    m.def("tolerance_bounds", [] {
        // Python gets these by position: minimum, maximum, default.
        return std::make_tuple(quadtree::kMinimumTolerance, quadtree::kMaximumTolerance, quadtree::kDefaultTolerance);
    });
    m.def("maximum_domain_step", [] { return quadtree::kMaximumDomainStep; });
    m.def(
        "encode_quadtree",
        [](const Picture& picture, int contrast, int brightness, double tolerance, std::uint64_t targetBytes,
           double bpp, int domainStep, bool classes, int threads, const py::object& progress) {
            // Filled by position in the order of QuadtreeArgs' fields. target_bytes and bpp stay
            // outside it, as they choose how to encode and are no part of a request; both 0 mean
            // the tolerance is used.
            return EncodeQuadtree(picture, QuadtreeArgs{contrast, brightness, tolerance, domainStep, classes, threads},
                                  targetBytes, bpp, progress);
        },
        py::arg("picture"), py::arg("contrast_bits"), py::arg("brightness_bits"), py::arg("tolerance"),
        py::arg("target_bytes"), py::arg("bpp"), py::arg("domain_step"), py::arg("classes"), py::arg("threads"),
        py::arg("progress"));
    m.def(
        "encode_quadtree_part",
        [](const Picture& picture, int contrast, int brightness, double tolerance, int domainStep, bool classes,
           int threads, int index, int count, const py::object& progress) {
            return EncodeQuadtreePart(picture,
                                      QuadtreeArgs{contrast, brightness, tolerance, domainStep, classes, threads},
                                      index, count, progress);
        },
        py::arg("picture"), py::arg("contrast_bits"), py::arg("brightness_bits"), py::arg("tolerance"),
        py::arg("domain_step"), py::arg("classes"), py::arg("threads"), py::arg("index"), py::arg("count"),
        py::arg("progress"));
    m.def("merge_quadtree", &MergeQuadtree);
    m.def("part_kind", &PartKindOf);
    // The two constructors differ in the type of their first argument, so Python calls one name
    // with either kind of set.
    py::class_<Decoding>(m, "Decoding")
        .def(py::init<std::shared_ptr<Set>, double, std::optional<Picture>>())
        .def(py::init<std::shared_ptr<QuadtreeSet>, double, std::optional<Picture>>())
        .def_property_readonly("iteration", &Decoding::iteration)
        .def("next", &Decoding::Next)
        .def("picture", &Decoding::Picture);
}
