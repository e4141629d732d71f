// AVIF through libavif: one full-range luma plane (YUV 4:0:0), so the grey
// levels are the samples coded; the AV1 encoder is whichever the library
// was built with, at speed 6 and one thread (the comparison runs pictures
// and settings side by side instead).

#include <avif/avif.h>

#include <algorithm>

#include <cstring>
#include <memory>

#include "othercodecs/Builtin.h"

namespace othercodecs {
namespace {

// These three deleters let unique_ptr release the library's objects on every way out, a thrown
// CodecError included.
struct ImageFree {
    void operator()(avifImage* image) const { avifImageDestroy(image); }
};
struct EncoderFree {
    void operator()(avifEncoder* encoder) const { avifEncoderDestroy(encoder); }
};
struct DecoderFree {
    void operator()(avifDecoder* decoder) const { avifDecoderDestroy(decoder); }
};

// Only builds the exception; the caller throws it, with the step that failed and the library's own
// text for the result.
CodecError Failure(const char* what, avifResult result) {
    return CodecError(std::string("AVIF: ") + what + ": " + avifResultToString(result));
}

class Avif final : public Codec {
public:
    std::string Name() const override { return "avif"; }
    std::string Label() const override { return "AVIF"; }
    std::string Library() const override {
        // The name is null when the library was built without an AV1 encoder, and the text then
        // stops at the version.
        const char* encoder = avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_ENCODE);
        return std::string("libavif ") + avifVersion() + (encoder ? std::string(" with ") + encoder : "");
    }
    // Both directions are needed to run here, and libavif can be built with just one of them, so
    // each is asked for on its own.
    std::string Unusable() const override {
        if (!avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_ENCODE))
            return "libavif " + std::string(avifVersion()) + " has no AV1 encoder";
        if (!avifCodecName(AVIF_CODEC_CHOICE_AUTO, AVIF_CODEC_FLAG_CAN_DECODE))
            return "libavif " + std::string(avifVersion()) + " has no AV1 decoder";
        return {};
    }

    std::vector<std::uint8_t> Encode(const std::uint8_t* grey, int width, int height, int quality) const override {
        std::unique_ptr<avifImage, ImageFree> image(
            avifImageCreate(static_cast<uint32_t>(width), static_cast<uint32_t>(height), 8, AVIF_PIXEL_FORMAT_YUV400));
        if (!image) throw CodecError("AVIF: no memory for the picture");
        // Full range stores grey levels 0 to 255 as they are; Decode reads this flag back to know
        // that no stretching is due.
        image->yuvRange = AVIF_RANGE_FULL;
        image->matrixCoefficients = AVIF_MATRIX_COEFFICIENTS_BT601;
        if (const avifResult r = avifImageAllocatePlanes(image.get(), AVIF_PLANES_YUV); r != AVIF_RESULT_OK)
            throw Failure("planes", r);
        // Copied row by row because the library may pad its rows: yuvRowBytes can be larger than
        // width, while grey has no padding.
        for (int y = 0; y < height; ++y)
            std::memcpy(image->yuvPlanes[AVIF_CHAN_Y] + static_cast<std::size_t>(y) * image->yuvRowBytes[AVIF_CHAN_Y],
                        grey + static_cast<std::size_t>(y) * width, static_cast<std::size_t>(width));
        std::unique_ptr<avifEncoder, EncoderFree> encoder(avifEncoderCreate());
        if (!encoder) throw CodecError("AVIF: no encoder");
        // The scale runs the other way, 0 being the best quantizer. Adding 50 rounds to nearest:
        // quality 100 gives 0, quality 50 gives 3200 / 100 = 32, and quality 1 gives 6287 / 100 =
        // 62.
        const int quantizer = ((100 - quality) * 63 + 50) / 100;
        // Equal bounds leave the encoder no room to choose, so the quality asked for fixes the
        // quantizer.
        encoder->minQuantizer = encoder->maxQuantizer = quantizer;
        encoder->speed = 6;
        encoder->maxThreads = 1;
        avifRWData out = AVIF_DATA_EMPTY;
        if (const avifResult r = avifEncoderWrite(encoder.get(), image.get(), &out); r != AVIF_RESULT_OK) {
            // out is a plain struct that no destructor releases, so it is freed by hand before the
            // throw as well as after the copy below.
            avifRWDataFree(&out);
            throw Failure("encoding", r);
        }
        std::vector<std::uint8_t> stream(out.data, out.data + out.size);
        avifRWDataFree(&out);
        return stream;
    }

    std::vector<std::uint8_t> Decode(const std::vector<std::uint8_t>& stream, int width, int height) const override {
        std::unique_ptr<avifDecoder, DecoderFree> decoder(avifDecoderCreate());
        std::unique_ptr<avifImage, ImageFree> image(avifImageCreateEmpty());
        if (!decoder || !image) throw CodecError("AVIF: no decoder");
        decoder->maxThreads = 1;
        if (const avifResult r = avifDecoderReadMemory(decoder.get(), image.get(), stream.data(), stream.size());
            r != AVIF_RESULT_OK)
            throw Failure("decoding", r);
        // Checked before any row is read, since the loops below walk width and height as the
        // caller gave them, not as the stream has them.
        if (static_cast<int>(image->width) != width || static_cast<int>(image->height) != height)
            throw CodecError("AVIF: the stream is " + std::to_string(image->width) + " x " +
                             std::to_string(image->height) + ", not " + std::to_string(width) + " x " +
                             std::to_string(height));
        // The loops read one byte a sample; libavif keeps deeper samples in two bytes each.
        if (image->depth != 8) throw CodecError("AVIF: the stream is not of 8-bit samples");
        std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) * height);
        // In a limited-range stream 16 becomes 109 / 219 = 0, 235 becomes 55 954 / 219 = 255 and
        // 126 becomes 28 159 / 219 = 128. Samples outside 16..235 are clamped. Only the luma plane
        // is read, so a colour stream comes out as its grey levels.
        const bool full = image->yuvRange == AVIF_RANGE_FULL;
        for (int y = 0; y < height; ++y) {
            const std::uint8_t* row =
                image->yuvPlanes[AVIF_CHAN_Y] + static_cast<std::size_t>(y) * image->yuvRowBytes[AVIF_CHAN_Y];
            for (int x = 0; x < width; ++x) {
                int v = row[x];
                // A limited-range stream of someone else's: 16..235 back to 0..255.
                if (!full) v = std::min(255, std::max(0, ((v - 16) * 255 + 109) / 219));
                grey[static_cast<std::size_t>(y) * width + x] = static_cast<std::uint8_t>(v);
            }
        }
        return grey;
    }
};

}  // namespace

const Codec* AvifCodec() {
    // Made on the first call and kept until the program ends, so callers share the pointer and
    // must not delete it.
    static const Avif codec;
    return &codec;
}

}  // namespace othercodecs
