/*
 * Collects per-iteration error figures from two sources that share figures_. Observe measures the
 * iterates the window passes in, keeping the newest in last_, while StepAhead advances a separate
 * decoding in work_ to fill the gaps. Missing decides what is still owed, and a figure already
 * present is kept by both paths. Changing the reference drops only the reference figures, so the
 * changes between iterates survive.
 */
#include "workbench/ConvergenceTrace.h"

#include <algorithm>

#include "workbench/PictureError.h"

namespace workbench {

IterationFigures DecodeStep(Decoder& decoder, std::vector<std::uint8_t>& pixels, const std::uint8_t* reference) {
    // The decoder overwrites pixels in place, so iterate n has to be copied before the pass to
    // measure the change.
    std::vector<std::uint8_t> before = pixels;
    decoder.Run(1, pixels.data());
    IterationFigures figures;
    const std::size_t n = pixels.size();
    if (n == 0) {
        figures.changeMse = 0.0;
        if (reference) figures.referenceMse = 0.0;
        return figures;
    }
    const StepSums sums = TakeStep(pixels.data(), before.data(), reference, n);
    figures.changeMse = static_cast<double>(sums.change) / static_cast<double>(n);
    if (reference) figures.referenceMse = static_cast<double>(sums.toReference) / static_cast<double>(n);
    return figures;
}

ConvergenceTrace::ConvergenceTrace(const CompressedImage& set, double factor, std::vector<std::uint8_t> start)
    : set_(set),
      width_(static_cast<int>(set.width * factor)),
      height_(static_cast<int>(set.height * factor)),
      size_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)),
      start_(std::move(start)),
      decoder_(set, factor, width_, height_) {
    // A start picture of another length is cut or padded with zeros, since the passes and
    // comparisons work on size_ pixels.
    start_.resize(size_, 0);
}

ConvergenceTrace::ConvergenceTrace(const quadtree::QuadtreeImage& set, double factor, std::vector<std::uint8_t> start)
    : width_(static_cast<int>(set.width * factor)),
      height_(static_cast<int>(set.height * factor)),
      size_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)),
      start_(std::move(start)),
      decoder_(CompressedImage{}, factor, width_, height_),
      quadtree_(std::make_shared<const quadtree::QuadtreeImage>(set)),
      factor_(factor) {
    start_.resize(size_, 0);
}

// The new reference is cut or zero-padded to size_ so that comparisons cannot read past its end.
void ConvergenceTrace::SetReference(std::vector<std::uint8_t> reference) {
    reference_ = std::move(reference);
    reference_.resize(size_, 0);
    for (IterationFigures& f : figures_) f.referenceMse.reset();
    // The iterate in hand is measured at once, so the window's own need not wait.
    if (last_.iteration >= 0)
        At(last_.iteration).referenceMse = MeanSquaredError(last_.pixels.data(), reference_.data(), size_);
}

void ConvergenceTrace::ClearReference() {
    reference_.clear();
    for (IterationFigures& f : figures_) f.referenceMse.reset();
}

// Grows the list with empty figures up to iteration, which must not be negative. Growing may move
// the elements, so a reference returned earlier must not be used after another call.
IterationFigures& ConvergenceTrace::At(int iteration) {
    if (static_cast<std::size_t>(iteration) >= figures_.size())
        figures_.resize(static_cast<std::size_t>(iteration) + 1);
    return figures_[static_cast<std::size_t>(iteration)];
}

IterationFigures ConvergenceTrace::Figures(int iteration) const {
    if (iteration < 0 || static_cast<std::size_t>(iteration) >= figures_.size()) return {};
    return figures_[static_cast<std::size_t>(iteration)];
}

bool ConvergenceTrace::Missing(int iteration) const {
    const IterationFigures f = Figures(iteration);
    // Iteration 0 has no predecessor, so its change is never owed; without a reference it is
    // complete from the start.
    return (iteration > 0 && !f.changeMse) || (hasReference() && !f.referenceMse);
}

std::vector<std::uint8_t> ConvergenceTrace::Shown(const Iterate& iterate) const {
    // Iteration 0 is the start picture and skips the filter, as does a set whose filter is off.
    if (!quadtree_ || iterate.iteration <= 0 || !quadtree_->filter.on()) return iterate.pixels;
    std::vector<std::uint8_t> shown(iterate.pixels.size());
    quadtree::ShowDecoded(*quadtree_, iterate.pixels.data(), shown.data(), width_, height_, factor_);
    return shown;
}

