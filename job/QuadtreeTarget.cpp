/*
 * Tries the largest tolerance, then the smallest, then narrows the gap between them until it is
 * small or a try is stopped. One lambda runs each attempt and records the best fit in the result,
 * while the loop only moves its two bounds by the yes or no it gets back.
 */
#include "job/QuadtreeTarget.h"

#include <algorithm>
#include <cmath>

#include "files/QuadtreeFile.h"

QuadtreeTargetResult FitQuadtreeToSize(const quadtree::Request& request, std::uint64_t targetBytes, int threads,
                                       const QuadtreeEncodeCall& encode) {
    QuadtreeTargetResult result;
    // Encodes at tolerance; true when its file fits, and the best is then
    // the smallest tolerance that did.
    auto consider = [&](double tolerance) {
        quadtree::QuadtreeImage set;
        quadtree::Request attempt = request;
        attempt.tolerance = tolerance;
        // Each attempt has empty tiles, so it must start at the first row whatever row the
        // caller's request named.
        attempt.startRow = 0;
        attempt.finished = &set;
        quadtree::Tiles tiles;
        quadtree::Control control;
        control.threads = threads;
        quadtree::CheckSearchMemory(attempt);
        const bool finished = encode(control, attempt, tiles);
        result.cpuSeconds += static_cast<double>(control.userCpuMicroseconds.load()) / 1e6;
        if (!finished) {
            result.stopped = true;
            return false;
        }
        set.meanSquaredError = static_cast<std::uint16_t>(std::min(control.meanSquaredError.load(), 65535));
        set.encodingSeconds = static_cast<std::uint32_t>(result.cpuSeconds) % 65536;
        std::vector<std::uint8_t> bytes = QuadtreeFileBytes(set);
        const bool fits = bytes.size() <= targetBytes;
        if (fits && (!result.set || tolerance < result.tolerance)) {
            result.set = std::move(set);
            result.tiles = std::move(tiles);
            result.meanSquaredError = control.meanSquaredError.load();
            result.bytes = std::move(bytes);
            result.tolerance = tolerance;
        } else if (!fits && !result.set) {
            result.smallestBytes = bytes.size();
        }
        return fits;
    };
    double low = quadtree::kMinimumTolerance, high = quadtree::kMaximumTolerance;
    // The largest tolerance goes first: when even its file is too long the search ends there, with
    // smallestBytes set and no set.
    if (!consider(high) || result.stopped) return result;
    if (!consider(low) && !result.stopped) {
        // Bisection on the logarithm: the file's size against the tolerance
        // is smooth there.
        for (int step = 0; step < 12 && high / low > 1.005 && !result.stopped; ++step) {
            // The geometric mean halves the logarithm of high / low: between 1 and 16 it tries 4,
            // leaving a ratio of 4 on either side. Until a stop, high has fitted and low has not.
            const double middle = std::sqrt(low * high);
            if (consider(middle))
                high = middle;
            else
                low = middle;
        }
    }
    // A stop withdraws even a fit found earlier, so a set is present only after a search that ran
    // to its end.
    if (result.stopped) result.set.reset();
    return result;
}
