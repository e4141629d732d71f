#pragma once
// The system's in-memory picture: one byte per pixel, its grey level, rows
// from the top with no gaps; pixel (x, y) is pixels[y * width + x].

#include <cstdint>
#include <vector>

namespace platform {
class File;
}
struct PictureOrigin;

// Smallest side the readers accept, the encoders' bound.
constexpr int kMinimumPictureSide = 256;

struct RasterImage {
    std::vector<std::uint8_t> pixels;  // owned; empty until read or sized
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::uint32_t bmpBlockSize = 0;  // padded pixel block of the last BMP read or written

    bool ownsPixels() const { return !pixels.empty(); }
    // True when the buffer holds every pixel the size promises; nothing that
    // fails this reaches the codec or the views.
    bool complete() const {
        return width > 0 && height > 0 && pixels.size() >= static_cast<std::size_t>(width) * height;
    }
    // Sets the size and a buffer of that many pixels, all set to value.
    void Allocate(std::uint16_t w, std::uint16_t h, std::uint8_t value = 0);

    // Reads an uncompressed 8-bit BMP (offset 1078) from the file's position;
    // true when it was read and is at least minimumSide x minimumSide (the
    // encoders' 256 x 256 unless a reader that only looks asks for less). A colour table other
    // than the grey ramp gives the levels by the grey rule (GreyConversion.h),
    // which origin, when given, is told. A picture larger than the memory
    // budget leaves as platform::OverBudget before anything is allocated.
    bool ReadBmp(platform::File& file, PictureOrigin* origin = nullptr, int minimumSide = kMinimumPictureSide);
    // Writes the picture as an 8-bit BMP with a grey colour table. Always true.
    bool WriteBmp(platform::File& file);
};
