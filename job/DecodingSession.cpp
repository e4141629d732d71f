/*
 * Turns a compressed set into a picture by running decoding passes from a start picture, and keeps
 * count of them. Both constructors size the output and show iteration 0; from there Next adds a
 * pass, while Previous and ShowIteration begin again from the start picture. A fixed-grid set is
 * decoded directly in output_, so nothing else may alter that picture between passes. A quadtree
 * set is decoded in iterate_, and ShowQuadtreeIterate then writes the visible form to output_.
 */
#include "job/DecodingSession.h"

#include <algorithm>

#include "codec/Decoder.h"
#include "codec/quadtree/QuadtreeImage.h"

double OutputFactor(ImageSize imageSize) {
    switch (imageSize) {
    case ImageSize::Double: return 2.0;
    case ImageSize::Half: return 0.5;
    default: return 1.0;
    }
}

std::uint16_t OutputSide(std::uint16_t side, double factor) {
    // The product must fit 16 bits, so a side to be doubled may be at most 32,767.
    return static_cast<std::uint16_t>(static_cast<int>(side * factor));
}

void FillStartPicture(RasterImage& output, const std::vector<std::uint8_t>& background) {
    const int W = output.width, H = output.height;
    if (background.size() != static_cast<std::size_t>(kBackgroundSide) * kBackgroundSide) {
        std::fill(output.pixels.begin(), output.pixels.end(), 0);
        return;
    }
    for (int y = 0; y < H; ++y) {
        const std::uint8_t* source =
            background.data() + static_cast<std::size_t>(y % kBackgroundSide) * kBackgroundSide;
        std::uint8_t* out = output.pixels.data() + static_cast<std::size_t>(y) * W;
        // The last run is cut at the right edge: a width of 600 is filled by runs of 256, 256 and
        // 88.
        for (int x = 0; x < W; x += kBackgroundSide) std::copy_n(source, std::min(kBackgroundSide, W - x), out + x);
    }
}

std::vector<std::uint8_t> BackgroundOf(const RasterImage& picture) {
    std::vector<std::uint8_t> background;
    if (picture.width < kBackgroundSide || picture.height < kBackgroundSide || !picture.complete()) return background;
    background.resize(static_cast<std::size_t>(kBackgroundSide) * kBackgroundSide);
    for (int y = 0; y < kBackgroundSide; ++y)
        std::copy_n(picture.pixels.data() + static_cast<std::size_t>(y) * picture.width, kBackgroundSide,
                    background.data() + static_cast<std::size_t>(y) * kBackgroundSide);
    return background;
}

DecodingSession::DecodingSession(const CompressedImage& set, RasterImage& output, double factor,
                                 std::vector<std::uint8_t> background)
    : set_(set),
      output_(output),
      background_(std::move(background)),
      decoder_(std::make_unique<Decoder>(set, factor, OutputSide(set.width, factor), OutputSide(set.height, factor))) {
    // The size must be set before ShowIteration, which fills and decodes the output at its current
    // width and height.
    output_.Allocate(OutputSide(set.width, factor), OutputSide(set.height, factor));
    ShowIteration(0);
}

DecodingSession::~DecodingSession() = default;
DecodingSession::DecodingSession(DecodingSession&&) noexcept = default;
namespace {
// Gives the reference set_ something to bind to in a quadtree session. It has static lifetime, so
// it outlives the sessions that refer to it, and RunPasses returns before reading it.
const CompressedImage kNoFixedGridSet;
}

DecodingSession::DecodingSession(const quadtree::QuadtreeImage& set, RasterImage& output, double factor,
                                 std::vector<std::uint8_t> background)
    : set_(kNoFixedGridSet), output_(output), background_(std::move(background)), quadtree_(&set), factor_(factor) {
    output_.Allocate(OutputSide(set.width, factor), OutputSide(set.height, factor));
    ShowIteration(0);
}

// Filled into a picture of its own, so the iteration now shown is not disturbed.
RasterImage DecodingSession::StartPicture() const {
    RasterImage start;
    start.Allocate(output_.width, output_.height);
    FillStartPicture(start, background_);
    return start;
}

void DecodingSession::Next() {
    RunPasses(1);
    ++iteration_;
    ShowQuadtreeIterate();
}

void DecodingSession::Previous() {
    if (iteration_ > 0) ShowIteration(iteration_ - 1);
}

void DecodingSession::ShowIteration(int n) {
    FillStartPicture(output_, background_);
    // Taken before any pass runs, while output_ still holds the bare start picture.
    if (quadtree_) iterate_ = output_.pixels;
    RunPasses(n);
    iteration_ = n;
    ShowQuadtreeIterate();
}

void DecodingSession::ShowQuadtreeIterate() {
    if (!quadtree_ || iterate_.size() != output_.pixels.size()) return;
    // Relies on iteration_ being updated first. At 0 the start picture is shown as it is, without
    // the set's filter.
    if (iteration_ == 0)
        output_.pixels = iterate_;
    else
        quadtree::ShowDecoded(*quadtree_, iterate_.data(), output_.pixels.data(), output_.width, output_.height,
                              factor_);
}

void DecodingSession::RunPasses(int passes) {
    if (quadtree_) {
        if (passes > 0 && !iterate_.empty())
            quadtree::DecodeIterations(*quadtree_, passes, iterate_.data(), output_.width, output_.height, factor_);
        return;
    }
    if (passes <= 0 || !set_.arrays || output_.pixels.empty()) return;
    decoder_->Run(passes, output_.pixels.data());
}
