// decode, compare and sample: pictures in and out.

#include <cmath>
#include <cstdio>
#include <optional>

#include "cli/BlockListing.h"
#include "cli/Commands.h"
#include "cli/InputFiles.h"
#include "cli/Json.h"
#include "cli/Options.h"
#include "cli/PictureOut.h"
#include "cli/QuadtreeCommands.h"
#include "cli/Report.h"
#include "cli/SamplePicture.h"
#include "cli/ShownNames.h"
#include "cli/StandardStreams.h"
#include "files/DecodingMemory.h"
#include "files/Document.h"
#include "files/Picture.h"
#include "job/DecodingSession.h"
#include "job/JobFiles.h"
#include "job/OpenFile.h"
#include "job/Quality.h"
#include "platform/File.h"
#include "platform/Memory.h"
#include "platform/SafeFile.h"
#include "workbench/ReferencePicture.h"

namespace cli {
namespace {

// The defaults named here (20 passes, original size, black start) are written again in
// DecodeCommand's option calls; change both together.
const char* const kDecodeHelp =
    "usage: tessaran-cli decode IN.tsi OUT [options]\n"
    "\n"
    "Runs the decoding passes of a transform set and writes the result as the\n"
    "name asks: OUT.bmp, OUT.png or OUT.pgm; '-' writes it to standard output.\n"
    "IN.tsi '-' reads standard input (as may --start or --reference, one of\n"
    "them). Pictures given may be of any size.\n"
    "\n"
    "  --format bmp|png|pgm         the output's format whatever its name\n"
    "                               (default for '-': bmp)\n"
    "  --iterations N               passes (default 20)\n"
    "  --size original|double|half  output size (default original)\n"
    "  --start black|PICTURE        start picture: black (default), or a picture\n"
    "                               whose top-left 256 x 256 square is repeated\n"
    "  --trace                      print each iteration's mean squared error and\n"
    "                               PSNR against --reference, or without one their\n"
    "                               change from the iteration before\n"
    "  --reference PICTURE          the picture that was encoded (at double or half\n"
    "                               size brought to the output's size)\n"
    "  --json                       trace lines as JSON objects; without --trace,\n"
    "                               one JSON object that sums up the decoding\n"
    "  --max-memory SIZE            refuse a file or a decoding that needs more\n"
    "                               memory (bytes, or with K, M, G; default: half\n"
    "                               of the machine's physical memory)\n"
    "  --force                      replace OUT even when it is read-only\n";

const char* const kCompareHelp =
    "usage: tessaran-cli compare PICTURE_A PICTURE_B [--json]\n"
    "\n"
    "The pictures may be of any format encode reads, made grey as it makes them,\n"
    "and of any size; one of them may be '-', standard input.\n"
    "Mean squared error, its square root, PSNR and SSIM (11 x 11 Gaussian window,\n"
    "sigma 1.5) of two pictures of the same size. The JSON's meanSquaredError\n"
    "is the whole-number figure the application shows.\n";

// The limits and the default side are plain text here, while SampleCommand takes them from
// kMinimumPictureSide and its own numbers, so a change there must be repeated here.
const char* const kSampleHelp =
    "usage: tessaran-cli sample OUT [--width N] [--height N] [--format bmp|png|pgm] [--force]\n"
    "\n"
    "Writes a grey test picture drawn by the program (default 256 x 256, each\n"
    "side from 256 to 65535), as\n"
    "OUT.bmp, OUT.png or OUT.pgm, or to standard output for '-'. A read-only OUT\n"
    "is replaced only with --force.\n";

// Reads a picture the way the application opens one; nothing else will do.
bool ReadPictureFile(const std::string& path, const PictureLibrary& pictures, RasterImage& picture,
                     PictureOrigin* origin = nullptr, const ImportLimits& limits = LookingLimits()) {
    // The limits apply while the file is being opened, so the caller must choose them beforehand;
    // they cannot be tightened on the result.
    OpenResult opened = OpenInput(path, &pictures, limits);
    // On refusal picture and origin stay as they were. RefuseKind's return value is dropped,
    // because the callers return kRefused themselves.
    if (opened.kind != OpenKind::Picture) {
        RefuseKind(opened, path, "a picture");
        return false;
    }
    // The pixels themselves move: a copy of a large picture would double it.
    RasterImage& read = opened.document->rasterImage;
    // Taking the pixels leaves the opened document without them, which is harmless because it is
    // dropped on return.
    picture.pixels = std::move(read.pixels);
    picture.width = read.width;
    picture.height = read.height;
    if (origin) *origin = opened.document->origin;
    return true;
}

}  // namespace

// Settles first what the arguments alone can decide, then opens IN and branches on its kind: a
// quadtree file is handed to DecodeQuadtreeFile, a compressed file is decoded below, and another
// kind is refused. Wrong usage leaves as an exception; a refusal over size, memory or a picture
// prints its reason and returns kRefused. OUT is written last, so none of these refusals comes
// after it has been touched.
int DecodeCommand(const Args& args, const PictureLibrary& pictures) {
    const Options options(args, {"iterations", "size", "start", "reference", "format"},
                          {"trace", "json", "help", kForce});
    if (options.Has("help")) {
        std::fputs(kDecodeHelp, stdout);
        return kSuccess;
    }
    // Counted only after the help has been dealt with, so that --help works without any file
    // names.
    if (options.positional().size() != 2) throw UsageError("needs IN.tsi and OUT");
    const PictureFormat format = OutputFormat(options.positional()[1], options);
    // Zero passes are allowed and write the start picture itself.
    const int passes = static_cast<int>(options.Integer("iterations", 0, 100000, 20));
    const std::string size = options.Choice("size", {"original", "double", "half"}, "original");
    // The word black is reserved: a picture file of exactly that name has to be given with a path,
    // such as ./black.
    const std::string start = options.Value("start").value_or("black");
    const bool trace = options.Has("trace");
    // The reference feeds only the trace's figures and would have no effect on a plain decoding.
    if (options.Has("reference") && !trace) throw UsageError("--reference goes with --trace");

    // All names are gathered before any file is opened, so RefuseJobFiles can judge the inputs and
    // the output together.
    JobFiles files;
    files.inputs.push_back(options.positional()[0]);
    if (start != "black") files.inputs.push_back(start);
    if (const auto referencePath = options.Value("reference")) files.inputs.push_back(*referencePath);
    files.output = options.positional()[1];
    // An empty string means no objection; the size and memory checks below report in the same way.
    if (const std::string refusal = RefuseJobFiles(files); !refusal.empty()) throw FileNameRefusal(refusal);

    // No picture library is passed, since a picture is not accepted as IN; start and reference
    // pictures get the library through ReadPictureFile.
    OpenResult opened = OpenInput(options.positional()[0], nullptr);
    if (opened.kind == OpenKind::Quadtree) {
        // This can be refused only now, because the kind of file is not known until it has been
        // opened.
        if (trace) throw UsageError("--trace lists the iterations of a compressed file, not of a quadtree file");
        std::vector<std::uint8_t> background;
        if (start != "black") {
            RasterImage picture;
            if (!ReadPictureFile(start, pictures, picture)) return kRefused;
            background = BackgroundOf(picture);
        }
        const double factor = OutputFactor(size == "double" ? ImageSize::Double
                                           : size == "half" ? ImageSize::Half
                                                            : ImageSize::Original);
        const quadtree::QuadtreeImage& leaves = opened.document->quadtreeImage;
        // The size is checked before the memory, so a picture that is too large in any case is not
        // blamed on the memory limit.
        if (const std::string refusal = DecodingSizeRefusal(leaves.width, leaves.height, factor); !refusal.empty()) {
            std::fprintf(stderr, "tessaran-cli: %s\n", refusal.c_str());
            return kRefused;
        }
        if (const std::string refusal =
                DecodingMemoryRefusal(OutputSide(leaves.width, factor), OutputSide(leaves.height, factor),
                                      leaves.leaves.size(), platform::MemoryAvailable());
            !refusal.empty()) {
            std::fprintf(stderr, "tessaran-cli: %s (--max-memory)\n", refusal.c_str());
            return kRefused;
        }
        return DecodeQuadtreeFile(opened.document->quadtreeImage, passes, factor, background, options.positional()[1],
                                  options, pictures);
    }
    if (opened.kind != OpenKind::Compressed) return RefuseKind(opened, options.positional()[0], "a compressed file");
    // A reference into the opened document, not a copy: opened must outlive the session and the
    // trace that use it.
    const CompressedImage& set = opened.document->compressedImage;

    const double factor = OutputFactor(size == "double" ? ImageSize::Double
                                       : size == "half" ? ImageSize::Half
                                                        : ImageSize::Original);
    // The cast cuts fractions off: at a factor of 0.5 a width of 301 gives 150.5 and becomes 150.
    const int outWidth = static_cast<int>(set.width * factor);
    const int outHeight = static_cast<int>(set.height * factor);
    // The limit holds for PNG and PGM output too, although the message speaks of BMP. At double
    // size a side of 32767 gives 65534 and passes, while 32768 gives 65536 and is refused.
    if (outWidth > 65535 || outHeight > 65535) {
        std::fprintf(stderr, "tessaran-cli: a %dx%d picture is too large for a BMP of this program\n", outWidth,
                     outHeight);
        return kRefused;
    }
    // Asked before the session is built, so a decoding that is too large is turned down before its
    // output is set up.
    if (const std::string refusal =
            DecodingMemoryRefusal(static_cast<std::uint32_t>(outWidth), static_cast<std::uint32_t>(outHeight),
                                  set.blockCount(), platform::MemoryAvailable());
        !refusal.empty()) {
        std::fprintf(stderr, "tessaran-cli: %s (--max-memory)\n", refusal.c_str());
        return kRefused;
    }
    std::vector<std::uint8_t> background;  // black
    if (start != "black") {
        RasterImage picture;
        // Its top-left 256 x 256 square is repeated: the encoders' bound.
        if (!ReadPictureFile(start, pictures, picture, nullptr, ImportLimits{})) return kRefused;
        background = BackgroundOf(picture);
    }
    // The start picture, shown as iteration 0.
    RasterImage output;
    // The session works in output, which is declared before it and so outlives it. From here on
    // output has its final size and holds the start picture, and the trace relies on both.
    DecodingSession session(set, output, factor, std::move(background));
    std::optional<RasterImage> reference;
    if (const auto referencePath = options.Value("reference")) {
        RasterImage picture;
        if (!ReadPictureFile(*referencePath, pictures, picture)) return kRefused;
        // Brings the reference to the output's size, so that the trace can compare the two pixel
        // by pixel. A result without a picture carries the reason in refusal.
        workbench::FittedReference fitted =
            workbench::FitReference(picture, ShownInput(*referencePath), set.width, set.height, factor);
        if (!fitted.picture) {
            std::fprintf(stderr, "tessaran-cli: %s\n", fitted.refusal.c_str());
            return kRefused;
        }
        reference = std::move(fitted.picture);
    }
    if (trace) {
        // A picture written to standard output leaves the trace to standard error.
        std::FILE* traceOut = options.positional()[1] == "-" ? stderr : stdout;
        // The trace runs a decoder of its own over the pixels the session placed in output. The
        // session does not follow those passes, so it must not be asked for an iteration
        // afterwards.
        DecodeWithTrace(set, factor, output, passes, reference ? &*reference : nullptr, options.Has("json"), traceOut);
    } else {
        session.ShowIteration(passes);
    }
    // Both branches leave the final picture in output. Writing it before the JSON summary means
    // the summary appears only once the write has returned.
    WriteOutputPicture(output, options.positional()[1], format, pictures, Forced(options));
    if (options.Has("json") && !trace) {
        // What was decoded into what, for scripts; beside a picture on
        // standard output it goes to standard error.
        JsonObject o;
        o.Add("input", options.positional()[0]).Add("output", options.positional()[1]);
        o.Add("format", format == PictureFormat::Png ? "png" : format == PictureFormat::Pgm ? "pgm" : "bmp");
        o.Add("width", static_cast<int>(output.width)).Add("height", static_cast<int>(output.height));
        o.Add("iterations", passes).Add("size", size).Add("start", start);
        o.Add("blocks", static_cast<std::uint64_t>(set.blockCount()));
        std::fprintf(IsStandardStream(options.positional()[1]) ? stderr : stdout, "%s\n", o.str().c_str());
    }
    return kSuccess;
}

// Reads both pictures whole, insists on equal sizes, then works out all figures once and prints
// them as JSON or as one line. Differing pictures are still a success; only pictures that cannot
// be read or compared give kRefused.
int CompareCommand(const Args& args, const PictureLibrary& pictures) {
    const Options options(args, {}, {"json", "help"});
    if (options.Has("help")) {
        std::fputs(kCompareHelp, stdout);
        return kSuccess;
    }
    if (options.positional().size() != 2) throw UsageError("needs PICTURE_A and PICTURE_B");
    RasterImage a, b;
    PictureOrigin originA, originB;
    if (!ReadPictureFile(options.positional()[0], pictures, a, &originA)) return kRefused;
    {
        // The first picture is held while the second is read.
        const platform::MemoryInUse first(a.pixels.size());
        if (!ReadPictureFile(options.positional()[1], pictures, b, &originB)) return kRefused;
    }
    // This must come before the loop, which indexes both pictures with a count taken from the
    // first alone.
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "tessaran-cli: the pictures differ in size: %dx%d and %dx%d\n", a.width, a.height, b.width,
                     b.height);
        return kRefused;
    }
    // One pixel can add 255 * 255 = 65025, so a 32-bit sum could overflow after 66051 pixels,
    // fewer than a 512 x 512 picture has.
    std::uint64_t sum = 0;
    // The cast widens the product: 65535 * 65535 = 4294836225 does not fit a signed 32-bit int.
    const std::size_t n = static_cast<std::size_t>(a.width) * a.height;
    for (std::size_t i = 0; i < n; ++i) {
        // Pixels are promoted to int before the subtraction, so the difference may be negative: 10
        // - 250 gives -240, and its square is 57600.
        const int d = a.pixels[i] - b.pixels[i];
        sum += static_cast<std::uint64_t>(d * d);
    }
    // The fraction is kept here and lost in the integer division below: a sum of 10 over 4 pixels
    // gives 2.5 here and 2 there.
    const double mse = static_cast<double>(sum) / static_cast<double>(n);
    // The integer the application shows after "RMSE :" is this mean, cut to
    // a whole number; the terminal names it for what it is.
    const std::uint64_t figure = sum / n;
    const double psnr = quality::Psnr(mse);
    const double ssim = quality::Ssim(a.pixels.data(), b.pixels.data(), a.width, a.height);
    if (options.Has("json")) {
        JsonObject o;
        o.Add("width", static_cast<int>(a.width)).Add("height", static_cast<int>(a.height));
        o.Add("mse", mse, 4).Add("meanSquaredError", figure).Add("rmse", std::sqrt(mse), 4).Add("psnr", psnr, 2);
        o.Add("ssim", ssim, 4);
        o.Add("convertedA", originA.converted()).Add("convertedB", originB.converted());
        std::printf("%s\n", o.str().c_str());
    } else {
        std::string notes;
        // The loop runs over pointers, so comparing with the address of originA tells which
        // argument's name belongs to the note. Pictures without a note add nothing to the line.
        for (const auto* origin : {&originA, &originB})
            if (!origin->Note().empty())
                notes +=
                    "  (" + ShownInput(options.positional()[origin == &originA ? 0 : 1]) + " " + origin->Note() + ")";
        // A PSNR that is not finite is taken to mean identical pictures, and the other branch then
        // prints fixed figures instead of the computed ones.
        if (std::isfinite(psnr))
            std::printf("%dx%d  MSE %.4f  RMSE %.4f  PSNR %.2f dB  SSIM %.4f%s\n", a.width, a.height, mse,
                        std::sqrt(mse), psnr, ssim, notes.c_str());
        else
            std::printf("%dx%d  MSE 0  RMSE 0  PSNR inf  SSIM 1 (identical)%s\n", a.width, a.height, notes.c_str());
    }
    return kSuccess;
}

