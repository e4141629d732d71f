// WebP through libwebp; an animation gives its first frame. libwebp decodes
// from memory, so the file is read whole first, within the memory budget.

#include <webp/decode.h>
#include <webp/demux.h>

#include <algorithm>
#include <optional>
#include <vector>

#include "foreign/FormatReaders.h"
#include "platform/File.h"

namespace foreign {
namespace {

// A suspended decoder is one still waiting for bytes, so that status shares the wording of a short
// file.
const char* StatusText(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return "out of memory";
    case VP8_STATUS_INVALID_PARAM: return "invalid parameter";
    case VP8_STATUS_BITSTREAM_ERROR: return "its data is damaged";
    case VP8_STATUS_UNSUPPORTED_FEATURE: return "it uses a feature this reader lacks";
    case VP8_STATUS_SUSPENDED:
    case VP8_STATUS_NOT_ENOUGH_DATA: return "the file ends before the picture does";
    default: return "";
    }
}

}  // namespace

// Refusals come in order of cost: the header first, then the size limits, and only then the
// buffers and the decoding. The picture is allocated after the last check, so a failed read leaves
// it as it was.
ImportResult ReadWebp(platform::File& file, RasterImage& picture, const ImportLimits& limits) {
    const std::uint64_t length = file.Length();
    WebPBitstreamFeatures features;
    {
        // The header alone tells the size; the RIFF header the file's length.
        std::uint8_t head[64] = {};
        // A file shorter than 64 bytes is no error yet: libwebp is told how many bytes arrived,
        // and the zeroed rest keeps the size bytes below defined.
        const std::size_t got = file.Read(head, sizeof head);
        const VP8StatusCode status = WebPGetFeatures(head, got, &features);
        if (status != VP8_STATUS_OK) return CannotRead("WebP", StatusText(status));
        // Bytes 4 to 7 hold a little-endian count of what follows the first 8 bytes. 24 10 00 00
        // in hex is 4132, so the file needs at least 4140 bytes; a longer one passes. The top byte
        // is widened before its shift, as 0x80 and above would not fit an int.
        const std::uint64_t riff = head[4] | head[5] << 8 | head[6] << 16 | static_cast<std::uint64_t>(head[7]) << 24;
        if (length < riff + 8) return CannotRead("WebP", StatusText(VP8_STATUS_NOT_ENOUGH_DATA));
    }
    const std::uint64_t w = static_cast<std::uint64_t>(features.width), h = static_cast<std::uint64_t>(features.height);
    // Five bytes a pixel: four of RGBA and one of grey, with the whole file beside them. 1000 by
    // 800 from 200,000 bytes counts as 4,200,000.
    if (auto refusal = ImportRefusal(w, h, w * h * 5 + length, limits)) return Refused(*refusal);

    std::vector<std::uint8_t> data(static_cast<std::size_t>(length));
    // Reading the header moved the position.
    file.Seek(0);
    if (file.Read(data.data(), data.size()) < data.size())
        return CannotRead("WebP", "the file ends before the picture does");

    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w * h * 4));
    if (features.has_animation) {
        // This only points into data, which must outlive the decoder.
        WebPData whole{data.data(), data.size()};
        WebPAnimDecoderOptions options;
        WebPAnimDecoderOptionsInit(&options);
        options.color_mode = MODE_RGBA;
        WebPAnimDecoder* decoder = WebPAnimDecoderNew(&whole, &options);
        if (!decoder) return CannotRead("WebP", "its animation is damaged");
        WebPAnimInfo info;
        std::uint8_t* frame = nullptr;
        int timestamp = 0;
        // The canvas must match the header's size, because the copy below takes w * h * 4 bytes
        // from the frame.
        const bool ok = WebPAnimDecoderGetInfo(decoder, &info) && info.canvas_width == w && info.canvas_height == h &&
                        WebPAnimDecoderGetNext(decoder, &frame, &timestamp) && frame;
        // The frame belongs to the decoder and is gone once that is deleted, so it is copied
        // first.
        if (ok) std::copy_n(frame, rgba.size(), rgba.begin());
        WebPAnimDecoderDelete(decoder);
        if (!ok) return CannotRead("WebP", "its first frame cannot be decoded");
    } else if (!WebPDecodeRGBAInto(data.data(), data.size(), rgba.data(), rgba.size(), static_cast<int>(w * 4))) {
        WebPBitstreamFeatures again;
        // The decoder reports failure only as null; the headers are parsed again to find a reason.
        const VP8StatusCode status = WebPGetFeatures(data.data(), data.size(), &again);
        return CannotRead("WebP", status == VP8_STATUS_OK ? "its data is damaged or ends early" : StatusText(status));
    }
    picture.Allocate(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
    GreyConverter converter;
    std::vector<std::uint16_t> wide(static_cast<std::size_t>(w) * 4);
    // One converter takes all the rows and then goes to Read, so it lives outside the loop; wide
    // is reused for each row.
    for (std::uint64_t y = 0; y < h; ++y) {
        WidenRow(rgba.data() + y * w * 4, 4, w, wide.data());
        converter.ConvertRow(wide.data(), w, picture.pixels.data() + y * w);
    }
    return Read("WebP", 8, converter);
}

}  // namespace foreign
