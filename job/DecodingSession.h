#pragma once
// A decoding, for the decoding window and the command-line tool alike: the
// output picture sized by the factor, the start picture, and the iteration
// now shown.
//
// A decoding pass reads nothing but the picture it rewrites, so the picture
// of iteration n + 1 is one more pass over the picture of iteration n: Next
// costs one pass. Going back cannot undo a pass, so Previous fills the start
// picture again and runs n - 1 passes, exactly as if it had never moved.
// An adaptive partition's passes run over an iterate of the session's own;
// the output shows it through the set's restoration filter after one pass
// or more (QuadtreeImage.h).

#include <cstdint>
#include <memory>
#include <vector>

#include "codec/CompressedImage.h"
#include "files/RasterImage.h"

class Decoder;
namespace quadtree {
struct QuadtreeImage;
}

// The "Image size" choices. The numbers are the codes the profile keeps.
enum class ImageSize : int {
    Original = 0,
    Double = 1,
    Half = 2,
};

// The factor of an image size: 1, 2 or 0.5; any other code keeps the
// original size.
double OutputFactor(ImageSize imageSize);

// floor(F * side), as a 16-bit side: 513 at half size gives 256.
std::uint16_t OutputSide(std::uint16_t side, double factor);

// The side of the square a start picture repeats.
inline constexpr int kBackgroundSide = 256;

// Every output pixel (y, x) takes background[(y % 256) * 256 + x % 256]; a
// background of other than 65,536 bytes gives black.
void FillStartPicture(RasterImage& output, const std::vector<std::uint8_t>& background);

// The top-left 256 x 256 square of a picture at least that large, as a
// background; nothing (so black) for a smaller one.
std::vector<std::uint8_t> BackgroundOf(const RasterImage& picture);

class DecodingSession {
public:
    // Sizes output for set at factor and shows iteration 0. set and output
    // must outlive the session.
    DecodingSession(const CompressedImage& set, RasterImage& output, double factor,
                    std::vector<std::uint8_t> background);
    ~DecodingSession();
    DecodingSession(DecodingSession&&) noexcept;
    // The same for an adaptive partition's set.
    DecodingSession(const quadtree::QuadtreeImage& set, RasterImage& output, double factor,
                    std::vector<std::uint8_t> background);

    int iteration() const { return iteration_; }
    // The picture of iteration 0.
    RasterImage StartPicture() const;
    void Next();
    void Previous();  // stays at 0 from 0
    // Fills the start picture and runs n passes.
    void ShowIteration(int n);

private:
    void RunPasses(int passes);
    void ShowQuadtreeIterate();

    const CompressedImage& set_;
    RasterImage& output_;
    std::vector<std::uint8_t> background_;
    std::unique_ptr<Decoder> decoder_;  // made once, for every pass
    int iteration_ = 0;
    const quadtree::QuadtreeImage* quadtree_ = nullptr;  // decoded in place of set_ when set
    std::vector<std::uint8_t> iterate_;                  // the quadtree's passes run over it
    double factor_ = 1.0;
};