int SampleCommand(const Args& args, const PictureLibrary& pictures) {
    const Options options(args, {"width", "height", "format"}, {"help", kForce});
    if (options.Has("help")) {
        std::fputs(kSampleHelp, stdout);
        return kSuccess;
    }
    if (options.positional().size() != 1) throw UsageError("needs OUT");
    // The format is settled before the picture is drawn, from OUT's name and the options together.
    const PictureFormat format = OutputFormat(options.positional()[0], options);
    // Only sizes the readers take back.
    const int width = static_cast<int>(options.Integer("width", kMinimumPictureSide, 65535, 256));
    const int height = static_cast<int>(options.Integer("height", kMinimumPictureSide, 65535, 256));
    // The picture and the file built from it.
    platform::CheckMemory(2 * static_cast<std::uint64_t>(width) * height + 2048,
                          "a " + std::to_string(width) + " x " + std::to_string(height) + " picture");
    // The check above has to stay ahead of this allocation. It counts two bytes a pixel and 2048
    // more, so the default size asks for 2 * 256 * 256 + 2048 = 133120 bytes; its cast keeps the
    // product for the largest sides, 8589672450, from overflowing an int.
    RasterImage picture = MakeSamplePicture(width, height);
    WriteOutputPicture(picture, options.positional()[0], format, pictures, Forced(options));
    return kSuccess;
}

}  // namespace cli
