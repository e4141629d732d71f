#pragma once
// Pictures and files made in code for the tests.

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "files/RasterImage.h"
#include "platform/Message.h"

namespace fixtures {

// A smooth, natural-looking picture: gradients, a disc and some texture.
RasterImage NaturalPicture(int width, int height, unsigned seed = 1);
RasterImage FlatPicture(int width, int height, std::uint8_t value);

// Bytes of a BMP as the program writes it.
std::vector<std::uint8_t> BmpBytes(RasterImage& picture);

// Records every message shown while it lives.
class MessageRecorder {
public:
    MessageRecorder();
    const std::vector<std::pair<std::string, platform::MessageIcon>>& messages() const { return *messages_; }
    std::vector<std::string> texts() const;

private:
    std::shared_ptr<std::vector<std::pair<std::string, platform::MessageIcon>>> messages_;
    platform::ScopedMessageSink sink_;
};

}  // namespace fixtures
