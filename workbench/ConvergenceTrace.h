#pragma once
// The figures of a decoding, iteration by iteration: the mean squared error
// of each iterate against a reference picture, and the change from the one
// before (the mean squared difference of iterates n - 1 and n), which shows
// the convergence when there is no reference.
//
// The window's own stepping feeds it (Observe): Next gives iterate n + 1 right
// after iterate n, so its change costs one comparison, and the iterate is
// kept for the next one. Figures the window has not shown (a reference chosen
// late, a plot opened late, a run ahead of the window) come from a decoding of
// the trace's own, one pass at a time (StepAhead), from the start picture; the
// window's picture is never touched. Figures depend only on the iteration, so
// each is worked out once.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "codec/CompressedImage.h"
#include "codec/Decoder.h"
#include "codec/quadtree/QuadtreeImage.h"

namespace workbench {

struct IterationFigures {
    std::optional<double> referenceMse;  // against the reference
    std::optional<double> changeMse;     // against the iterate before; none for 0
};

// One pass more of a decoding that is watched: pixels, iterate n, becomes
// iterate n + 1, whose figures come back: its change from n and, with a
// reference (of as many pixels), its error against it.
IterationFigures DecodeStep(Decoder& decoder, std::vector<std::uint8_t>& pixels, const std::uint8_t* reference);

class ConvergenceTrace {
public:
    // set is decoded at factor from start, the picture of iteration 0 (of the
    // output's size).
    ConvergenceTrace(const CompressedImage& set, double factor, std::vector<std::uint8_t> start);
    // The same for an adaptive partition's set.
    ConvergenceTrace(const quadtree::QuadtreeImage& set, double factor, std::vector<std::uint8_t> start);

    int pictureWidth() const { return width_; }
    int pictureHeight() const { return height_; }

    // A reference of the output's size; the figures against the old one go.
    void SetReference(std::vector<std::uint8_t> reference);
    void ClearReference();
    bool hasReference() const { return !reference_.empty(); }

    // The window shows iterate n: pixels of the output's size.
    void Observe(int iteration, const std::uint8_t* pixels);

    // Works out, one pass at a time, every figure missing up to target; true
    // while there is more to do, so the caller can spread the work.
    bool StepAhead(int target);
    // True when every figure up to target is known.
    bool Complete(int target) const;

    // Figures of iteration n (empty ones when not yet known).
    IterationFigures Figures(int iteration) const;
    // One past the highest iteration with any figure known.
    int knownCount() const { return static_cast<int>(figures_.size()); }

private:
    struct Iterate {
        int iteration = -1;
        std::vector<std::uint8_t> pixels;
    };
    bool Missing(int iteration) const;
    // The picture shown at an iteration of the trace's own decoding: an
    // adaptive partition's iterate through its restoration filter after a
    // pass or more, else the iterate.
    std::vector<std::uint8_t> Shown(const Iterate& iterate) const;
    void Record(int iteration, const std::uint8_t* pixels, const Iterate& before);
    IterationFigures& At(int iteration);

    const CompressedImage set_;  // a copy: shares the arrays, so it may outlive the window
    int width_, height_;
    std::size_t size_;
    std::vector<std::uint8_t> start_;
    std::vector<std::uint8_t> reference_;
    std::vector<IterationFigures> figures_;
    Iterate last_;  // the window's iterate seen last
    Iterate work_;  // the trace's own decoding
    Decoder decoder_;
    std::shared_ptr<const quadtree::QuadtreeImage> quadtree_;  // decoded in place of set_ when set
    double factor_ = 1.0;
};

}  // namespace workbench
