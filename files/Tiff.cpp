// The TIFF files read here: little-endian ("II", 42), one image file
// directory, 8 bits and one sample per pixel, uncompressed, in one strip or
// several. The strips, taken in order, hold the rows from the top with no
// padding, the layout of RasterImage::pixels; each byte is a grey level,
// as it is for black-is-zero (the default), turned over for white-is-zero,
// and through the colour map by the one grey rule for a palette picture
// whose map is not the grey ramp.
//
//   0 "II"   2 42   4 offset of the directory
//   directory: entry count n (2), n entries of tag (2) type (2) count (4)
//   value (4), next-directory offset (4), which must be 0.
// An entry's value sits in its value field when it fits in 4 bytes, else the
// field holds the offset of the values.

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "files/GreyConversion.h"
#include "files/LittleEndian.h"
#include "files/Picture.h"
#include "platform/File.h"
#include "platform/Memory.h"
#include "platform/Message.h"

namespace {

constexpr std::uint16_t kImageWidth = 256;
constexpr std::uint16_t kImageLength = 257;
constexpr std::uint16_t kBitsPerSample = 258;
constexpr std::uint16_t kCompression = 259;
constexpr std::uint16_t kPhotometric = 262;
constexpr std::uint16_t kColorMap = 320;
constexpr std::uint32_t kWhiteIsZero = 0;
constexpr std::uint32_t kPalette = 3;
constexpr std::uint16_t kStripOffsets = 273;
constexpr std::uint16_t kSamplesPerPixel = 277;
constexpr std::uint16_t kStripByteCounts = 279;

constexpr std::uint16_t kShort = 3;
constexpr std::uint16_t kLong = 4;

struct Entry {
    std::uint16_t tag = 0;
    std::uint16_t type = 0;
    std::uint32_t count = 0;
    std::uint8_t value[4] = {};
};

// A single number of an entry: a SHORT in the low half of the value field,
// anything else as the whole field.
std::uint32_t Number(const Entry& e) { return e.type == kShort ? GetU16(e.value) : GetU32(e.value); }

// The SHORT or LONG values of a strip entry, from the value field or from
// where it points; nothing when the type is another or they lie outside the
// file.
std::optional<std::vector<std::uint32_t>> Values(const Entry& e, platform::File& file) {
    if (e.type != kShort && e.type != kLong) return std::nullopt;
    if (e.count == 0) return std::nullopt;
    const std::uint64_t size = static_cast<std::uint64_t>(e.count) * (e.type == kShort ? 2 : 4);
    std::vector<std::uint8_t> raw;
    if (size <= 4) {
        raw.assign(e.value, e.value + size);
    } else {
        const std::uint64_t at = GetU32(e.value);
        if (at > file.Length() || size > file.Length() - at) return std::nullopt;
        raw.resize(static_cast<std::size_t>(size));
        file.Seek(at);
        if (file.Read(raw.data(), raw.size()) < raw.size()) return std::nullopt;
    }
    std::vector<std::uint32_t> values(e.count);
    for (std::uint32_t i = 0; i < e.count; ++i)
        values[i] = e.type == kShort ? GetU16(&raw[2 * static_cast<std::size_t>(i)])
                                     : GetU32(&raw[4 * static_cast<std::size_t>(i)]);
    return values;
}

// What the one image file directory says of the picture.
struct ImageTags {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Entry offsets, counts;          // of the strips
    std::uint32_t photometric = 1;  // black is zero when the tag is missing
    std::optional<Entry> colorMap;
};

// The entries of the directory at the offset the header gives, with the
// next-directory offset after them; nothing when they are not all there.
std::optional<std::vector<std::uint8_t>> ReadDirectory(platform::File& file, std::uint64_t directory) {
    const std::uint64_t length = file.Length();
    if (directory > length || length - directory < 2) return std::nullopt;
    file.Seek(directory);
    std::uint8_t countBytes[2];
    if (file.Read(countBytes, 2) < 2) return std::nullopt;
    const std::size_t n = GetU16(countBytes);
    const std::size_t tableBytes = 12 * n + 4;
    if (tableBytes > file.Remaining()) return std::nullopt;
    std::vector<std::uint8_t> table(tableBytes);
    if (file.Read(table.data(), table.size()) < table.size()) return std::nullopt;
    return table;
}

// The tags of a one-image, 8-bit, one-sample, uncompressed picture; nothing
// for any other.
std::optional<ImageTags> ParseDirectory(const std::vector<std::uint8_t>& table) {
    const std::size_t n = (table.size() - 4) / 12;
    std::optional<std::uint32_t> width, height, bitsPerSample;
    std::optional<Entry> offsetsEntry, countsEntry, colorMap;
    std::uint32_t photometric = 1;
    for (std::size_t i = 0; i < n; ++i) {
        const std::uint8_t* p = &table[12 * i];
        Entry e;
        e.tag = GetU16(p);
        e.type = GetU16(p + 2);
        e.count = GetU32(p + 4);
        std::memcpy(e.value, p + 8, 4);
        switch (e.tag) {
        case kImageWidth: width = Number(e); break;
        case kImageLength: height = Number(e); break;
        case kBitsPerSample:
            // The whole field: with three samples it is an offset, not 8.
            if (GetU32(e.value) != 8) return std::nullopt;
            bitsPerSample = 8;
            break;
        case kCompression:
            if (Number(e) != 1) return std::nullopt;
            break;
        case kSamplesPerPixel:
            if (Number(e) != 1) return std::nullopt;
            break;
        case kStripOffsets: offsetsEntry = e; break;
        case kStripByteCounts: countsEntry = e; break;
        case kPhotometric: photometric = Number(e); break;
        case kColorMap: colorMap = e; break;
        default: break;
        }
    }
    // A second image is not read.
    if (GetU32(&table[12 * n]) != 0) return std::nullopt;
    // A missing BitsPerSample means 1 bit per sample.
    if (!width || !height || !bitsPerSample || !offsetsEntry || !countsEntry) return std::nullopt;
    if (*width == 0 || *height == 0 || *width > 65535 || *height > 65535) return std::nullopt;
    return ImageTags{*width, *height, *offsetsEntry, *countsEntry, photometric, colorMap};
}

// The picture's bytes from its strips, taken in order; nothing when a strip
// lies outside the file or the strips hold too few bytes.
std::optional<std::vector<std::uint8_t>> ReadStrips(platform::File& file, const ImageTags& tags) {
    const auto offsets = Values(tags.offsets, file);
    const auto counts = Values(tags.counts, file);
    if (!offsets || !counts || offsets->size() != counts->size()) return std::nullopt;

    // Strips that overlap could promise more pixels than the file has bytes;
    // a picture must come from bytes that are there.
    const std::uint64_t length = file.Length();
    const std::uint64_t needed = static_cast<std::uint64_t>(tags.width) * tags.height;
    if (needed > length) return std::nullopt;
    platform::CheckMemory(needed, "a " + std::to_string(tags.width) + " x " + std::to_string(tags.height) + " picture");
    std::uint64_t total = 0;
    for (std::size_t i = 0; i < offsets->size(); ++i) {
        const std::uint64_t at = (*offsets)[i];
        const std::uint64_t size = (*counts)[i];
        if (at > length || size > length - at) return std::nullopt;
        total += size;
    }
    if (total < needed) return std::nullopt;

    // Only what the strips hold and the picture can use is allocated.
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(needed));
    std::uint64_t filled = 0;
    for (std::size_t i = 0; i < offsets->size() && filled < needed; ++i) {
        const std::uint64_t take = std::min<std::uint64_t>((*counts)[i], needed - filled);
        file.Seek((*offsets)[i]);
        if (file.Read(pixels.data() + filled, static_cast<std::size_t>(take)) < take) return std::nullopt;
        filled += take;
    }
    return pixels;
}

