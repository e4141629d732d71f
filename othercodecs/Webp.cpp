// WebP through libwebp, lossy. WebP keeps colour as YUV 4:2:0 of limited
// range; a grey picture goes in as equal red, green and blue and comes out
// as the Rec. 601 luma of what the decoder gives back.

#include <webp/decode.h>
#include <webp/encode.h>

#include "othercodecs/Builtin.h"

namespace othercodecs {
namespace {

// One byte for each part: 0x010203 reads as 1.2.3.
std::string Version(int packed) {
    return std::to_string(packed >> 16) + "." + std::to_string((packed >> 8) & 255) + "." +
           std::to_string(packed & 255);
}

class Webp final : public Codec {
public:
    std::string Name() const override { return "webp"; }
    std::string Label() const override { return "WebP"; }
    std::string Library() const override { return "libwebp " + Version(WebPGetEncoderVersion()); }

    std::vector<std::uint8_t> Encode(const std::uint8_t* grey, int width, int height, int quality) const override {
        std::vector<std::uint8_t> rgb(static_cast<std::size_t>(width) * height * 3);
        for (std::size_t i = 0; i < rgb.size() / 3; ++i) rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = grey[i];
        std::uint8_t* out = nullptr;
        // The stride is in bytes, three for each pixel. A size of 0 is the only sign of failure,
        // as with a side above the 16 383 pixels the format allows.
        const std::size_t size = WebPEncodeRGB(rgb.data(), width, height, width * 3, static_cast<float>(quality), &out);
        if (size == 0) {
            WebPFree(out);
            throw CodecError("WebP: the encoder refused the picture (" + std::to_string(width) + " x " +
                             std::to_string(height) + ")");
        }
        // The stream lies in the library's memory, so it is copied before WebPFree gives that
        // back.
        std::vector<std::uint8_t> stream(out, out + size);
        WebPFree(out);
        return stream;
    }

    std::vector<std::uint8_t> Decode(const std::vector<std::uint8_t>& stream, int width, int height) const override {
        int w = 0, h = 0;
        // Reads only the header, so a stream of the wrong kind or size is refused before the cost
        // of decoding it.
        if (!WebPGetInfo(stream.data(), stream.size(), &w, &h)) throw CodecError("WebP: not a WebP stream");
        if (w != width || h != height)
            throw CodecError("WebP: the stream is " + std::to_string(w) + " x " + std::to_string(h) + ", not " +
                             std::to_string(width) + " x " + std::to_string(height));
        std::uint8_t* rgb = WebPDecodeRGB(stream.data(), stream.size(), &w, &h);
        if (!rgb) throw CodecError("WebP: the stream does not decode");
        std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height);
        // The weights add up to 1000 and 500 rounds to nearest, so equal channels keep their
        // level: 100, 100, 100 gives 100 500 / 1000 = 100. The largest result is 255, which fits
        // the byte.
        for (std::size_t i = 0; i < grey.size(); ++i)
            grey[i] = static_cast<std::uint8_t>((299 * rgb[3 * i] + 587 * rgb[3 * i + 1] + 114 * rgb[3 * i + 2] + 500) /
                                                1000);
        WebPFree(rgb);
        return grey;
    }
};

}  // namespace

const Codec* WebpCodec() {
    // One object serves all callers for the life of the program; it has no fields, so they share
    // no state through it.
    static const Webp codec;
    return &codec;
}

}  // namespace othercodecs
