#pragma once
// The two start pictures of decoding, made by the program itself: "Windows
// 2000" and "Clouds", each 256 x 256 grey levels, top row first. Both tile
// seamlessly, since the decoding view repeats them over pictures larger than
// 256 pixels.

#include <cstdint>
#include <vector>

#include "job/DecodingSession.h"

namespace resources {

// The side of the square the decoding repeats.
using ::kBackgroundSide;

// The "Background image" choices. The numbers are the codes the profile
// keeps; any other stored code is carried as it is and means black.
enum class Background : int {
    Windows2000 = 0,
    Clouds = 1,
    Black = 2,
};

// The 65,536 pixels of a background picture, or nothing for a black start.
std::vector<std::uint8_t> BackgroundPixels(Background background);

}  // namespace resources
