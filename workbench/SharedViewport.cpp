/*
 * Keeps one scale and one centre point in picture coordinates, from which ToPicture and ToScreen
 * derive the mapping for a pane of a given size. The calls that move the centre end in HoldCentre,
 * and each accepted change raises the counter by which panes notice it. Pane sizes are passed in
 * and not stored.
 */
#include "workbench/SharedViewport.h"

#include <algorithm>
#include <cmath>

namespace workbench {

// Sides below 1 are raised to 1, so the picture has an area and the centre starts in its middle.
SharedViewport::SharedViewport(int pictureWidth, int pictureHeight)
    : width_(std::max(1, pictureWidth)), height_(std::max(1, pictureHeight)), centre_{width_ / 2.0, height_ / 2.0} {}

void SharedViewport::Fit(int paneWidth, int paneHeight) {
    ZoomToArea({0, 0, static_cast<double>(width_), static_cast<double>(height_)}, paneWidth, paneHeight);
}

void SharedViewport::SetScale(double scale) {
    // A NaN would pass through clamp and spoil every later mapping, so it is dropped without
    // counting a change.
    if (!std::isfinite(scale)) return;
    scale_ = std::clamp(scale, kSmallestScale, kLargestScale);
    ++changes_;
}

void SharedViewport::ZoomAt(double factor, double sx, double sy, int paneWidth, int paneHeight) {
    // Written as a negation so that NaN is turned away too.
    if (!(factor > 0) || !std::isfinite(factor)) return;
    // Must be taken before scale_ changes. With centre 100, scale 1, a pane 400 wide and sx 300,
    // the point is 200; doubling the scale then puts the centre at 200 - 100 / 2 = 150.
    const PicturePoint under = ToPicture(sx, sy, paneWidth, paneHeight);
    scale_ = std::clamp(scale_ * factor, kSmallestScale, kLargestScale);
    // The point under the pointer stays there: solve ToScreen(under) = (sx, sy).
    centre_.x = under.x - (sx - paneWidth / 2.0) / scale_;
    centre_.y = under.y - (sy - paneHeight / 2.0) / scale_;
    HoldCentre();
    ++changes_;
}

void SharedViewport::Pan(double dx, double dy) {
    if (!std::isfinite(dx) || !std::isfinite(dy)) return;
    // The centre moves against the drag, in picture pixels: 10 screen pixels to the right at scale
    // 2 take it 5 to the left.
    centre_.x -= dx / scale_;
    centre_.y -= dy / scale_;
    HoldCentre();
    ++changes_;
}

void SharedViewport::ZoomToArea(PictureArea area, int paneWidth, int paneHeight) {
    // A drag to the left gives a negative width: x 50, width -20 becomes x 30, width 20.
    if (area.width < 0) area.x += area.width, area.width = -area.width;
    if (area.height < 0) area.y += area.height, area.height = -area.height;
    // An area of a pixel or less is a click: a pixel's area.
    area.width = std::max(area.width, 1.0);
    area.height = std::max(area.height, 1.0);
    // The tighter side decides: a 100 x 100 area in a 400 x 300 pane gets scale 3, not 4.
    const double fit = std::min(std::max(1, paneWidth) / area.width, std::max(1, paneHeight) / area.height);
    scale_ = std::clamp(fit, kSmallestScale, kLargestScale);
    centre_ = {area.x + area.width / 2, area.y + area.height / 2};
    HoldCentre();
    ++changes_;
}

PicturePoint SharedViewport::ToPicture(double sx, double sy, int paneWidth, int paneHeight) const {
    return {centre_.x + (sx - paneWidth / 2.0) / scale_, centre_.y + (sy - paneHeight / 2.0) / scale_};
}

PicturePoint SharedViewport::ToScreen(double px, double py, int paneWidth, int paneHeight) const {
    return {(px - centre_.x) * scale_ + paneWidth / 2.0, (py - centre_.y) * scale_ + paneHeight / 2.0};
}

PictureArea SharedViewport::Visible(int paneWidth, int paneHeight) const {
    const PicturePoint a = ToPicture(0, 0, paneWidth, paneHeight);
    const PicturePoint b = ToPicture(paneWidth, paneHeight, paneWidth, paneHeight);
    // Both corners are clamped, so the margin around a small picture is not counted as visible.
    const double x0 = std::clamp(a.x, 0.0, double(width_)), y0 = std::clamp(a.y, 0.0, double(height_));
    const double x1 = std::clamp(b.x, 0.0, double(width_)), y1 = std::clamp(b.y, 0.0, double(height_));
    return {x0, y0, x1 - x0, y1 - y0};
}

void SharedViewport::HoldCentre() {
    centre_.x = std::clamp(centre_.x, 0.0, double(width_));
    centre_.y = std::clamp(centre_.y, 0.0, double(height_));
}

}  // namespace workbench
