/*
 * Prints what the workbench code works out about a transform set, as plain lines or as one JSON
 * object a line. One function walks the range blocks and prints the facts of each; the other steps
 * a decoder one pass at a time and prints one error figure per pass. The figures come from the
 * workbench functions, and only the choice of fields and their formatting is done here. The two
 * share no state, but the trace decodes in place, so the caller's picture must already have its
 * size and start pixels.
 */
#include "cli/BlockListing.h"

#include <cmath>
#include <string>

#include "cli/Json.h"
#include "codec/Decoder.h"
#include "workbench/BlockFacts.h"
#include "workbench/ConvergenceTrace.h"
#include "workbench/PictureError.h"

namespace cli {
namespace {

// The format must take exactly one double. A text longer than 63 characters is cut by snprintf,
// not written past the buffer.
std::string Number(const char* format, double value) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, value);
    return buffer;
}

// Equal pictures have an error of 0 and so no finite PSNR; they read "inf" without the unit.
std::string PsnrText(double mse) {
    const double psnr = workbench::Psnr(mse);
    return std::isfinite(psnr) ? Number("%.2f dB", psnr) : "inf";
}

}  // namespace

// A set without arrays prints nothing. The placement is made at factor 1.0, so positions are
// pixels of the picture at its original size.
void PrintBlocks(const CompressedImage& set, const std::vector<std::uint32_t>* bestError, bool json) {
    if (!set.arrays) return;
    const workbench::BlockPlacement placement(set.width, set.height, 1.0);
    for (std::size_t k = 0; k < placement.count(); ++k) {
        const auto f = workbench::DescribeBlock(placement, *set.arrays, set.scaleStep, set.offsetStep, k);
        // The first block without facts ends the list; later blocks are not tried.
        if (!f) break;
        // The list of errors may be null or shorter than the set; a block past its end is still
        // printed, just without an error.
        const bool hasError = bestError && k < bestError->size();
        if (json) {
            JsonObject o;
            o.Add("block", static_cast<std::uint64_t>(k)).Add("x", f->range.x).Add("y", f->range.y);
            o.Add("domainX", f->domain.x).Add("domainY", f->domain.y);
            // These two keys are present only for a moved domain, so a script must treat them as
            // optional.
            if (f->domainMoved)
                o.Add("storedDomainX", static_cast<int>(f->storedDomainX))
                    .Add("storedDomainY", static_cast<int>(f->storedDomainY));
            o.Add("isometry", f->isometry).Add("isometryWords", workbench::IsometryWords(f->isometry));
            o.Add("scaleIndex", f->scaleIndex).Add("scale", f->scale, 4);
            o.Add("offsetIndex", f->offsetIndex).Add("offset", f->offset, 1);
            if (hasError) o.Add("bestError", static_cast<std::uint64_t>((*bestError)[k]));
            std::printf("%s\n", o.str().c_str());
            continue;
        }
        std::string line = "block " + std::to_string(k) + " at " + std::to_string(f->range.x) + "," +
                           std::to_string(f->range.y) + ": domain " + std::to_string(f->domain.x) + "," +
                           std::to_string(f->domain.y);
        if (f->domainMoved)
            line += " (stored " + std::to_string(f->storedDomainX) + "," + std::to_string(f->storedDomainY) +
                    ", outside the picture)";
        line += ", " + std::string(workbench::IsometryWords(f->isometry)) + " (" + std::to_string(f->isometry) +
                "), scale " + std::to_string(f->scaleIndex) + " = " + Number("%.4f", f->scale) + ", offset " +
                std::to_string(f->offsetIndex) + " = " + Number("%g", f->offset);
        if (hasError) line += ", best error " + std::to_string((*bestError)[k]);
        std::printf("%s\n", line.c_str());
    }
}

void DecodeWithTrace(const CompressedImage& set, double factor, RasterImage& output, int passes,
                     const RasterImage* reference, bool json, std::FILE* out) {
    const std::size_t n = output.pixels.size();
    Decoder decoder(set, factor, output.width, output.height);
    auto print = [&](int iteration, double mse) {
        if (json) {
            JsonObject o;
            o.Add("iteration", iteration);
            // The keys change with the meaning of the figure, so a script cannot take a change
            // between passes for an error against the reference.
            o.Add(reference ? "mse" : "changeMse", mse, 4)
                .Add(reference ? "psnr" : "changePsnr", workbench::Psnr(mse), 2);
            std::fprintf(out, "%s\n", o.str().c_str());
        } else {
            std::fprintf(out, "iteration %d  %s %.4f  PSNR %s\n", iteration, reference ? "MSE" : "change MSE", mse,
                         PsnrText(mse).c_str());
        }
    };
    // The count n comes from output alone, so reference must hold at least as many pixels. With
    // passes 0 this is the only line printed.
    if (reference) print(0, workbench::MeanSquaredError(output.pixels.data(), reference->pixels.data(), n));
    for (int i = 1; i <= passes; ++i) {
        const workbench::IterationFigures figures =
            workbench::DecodeStep(decoder, output.pixels, reference ? reference->pixels.data() : nullptr);
        // The figure is picked by the same test that chose the pointer given to DecodeStep; the
        // two must change together, or an empty figure could be read.
        print(i, reference ? *figures.referenceMse : *figures.changeMse);
    }
}

}  // namespace cli
