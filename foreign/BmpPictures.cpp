// The BMP files the system's own reader does not take: 1, 4, 8, 16, 24 and
// 32 bits a pixel, the older 12-byte and the newer longer headers, colour
// masks, run-length coded 4- and 8-bit pictures. An uncompressed file
// shorter than its rows is refused before anything is allocated, a coded one
// that ends before its last row when it ends.
//
//   0 "BM"   10 offset of the pixels   14 header size, then the header:
//   12 bytes: width (2), height (2), planes (2), bits (2); palette of 3-byte entries
//   40 and more: width (4), height (4, negative: rows top-down), planes (2),
//      bits (2), compression (4), image size (4), 2 x resolution, colours used
//      (4), important (4), then (52 and more) red, green, blue masks, (56 and
//      more) alpha mask; palette of 4-byte entries (blue, green, red, 0)

#include <algorithm>
#include <bit>
#include <optional>
#include <vector>

#include "files/LittleEndian.h"
#include "foreign/FormatReaders.h"
#include "platform/File.h"

namespace foreign {
namespace {

constexpr std::uint32_t kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3, kAlphaBitfields = 6;

struct Mask {
    std::uint32_t mask = 0;
    int shift = 0;
    std::uint32_t max = 0;
    explicit Mask(std::uint32_t m = 0) : mask(m) {
        if (m == 0) return;
        shift = std::countr_zero(m);
        max = m >> shift;
    }
    std::uint16_t Of(std::uint32_t v) const { return max ? WideSample((v & mask) >> shift, max) : 0; }
    int bits() const { return std::bit_width(max); }
};

// Run-length coded indexes, bottom row first; false when the data ends
// before the last row or breaks its own rules. Pixels the codes skip stay 0.
bool DecodeRle(const std::vector<std::uint8_t>& data, bool four, std::uint32_t w, std::uint32_t h,
               std::vector<std::uint8_t>& indexes) {
    std::size_t at = 0;
    std::uint32_t x = 0, y = 0;  // y counts from the bottom
    auto put = [&](std::uint8_t v) {
        if (x < w && y < h) indexes[static_cast<std::size_t>(h - 1 - y) * w + x] = v;
        ++x;
    };
    while (y < h) {
        if (at + 2 > data.size()) return false;
        const std::uint8_t count = data[at], value = data[at + 1];
        at += 2;
        if (count > 0) {
            for (int i = 0; i < count; ++i) put(four ? ((i & 1) ? value & 15 : value >> 4) : value);
            continue;
        }
        if (value == 0) {  // end of row
            x = 0;
            ++y;
        } else if (value == 1) {  // end of picture
            return true;
        } else if (value == 2) {  // move right and up
            if (at + 2 > data.size()) return false;
            x += data[at];
            y += data[at + 1];
            at += 2;
        } else {  // value literal indexes, padded to 2 bytes
            const std::size_t bytes = four ? (value + 1) / 2 : value;
            if (at + bytes > data.size()) return false;
            for (int i = 0; i < value; ++i) {
                const std::uint8_t b = data[at + (four ? i / 2 : i)];
                put(four ? ((i & 1) ? b & 15 : b >> 4) : b);
            }
            at += (bytes + 1) / 2 * 2;
        }
    }
    return true;
}

}  // namespace

ImportResult ReadBmpPicture(platform::File& file, RasterImage& picture, const ImportLimits& limits) {
    const std::uint64_t length = file.Length();
    std::uint8_t head[14 + 124] = {};
    const std::size_t got = file.Read(head, sizeof head);
    if (got < 26 || head[0] != 'B' || head[1] != 'M') return CannotRead("BMP", "its header is cut short");
    const std::uint32_t pixelsAt = GetU32(head + 10);
    const std::uint32_t headerSize = GetU32(head + 14);
    const std::uint8_t* info = head + 14;
    if (headerSize != 12 && (headerSize < 40 || headerSize > 124))
        return CannotRead("BMP", "its header is of a kind unknown");
    if (got < 14 + std::min<std::uint32_t>(headerSize, 124)) return CannotRead("BMP", "its header is cut short");

    const bool core = headerSize == 12;
    const std::int64_t width = core ? GetU16(info + 4) : GetI32(info + 4);
    const std::int64_t rawHeight = core ? GetU16(info + 6) : GetI32(info + 8);
    const int bits = GetU16(info + (core ? 10 : 14));
    const std::uint32_t compression = core ? kRgb : GetU32(info + 16);
    const std::uint32_t colorsUsed = core ? 0 : GetU32(info + 32);
    const bool topDown = rawHeight < 0;
    const std::int64_t height = topDown ? -rawHeight : rawHeight;
    if (width <= 0 || height <= 0) return CannotRead("BMP", "its size is not a size");
    const bool coded = compression == kRle8 || compression == kRle4;
    if (!(compression == kRgb || (compression == kRle8 && bits == 8) || (compression == kRle4 && bits == 4) ||
          ((compression == kBitfields || compression == kAlphaBitfields) && (bits == 16 || bits == 32))))
        return CannotRead("BMP", "its compression is of a kind unknown");
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return CannotRead("BMP", "its number of bits a pixel is unknown");
    if (coded && topDown) return CannotRead("BMP", "a coded picture cannot be stored top-down");

    // Masks: in the header from 52 bytes on, else after a 40-byte one.
    Mask red, green, blue, alpha;
    std::uint32_t tableAt = 14 + headerSize;
    if (bits == 16 || bits == 32) {
        if (compression == kBitfields || compression == kAlphaBitfields) {
            std::uint8_t masks[16] = {};
            if (headerSize >= 52) {
                std::copy_n(info + 40, headerSize >= 56 ? 16 : 12, masks);
            } else {
                const std::size_t n = compression == kAlphaBitfields ? 16 : 12;
                if (14 + 40 + n > got) return CannotRead("BMP", "its colour masks are cut short");
                std::copy_n(info + 40, n, masks);
                tableAt += static_cast<std::uint32_t>(n);
            }
            red = Mask(GetU32(masks)), green = Mask(GetU32(masks + 4)), blue = Mask(GetU32(masks + 8));
            if (compression == kAlphaBitfields || headerSize >= 56) alpha = Mask(GetU32(masks + 12));
        } else if (bits == 16) {
            red = Mask(0x7C00), green = Mask(0x03E0), blue = Mask(0x001F);
        } else {
            red = Mask(0xFF0000), green = Mask(0xFF00), blue = Mask(0xFF);
        }
    }

    // The palette, as much of it as lies before the pixels.
    std::vector<std::uint16_t> palette;  // r, g, b for each entry
    if (bits <= 8) {
        const std::uint32_t entrySize = core ? 3 : 4;
        std::uint32_t entries = colorsUsed != 0 && colorsUsed < (1u << bits) ? colorsUsed : 1u << bits;
        if (pixelsAt > tableAt) entries = std::min<std::uint32_t>(entries, (pixelsAt - tableAt) / entrySize);
        std::vector<std::uint8_t> table(static_cast<std::size_t>(entries) * entrySize);
        file.Seek(tableAt);
        if (file.Read(table.data(), table.size()) < table.size())
            return CannotRead("BMP", "its colour table is cut short");
        for (std::uint32_t i = 0; i < entries; ++i)
            for (int c = 2; c >= 0; --c) palette.push_back(static_cast<std::uint16_t>(table[i * entrySize + c] * 257));
    }

    const std::uint64_t w = static_cast<std::uint64_t>(width), h = static_cast<std::uint64_t>(height);
    const std::uint64_t stride = (w * bits + 31) / 32 * 4;
    if (auto refusal = ImportRefusal(w, h, w * h * (coded ? 2 : 1) + stride + 8 * w, limits)) return Refused(*refusal);
    if (pixelsAt > length) return CannotRead("BMP", "the file ends before the picture does");
    if (!coded && length - pixelsAt < stride * h) return CannotRead("BMP", "the file ends before the picture does");

    std::vector<std::uint8_t> indexes;
    if (coded) {
        const std::uint32_t sizeImage = GetU32(info + 20);
        const std::uint64_t available = length - pixelsAt;
        std::vector<std::uint8_t> data(
            static_cast<std::size_t>(sizeImage != 0 ? std::min<std::uint64_t>(sizeImage, available) : available));
        file.Seek(pixelsAt);
        if (file.Read(data.data(), data.size()) < data.size())
            return CannotRead("BMP", "the file ends before the picture does");
        indexes.assign(static_cast<std::size_t>(w * h), 0);
        if (!DecodeRle(data, compression == kRle4, static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h),
                       indexes))
            return CannotRead("BMP", "the file ends before the picture does");
    }

