#pragma once
// Little-endian TIFF files laid out entry by entry, for the readers' tests:
// the 8-byte header, data blobs in the order they are added, then the
// directory, so a test can move, drop or bend any entry.

#include <algorithm>
#include <cstdint>
#include <vector>

#include "files/LittleEndian.h"
#include "files/RasterImage.h"

namespace fixtures {

inline constexpr std::uint16_t kShort = 3;
inline constexpr std::uint16_t kLong = 4;

struct TiffEntry {
    std::uint16_t tag, type;
    std::uint32_t count, value;
};

struct TiffBuilder {
    std::vector<std::uint8_t> bytes{'I', 'I', 42, 0, 0, 0, 0, 0};
    std::vector<TiffEntry> entries;
    std::uint32_t nextDirectory = 0;

    std::uint32_t Add(const std::vector<std::uint8_t>& blob) {
        const auto at = static_cast<std::uint32_t>(bytes.size());
        bytes.insert(bytes.end(), blob.begin(), blob.end());
        if (bytes.size() % 2) bytes.push_back(0);
        return at;
    }
    // Values of a strip array: in the value field when they fit, else added.
    void Array(std::uint16_t tag, std::uint16_t type, const std::vector<std::uint32_t>& values) {
        std::vector<std::uint8_t> raw;
        for (auto v : values) type == kShort ? PutU16(raw, static_cast<std::uint16_t>(v)) : PutU32(raw, v);
        if (raw.size() <= 4) {
            raw.resize(4, 0);
            entries.push_back({tag, type, static_cast<std::uint32_t>(values.size()), GetU32(raw.data())});
        } else {
            entries.push_back({tag, type, static_cast<std::uint32_t>(values.size()), Add(raw)});
        }
    }
    void Remove(std::uint16_t tag) {
        std::erase_if(entries, [tag](const TiffEntry& e) { return e.tag == tag; });
    }
    void Set(std::uint16_t tag, std::uint16_t type, std::uint32_t count, std::uint32_t value) {
        Remove(tag);
        entries.push_back({tag, type, count, value});
    }
    std::vector<std::uint8_t> Finish() const {
        std::vector<std::uint8_t> out = bytes;
        const auto directory = static_cast<std::uint32_t>(out.size());
        out[4] = static_cast<std::uint8_t>(directory);
        out[5] = static_cast<std::uint8_t>(directory >> 8);
        out[6] = static_cast<std::uint8_t>(directory >> 16);
        out[7] = static_cast<std::uint8_t>(directory >> 24);
        PutU16(out, static_cast<std::uint16_t>(entries.size()));
        for (const auto& e : entries) {
            PutU16(out, e.tag);
            PutU16(out, e.type);
            PutU32(out, e.count);
            PutU32(out, e.value);
        }
        PutU32(out, nextDirectory);
        return out;
    }
};

// A grey 8-bit picture in strips of rowsPerStrip rows, stored in the file in
// reverse order so that only the offsets put them right.
inline TiffBuilder GreyTiff(const RasterImage& picture, int rowsPerStrip, std::uint16_t offsetType = kLong,
                            std::uint16_t countType = kLong) {
    TiffBuilder b;
    const int strips = (picture.height + rowsPerStrip - 1) / rowsPerStrip;
    std::vector<std::uint32_t> offsets(strips), counts(strips);
    for (int s = strips - 1; s >= 0; --s) {
        const std::size_t from = static_cast<std::size_t>(s) * rowsPerStrip * picture.width;
        const std::size_t to =
            std::min(picture.pixels.size(), from + static_cast<std::size_t>(rowsPerStrip) * picture.width);
        offsets[s] = b.Add({picture.pixels.begin() + from, picture.pixels.begin() + to});
        counts[s] = static_cast<std::uint32_t>(to - from);
    }
    b.entries.push_back({256, kShort, 1, picture.width});
    b.entries.push_back({257, kLong, 1, picture.height});
    b.entries.push_back({258, kShort, 1, 8});
    b.entries.push_back({259, kShort, 1, 1});
    b.entries.push_back({262, kShort, 1, 1});
    b.Array(273, offsetType, offsets);
    b.entries.push_back({277, kShort, 1, 1});
    b.entries.push_back({278, kShort, 1, static_cast<std::uint32_t>(rowsPerStrip)});
    b.Array(279, countType, counts);
    return b;
}

}  // namespace fixtures
