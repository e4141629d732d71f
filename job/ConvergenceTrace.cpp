/*
 * Gathers, for the iterations of a decoding, the mean squared change from the iterate before and
 * the mean squared error against an optional reference picture. Figures come in two ways: Observe
 * measures the iterates it is handed, and StepAhead runs a decoding of its own, at most one pass a
 * call, to fill what is still missing. Both write into figures_, indexed by iteration, and leave a
 * figure already there alone. Changing the reference drops only the errors measured against it,
 * since the changes do not depend on it.
 */
#include "job/ConvergenceTrace.h"

#include <algorithm>

#include "job/PictureError.h"

namespace workbench {

ConvergenceTrace::ConvergenceTrace(const CompressedImage& set, double factor, std::vector<std::uint8_t> start)
    : set_(set),
      width_(static_cast<int>(set.width * factor)),
      height_(static_cast<int>(set.height * factor)),
      size_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)),
      start_(std::move(start)) {
    codec_.outputScale = factor;
    // Cut or padded with black to one byte per output pixel, so a start picture of another length
    // cannot make a pass or a measurement run past its end.
    start_.resize(size_, 0);
}

ConvergenceTrace::ConvergenceTrace(const quadtree::QuadtreeImage& set, double factor, std::vector<std::uint8_t> start)
    : width_(static_cast<int>(set.width * factor)),
      height_(static_cast<int>(set.height * factor)),
      size_(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_)),
      start_(std::move(start)),
      quadtree_(std::make_shared<const quadtree::QuadtreeImage>(set)),
      factor_(factor) {
    start_.resize(size_, 0);
}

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

// Grows the table on demand, leaving skipped iterations without figures. The iteration must not be
// negative; Observe turns such numbers away before they get here.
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
    // Iteration 0 has no predecessor, so its change never counts as missing; nor does an error
    // while there is no reference.
    return (iteration > 0 && !f.changeMse) || (hasReference() && !f.referenceMse);
}

bool ConvergenceTrace::Complete(int target) const {
    for (int n = 0; n <= target; ++n)
        if (Missing(n)) return false;
    return true;
}

void ConvergenceTrace::Record(int iteration, const std::uint8_t* pixels, const Iterate& before) {
    IterationFigures& f = At(iteration);
    // A change is measured only against the direct predecessor. After a jump from iteration 3 to 7
    // it stays unset, for StepAhead to fill.
    if (iteration > 0 && !f.changeMse && before.iteration == iteration - 1)
        f.changeMse = MeanSquaredError(before.pixels.data(), pixels, size_);
    if (hasReference() && !f.referenceMse) f.referenceMse = MeanSquaredError(pixels, reference_.data(), size_);
}

void ConvergenceTrace::Observe(int iteration, const std::uint8_t* pixels) {
    if (iteration < 0 || size_ == 0) return;
    const bool follows = last_.iteration == iteration - 1 && last_.pixels.size() == size_;
    if (follows) {
        // The usual step, Next: both figures and the kept iterate in one pass.
        IterationFigures& f = At(iteration);
        const bool measure = hasReference() && !f.referenceMse;
        // TakeStep also brings last_.pixels up to date, which is why only the other branch assigns
        // it.
        const StepSums sums = TakeStep(pixels, last_.pixels.data(), measure ? reference_.data() : nullptr, size_);
        if (!f.changeMse) f.changeMse = static_cast<double>(sums.change) / static_cast<double>(size_);
        if (measure) f.referenceMse = static_cast<double>(sums.toReference) / static_cast<double>(size_);
    } else {
        // Must come before the assign below, as it measures against the iterate still held in
        // last_.
        if (Missing(iteration)) Record(iteration, pixels, last_);
        last_.pixels.assign(pixels, pixels + size_);
    }
    last_.iteration = iteration;
}

// Returns true while figures up to target are still missing, so a caller can repeat it in small
// steps until it gives false.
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
    if (work_.iteration == first) {
        Record(first, work_.pixels.data(), workBefore_);
        if (!Missing(first)) return !Complete(target);
    }
    // A pass cannot be undone. With work_ at 5 and iteration 2 missing, this call goes back to 0
    // and two more calls reach 2.
    if (work_.iteration < 0 || work_.iteration >= first) {
        work_.iteration = 0;
        work_.pixels = start_;
        workBefore_.iteration = -1;
        Record(0, work_.pixels.data(), workBefore_);
        return !Complete(target);
    }
    // The swap keeps the current iterate as the predecessor; the copy is needed because the pass
    // rewrites its picture in place.
    std::swap(workBefore_, work_);
    work_.pixels = workBefore_.pixels;
    if (quadtree_) {
        quadtree::DecodeIterations(*quadtree_, 1, work_.pixels.data(), width_, height_, factor_);
    } else {
        const TransformArrays& a = *set_.arrays;
        codec_.DecodeIterations(1, work_.pixels.data(), width_, height_, set_.width, set_.height, a.scales.data(),
                                a.offsets.data(), a.isometries.data(), a.domainX.data(), a.domainY.data(),
                                set_.scaleStep, set_.offsetStep);
    }
    // After the swap work_ still carries an older number, so the new one is counted from
    // workBefore_.
    work_.iteration = workBefore_.iteration + 1;
    Record(work_.iteration, work_.pixels.data(), workBefore_);
    return !Complete(target);
}

}  // namespace workbench