bool ConvergenceTrace::Complete(int target) const {
    for (int n = 0; n <= target; ++n)
        if (Missing(n)) return false;
    return true;
}

// Fills in only what is absent. The change needs the direct predecessor, so callers without one
// pass an empty Iterate, whose iteration is -1.
void ConvergenceTrace::Record(int iteration, const std::uint8_t* pixels, const Iterate& before) {
    IterationFigures& f = At(iteration);
    if (iteration > 0 && !f.changeMse && before.iteration == iteration - 1)
        f.changeMse = MeanSquaredError(before.pixels.data(), pixels, size_);
    if (hasReference() && !f.referenceMse) f.referenceMse = MeanSquaredError(pixels, reference_.data(), size_);
}

void ConvergenceTrace::Observe(int iteration, const std::uint8_t* pixels) {
    if (iteration < 0 || size_ == 0) return;
    // The size test also keeps a first call with iteration 0 out of this path: last_.iteration is
    // then -1, which would match, but its pixels are still empty.
    const bool follows = last_.iteration == iteration - 1 && last_.pixels.size() == size_;
    if (follows) {
        // The usual step, Next: both figures and the kept iterate in one pass.
        IterationFigures& f = At(iteration);
        const bool measure = hasReference() && !f.referenceMse;
        // TakeStep also copies pixels into last_.pixels, which is why this branch updates nothing
        // but the iteration number afterwards.
        const StepSums sums = TakeStep(pixels, last_.pixels.data(), measure ? reference_.data() : nullptr, size_);
        if (!f.changeMse) f.changeMse = static_cast<double>(sums.change) / static_cast<double>(size_);
        if (measure) f.referenceMse = static_cast<double>(sums.toReference) / static_cast<double>(size_);
    } else {
        // After a jump, say from 3 to 7, there is no iterate 6 to compare with, so only the
        // reference figure can be recorded; the change is left to StepAhead. This must come before
        // last_ is overwritten.
        if (Missing(iteration)) Record(iteration, pixels, last_);
        last_.pixels.assign(pixels, pixels + size_);
    }
    last_.iteration = iteration;
}

bool ConvergenceTrace::StepAhead(int target) {
    if (size_ == 0 || (!set_.arrays && !quadtree_)) return false;
    int first = -1;
    for (int n = 0; n <= target; ++n)
        if (Missing(n)) {
            first = n;
            break;
        }
    if (first < 0) return false;
    // The trace's decoding goes on from where it stands while that is before
    // what is missing (one pass a figure); else it starts again from the start.
    // Every step records the change of its iterate, so only a figure against
    // a reference can be missing at the iterate in hand.
    if (work_.iteration == first) {
        Record(first, Shown(work_).data(), Iterate{});
        if (!Missing(first)) return !Complete(target);
    }
    // If 3 is the first gap and work_ stands at 5, this call only goes back to iteration 0; the
    // next three calls decode 1, 2 and 3. Returning here keeps each call to at most one pass.
    if (work_.iteration < 0 || work_.iteration >= first) {
        work_.iteration = 0;
        work_.pixels = start_;
        Record(0, work_.pixels.data(), Iterate{});
        return !Complete(target);
    }
    IterationFigures step;
    if (quadtree_) {
        // The same step as DecodeStep's, with the adaptive partition's
        // passes, between the pictures shown.
        std::vector<std::uint8_t> before = Shown(work_);
        quadtree::DecodeIterations(*quadtree_, 1, work_.pixels.data(), width_, height_, factor_);
        // The number is raised by one because Shown skips the filter at iteration 0, and the
        // picture after the first pass needs it.
        const std::vector<std::uint8_t> after = Shown(Iterate{work_.iteration + 1, work_.pixels});
        const StepSums sums =
            TakeStep(after.data(), before.data(), hasReference() ? reference_.data() : nullptr, size_);
        step.changeMse = static_cast<double>(sums.change) / static_cast<double>(size_);
        if (hasReference()) step.referenceMse = static_cast<double>(sums.toReference) / static_cast<double>(size_);
    } else {
        step = DecodeStep(decoder_, work_.pixels, hasReference() ? reference_.data() : nullptr);
    }
    IterationFigures& f = At(++work_.iteration);
    // Figures the window has already supplied stay; the step fills only the empty ones.
    if (!f.changeMse) f.changeMse = step.changeMse;
    if (step.referenceMse && !f.referenceMse) f.referenceMse = step.referenceMse;
    return !Complete(target);
}

}  // namespace workbench
