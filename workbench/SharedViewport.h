#pragma once
// The zoom and scroll that panes showing pictures of one size share, so that
// zooming or scrolling one moves the others alike: the scale (screen pixels
// per picture pixel) and the picture point at the centre of every pane. A
// pane of any size maps its points through it, so panes of different sizes
// still show the same place at the same scale.

namespace workbench {

struct PicturePoint {
    double x = 0, y = 0;
};

struct PictureArea {
    double x = 0, y = 0, width = 0, height = 0;
};

class SharedViewport {
public:
    static constexpr double kSmallestScale = 1.0 / 16;
    static constexpr double kLargestScale = 32;

    SharedViewport(int pictureWidth, int pictureHeight);

    int pictureWidth() const { return width_; }
    int pictureHeight() const { return height_; }
    double scale() const { return scale_; }
    PicturePoint centre() const { return centre_; }
    // Counts the changes, so a pane knows when to draw again.
    unsigned changes() const { return changes_; }

    // The whole picture in a pane of that size, centred.
    void Fit(int paneWidth, int paneHeight);
    // A scale about the centre (held to the bounds above).
    void SetScale(double scale);
    // Zooms by factor keeping the picture point under the screen point
    // (sx, sy) of a pane of that size where it is (as far as the centre's
    // bound allows).
    void ZoomAt(double factor, double sx, double sy, int paneWidth, int paneHeight);
    // Moves the picture by a drag of (dx, dy) screen pixels.
    void Pan(double dx, double dy);
    // The area of the picture (any corner order) as large as fits the pane.
    void ZoomToArea(PictureArea area, int paneWidth, int paneHeight);

    PicturePoint ToPicture(double sx, double sy, int paneWidth, int paneHeight) const;
    PicturePoint ToScreen(double px, double py, int paneWidth, int paneHeight) const;
    // The part of the picture a pane of that size shows, within the picture.
    PictureArea Visible(int paneWidth, int paneHeight) const;

private:
    // The centre stays on the picture, so it never scrolls wholly away.
    void HoldCentre();

    int width_, height_;
    double scale_ = 1;
    PicturePoint centre_;
    unsigned changes_ = 0;
};

}  // namespace workbench