// Turns the samples into grey levels as the photometric interpretation
// says, telling origin; false for a palette picture without a whole map of
// 256 colours.
bool ApplyPhotometric(const ImageTags& tags, platform::File& file, std::vector<std::uint8_t>& pixels,
                      PictureOrigin* origin) {
    std::uint8_t level[256];
    bool grey[256];
    if (tags.photometric == kWhiteIsZero) {
        for (int i = 0; i < 256; ++i) level[i] = static_cast<std::uint8_t>(255 - i), grey[i] = true;
        if (origin) origin->inverted = true;
    } else if (tags.photometric == kPalette) {
        if (!tags.colorMap || tags.colorMap->count != 3 * 256) return false;
        const auto map = Values(*tags.colorMap, file);
        if (!map) return false;
        // The map's 16-bit entries: red for every index, then green, then blue.
        // A ramp written with 8-bit levels in the high byte reads as its indices.
        bool ramp = true;
        for (int i = 0; i < 256; ++i) {
            const auto r = static_cast<std::uint16_t>((*map)[i]), g = static_cast<std::uint16_t>((*map)[256 + i]),
                       b = static_cast<std::uint16_t>((*map)[512 + i]);
            grey[i] = r == g && g == b;
            if (!grey[i] || (r >> 8) != i) ramp = false;
            level[i] = GreyLevel(r, g, b, 65535);
        }
        if (ramp) return true;
        if (origin) origin->palette = true;
    } else {
        return true;
    }
    bool used[256] = {};
    for (std::uint8_t& v : pixels) {
        used[v] = true;
        v = level[v];
    }
    if (origin)
        for (int i = 0; i < 256; ++i)
            if (used[i] && !grey[i]) origin->colour = true;
    return true;
}

}  // namespace

bool ReadTiff(RasterImage& picture, platform::File& file, PictureOrigin* origin, int minimumSide) {
    std::uint8_t head[8];
    if (file.Read(head, sizeof head) < sizeof head) {
        platform::ShowMessage("Read error");
        return false;
    }
    if (head[0] != 'I' || head[1] != 'I' || GetU16(head + 2) != 42) {
        platform::ShowMessage("Invalid TIFF file");
        return false;
    }
    const auto table = ReadDirectory(file, GetU32(head + 4));
    if (!table) return false;
    const auto tags = ParseDirectory(*table);
    if (!tags) return false;
    auto pixels = ReadStrips(file, *tags);
    if (!pixels) return false;
    if (!ApplyPhotometric(*tags, file, *pixels, origin)) return false;

    picture.pixels = std::move(*pixels);
    picture.width = static_cast<std::uint16_t>(tags->width);
    picture.height = static_cast<std::uint16_t>(tags->height);
    return picture.width >= minimumSide && picture.height >= minimumSide;
}