    picture.Allocate(static_cast<std::uint16_t>(w), static_cast<std::uint16_t>(h));
    GreyConverter converter;
    std::vector<std::uint8_t> row(static_cast<std::size_t>(stride));
    std::vector<std::uint16_t> rgba(static_cast<std::size_t>(w) * 4);
    file.Seek(pixelsAt);
    for (std::uint64_t r = 0; r < h; ++r) {
        // Rows come bottom-up unless the height says otherwise; coded ones are in place.
        const std::uint64_t y = coded || topDown ? r : h - 1 - r;
        if (!coded && file.Read(row.data(), row.size()) < row.size()) {
            picture.pixels.clear();
            return CannotRead("BMP", "the file ends before the picture does");
        }
        for (std::uint64_t x = 0; x < w; ++x) {
            std::uint16_t* p = &rgba[4 * x];
            p[3] = 65535;
            if (bits <= 8) {
                const std::uint32_t index =
                    coded ? indexes[y * w + x] : (row[x * bits / 8] >> (8 - bits - x * bits % 8)) & ((1u << bits) - 1);
                if (3 * index + 2 < palette.size()) {
                    p[0] = palette[3 * index], p[1] = palette[3 * index + 1], p[2] = palette[3 * index + 2];
                } else {
                    p[0] = p[1] = p[2] = 0;
                }
            } else if (bits == 24) {
                p[0] = static_cast<std::uint16_t>(row[3 * x + 2] * 257);
                p[1] = static_cast<std::uint16_t>(row[3 * x + 1] * 257);
                p[2] = static_cast<std::uint16_t>(row[3 * x] * 257);
            } else {
                const std::uint32_t v = bits == 16 ? GetU16(&row[2 * x]) : GetU32(&row[4 * x]);
                p[0] = red.Of(v), p[1] = green.Of(v), p[2] = blue.Of(v);
                if (alpha.max) p[3] = alpha.Of(v);
            }
        }
        converter.ConvertRow(rgba.data(), w, picture.pixels.data() + y * w);
    }
    int sampleBits = bits == 1 ? 1 : 8;
    if (bits == 16 || bits == 32) sampleBits = std::max({red.bits(), green.bits(), blue.bits()});
    return Read("BMP", sampleBits, converter);
}

}  // namespace foreign
