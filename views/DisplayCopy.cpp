/*
 * Copies a raster of one byte per pixel, row by row, into a Qt grey image whose rows may be
 * longer, and works out row and scroll step sizes.
 */
#include "views/DisplayCopy.h"

#include <cstring>

#include "files/RasterImage.h"

// Width 5 gives (40 + 31) / 32 = 2 words, so 8 bytes.
int DisplayRowBytes(int width) { return ((width * 8 + 31) / 32) * 4; }

void BuildDisplayCopy(const RasterImage& picture, QImage& copy) {
    const int W = picture.width, H = picture.height;
    if (!picture.complete()) {
        copy = QImage();
        return;
    }
    if (copy.width() != W || copy.height() != H || copy.format() != QImage::Format_Grayscale8)
        copy = QImage(W, H, QImage::Format_Grayscale8);
    // Clears the row padding too, which the copies below do not write.
    std::memset(copy.bits(), 0, static_cast<std::size_t>(copy.sizeInBytes()));
    for (int y = 0; y < H; ++y)
        std::memcpy(copy.scanLine(y), picture.pixels.data() + static_cast<std::size_t>(y) * W, W);
}

ScrollSteps DefaultScrollSteps(int total) {
    ScrollSteps steps;
    steps.page = total / 10;
    steps.line = steps.page / 10;
    return steps;
}
