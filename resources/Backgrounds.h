#pragma once
// The two start pictures of decoding, made by the program itself: bitmaps
// 101 ("Clouds") and 102 ("Windows 2000"), each 256 x 256 grey levels, top
// row first. Both tile seamlessly, since the decoding view repeats them over
// pictures larger than 256 pixels.

#include <cstdint>
#include <vector>

namespace resources {

inline constexpr int kBackgroundSide = 256;

// The 65,536 pixels of bitmap id, or nothing for an id other than 101 or 102.
std::vector<std::uint8_t> BackgroundPixels(int id);

// The bitmap a "Background image" value takes: 0 gives 102, 1 gives 101,
// anything else none (0), which means a black start picture.
int BackgroundResourceId(int backgroundImage);

}  // namespace resources
