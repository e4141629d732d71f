/*
 * Turns 16-bit RGBA pixels into 8-bit grey and words where a picture came from. ConvertRow sends
 * every pixel through GreyLevel and gathers the colour and alpha flags as it goes, while
 * WideSample and BitsForMaxval deal with samples of other ranges.
 */
#include "files/GreyConversion.h"

std::uint8_t GreyLevel(std::uint16_t r, std::uint16_t g, std::uint16_t b, std::uint16_t a) {
    // The largest sum, 65535 * 65536 + 32768 = 4294934528, still fits 32 bits.
    const std::uint32_t luma = (19595u * r + 38470u * g + 7471u * b + 32768u) >> 16;
    const std::uint64_t full = 65535u;
    const std::uint64_t overWhite = (luma * static_cast<std::uint64_t>(a) + full * (full - a) + 32767u) / full;
    return static_cast<std::uint8_t>((overWhite + 128u) / 257u);
}

std::uint16_t WideSample(std::uint32_t v, std::uint32_t maxval) {
    if (maxval == 0) return 0;
    if (v >= maxval) return 65535;
    // Adding half of maxval rounds to nearest: 512 of 1023 gives 33554431 / 1023 = 32800.
    return static_cast<std::uint16_t>((static_cast<std::uint64_t>(v) * 65535u + maxval / 2) / maxval);
}

int BitsForMaxval(std::uint32_t maxval) {
    int bits = 1;
    while (bits < 16 && (maxval >> bits) != 0) ++bits;
    return bits;
}

void GreyConverter::ConvertRow(const std::uint16_t* rgba, std::size_t n, std::uint8_t* grey) {
    for (std::size_t i = 0; i < n; ++i, rgba += 4) {
        // The flags are only ever set, so they add up over all rows given to one converter.
        if (rgba[0] != rgba[1] || rgba[1] != rgba[2]) sawColour_ = true;
        if (rgba[3] != 65535u) sawAlpha_ = true;
        grey[i] = GreyLevel(rgba[0], rgba[1], rgba[2], rgba[3]);
    }
}

std::string PictureOrigin::Describe() const {
    std::string text = std::to_string(bitsPerSample) + "-bit " + (colour ? "colour " : "grey ") + format;
    if (palette) text += " with a colour table";
    if (inverted) text += " stored white as zero";
    if (alpha) text += " with alpha";
    return text;
}

std::string PictureOrigin::Note() const {
    if (!foreign && !palette && !inverted) return {};
    return (converted() ? "converted to 8-bit grey from " : "read from ") + Describe();
}
