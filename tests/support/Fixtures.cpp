/*
 * Makes test pictures by formula, turns a picture into BMP bytes through an in-memory file, and
 * collects messages in a list shared with the installed sink. A picture depends on nothing but its
 * arguments, so tests can build the same one again and compare pixels.
 */
#include "support/Fixtures.h"

#include <cmath>
#include <memory>

#include "platform/File.h"

namespace fixtures {

RasterImage NaturalPicture(int width, int height, unsigned seed) {
    RasterImage picture;
    picture.Allocate(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height));
    std::uint32_t noise = seed;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Unsigned wrap-around is part of the generator. It steps once per pixel, so another
            // loop order gives another picture.
            noise = noise * 1664525u + 1013904223u;
            double v = 60.0 + 100.0 * x / width + 40.0 * std::sin(y * 0.07) * std::cos(x * 0.05);
            const double dx = x - width * 0.6, dy = y - height * 0.4;
            if (dx * dx + dy * dy < (width * 0.2) * (width * 0.2)) v += 50.0;
            // The top byte modulo 9, less 4, adds a texture of -4 to 4.
            v += static_cast<double>((noise >> 24) % 9) - 4.0;
            picture.pixels[static_cast<std::size_t>(y) * width + x] =
                static_cast<std::uint8_t>(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
        }
    }
    return picture;
}

RasterImage FlatPicture(int width, int height, std::uint8_t value) {
    RasterImage picture;
    picture.Allocate(static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), value);
    return picture;
}

std::vector<std::uint8_t> BmpBytes(RasterImage& picture) {
    platform::MemoryFile file;
    picture.WriteBmp(file);
    return file.bytes();
}

// The lambda keeps its own share of the list. messages_ must stay declared before sink_, whose
// initialiser copies it.
MessageRecorder::MessageRecorder()
    : messages_(std::make_shared<std::vector<std::pair<std::string, platform::MessageIcon>>>()),
      sink_([m = messages_](const std::string& text, platform::MessageIcon icon) { m->emplace_back(text, icon); }) {}

std::vector<std::string> MessageRecorder::texts() const {
    std::vector<std::string> out;
    for (const auto& m : *messages_) out.push_back(m.first);
    return out;
}

}  // namespace fixtures
