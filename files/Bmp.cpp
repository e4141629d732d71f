// The BMP layout read and written here (little-endian):
//   0  "BM"            10 bfOffBits = 1078   18 biWidth   22 biHeight
//   2  bfSize          14 biSize = 40        28 biBitCount 34 biSizeImage
//   54 colour table, 256 entries (b, g, r, 0)
//   1078 pixel block: rows bottom-up, each padded to a multiple of 4 bytes.
// The reader takes each byte, a palette index, as the grey level as it is
// when the colour table is the grey ramp (entry i is i, i, i); any other
// table gives each index the grey level of its colour by the one grey rule.

#include <cstdlib>
#include <cstring>

#include "files/GreyConversion.h"
#include "files/LittleEndian.h"
#include "files/RasterImage.h"
#include "platform/File.h"
#include "platform/Memory.h"
#include "platform/Message.h"

namespace {
constexpr std::uint32_t kPixelOffset = 1078;
constexpr std::size_t kFileHeader = 14;
constexpr std::size_t kInfoAndTable = 1064;
constexpr std::size_t kTableInInfo = 40;

// The grey level of each index: the index itself for the grey ramp, else the
// grey of the entry's colour. Entries past a biClrUsed below 256 are not part
// of the table; their indices stay their own level.
struct IndexLevels {
    std::uint8_t level[256];
    bool ramp = true;
    bool grey[256];
};
IndexLevels LevelsOf(const std::uint8_t* table, std::uint32_t used) {
    IndexLevels levels;
    if (used == 0 || used > 256) used = 256;
    for (std::uint32_t i = 0; i < 256; ++i) {
        const std::uint8_t* entry = table + 4 * i;
        const std::uint8_t b = entry[0], g = entry[1], r = entry[2];
        if (i >= used) {
            levels.level[i] = static_cast<std::uint8_t>(i);
            levels.grey[i] = true;
            continue;
        }
        levels.grey[i] = r == g && g == b;
        if (!levels.grey[i] || r != i) levels.ramp = false;
        levels.level[i] = GreyLevel(static_cast<std::uint16_t>(r * 257), static_cast<std::uint16_t>(g * 257),
                                    static_cast<std::uint16_t>(b * 257), 65535);
    }
    return levels;
}
}  // namespace

void RasterImage::Allocate(std::uint16_t w, std::uint16_t h, std::uint8_t value) {
    width = w;
    height = h;
    pixels.assign(static_cast<std::size_t>(w) * h, value);
}

bool RasterImage::ReadBmp(platform::File& file, PictureOrigin* origin, int minimumSide) {
    std::uint8_t header[kFileHeader];
    if (file.Read(header, kFileHeader) < kFileHeader) {
        platform::ShowMessage("Read error");
        return false;
    }
    if (header[0] != 'B' || header[1] != 'M') {
        platform::ShowMessage("Invalid bitmap file");
        return false;
    }
    // Only a 40-byte info header followed by a full colour table puts the
    // pixels at 1078: this refuses 24-bit files, short tables, newer headers.
    if (GetU32(header + 10) != kPixelOffset) return false;

    std::uint8_t info[kInfoAndTable];
    if (file.Read(info, kInfoAndTable) < kInfoAndTable) return false;
    const std::int32_t biWidth = GetI32(info + 4);
    const std::int32_t biHeight = GetI32(info + 8);
    const std::uint16_t biBitCount = GetU16(info + 14);
    const std::uint32_t biCompression = GetU32(info + 16);
    const std::uint32_t biSizeImage = GetU32(info + 20);
    const std::uint32_t biClrUsed = GetU32(info + 32);

    // What the 16-bit sizes and one byte per pixel can hold; a negative height
    // stores the rows top-down.
    const bool topDown = biHeight < 0;
    const std::int64_t rows = topDown ? -static_cast<std::int64_t>(biHeight) : biHeight;
    if (biBitCount != 8 || biCompression != 0 || biWidth <= 0 || biWidth > 65535 || rows == 0 || rows > 65535)
        return false;

    const std::uint32_t w = static_cast<std::uint32_t>(biWidth);
    const std::uint32_t h = static_cast<std::uint32_t>(rows);
    const std::uint32_t blockSize = biSizeImage != 0 ? biSizeImage : ((biBitCount * w + 31) / 32) * 4 * h;
    bmpBlockSize = blockSize;
    // The stride comes from the block size, so a file declaring longer rows
    // is read with them; rows shorter than the width cannot be a picture.
    const std::uint32_t stride = blockSize / h;
    if (stride < w) return false;
    // Never trust a length the file cannot back.
    if (blockSize > file.Remaining()) return false;
    const std::uint64_t pictureBytes = static_cast<std::uint64_t>(w) * h;
    platform::CheckMemory(pictureBytes + stride, "a " + std::to_string(w) + " x " + std::to_string(h) + " picture");

    // Row by row into place, so the block is never held beside the picture.
    pixels.resize(static_cast<std::size_t>(pictureBytes));
    std::vector<std::uint8_t> row(stride);
    for (std::uint32_t r = 0; r < h; ++r) {
        if (file.Read(row.data(), stride) < stride) {
            pixels.clear();
            return false;
        }
        const std::uint32_t y = topDown ? r : h - 1 - r;
        std::memcpy(pixels.data() + static_cast<std::size_t>(y) * w, row.data(), w);
    }
    const IndexLevels levels = LevelsOf(info + kTableInInfo, biClrUsed);
    if (!levels.ramp) {
        bool used[256] = {};
        for (std::uint8_t& v : pixels) {
            used[v] = true;
            v = levels.level[v];
        }
        if (origin) {
            origin->palette = true;
            for (int i = 0; i < 256; ++i)
                if (used[i] && !levels.grey[i]) origin->colour = true;
        }
    }
    width = static_cast<std::uint16_t>(w);
    height = static_cast<std::uint16_t>(h);
    return width >= minimumSide && height >= minimumSide;
}

bool RasterImage::WriteBmp(platform::File& file) {
    const std::uint32_t stride = (static_cast<std::uint32_t>(width) + 3) / 4 * 4;
    const std::uint32_t blockSize = stride * height;
    bmpBlockSize = blockSize;

    std::vector<std::uint8_t> out;
    out.reserve(kPixelOffset + blockSize);
    out.push_back('B');
    out.push_back('M');
    PutU32(out, kPixelOffset + blockSize);  // bfSize
    PutU16(out, 0);
    PutU16(out, 0);
    PutU32(out, kPixelOffset);
    PutU32(out, 40);  // biSize
    PutU32(out, width);
    PutU32(out, height);  // positive: bottom-up
    PutU16(out, 1);       // biPlanes
    PutU16(out, 8);       // biBitCount
    PutU32(out, 0);       // biCompression
    PutU32(out, 0);       // biSizeImage
    PutU32(out, 4723);    // 120 dots per inch, both ways
    PutU32(out, 4723);
    PutU32(out, 0);
    PutU32(out, 0);
    for (int i = 0; i < 256; ++i) {
        const auto v = static_cast<std::uint8_t>(i);
        out.insert(out.end(), {v, v, v, 0});
    }
    out.resize(kPixelOffset + blockSize, 0);
    // A picture without all its pixels writes the missing ones as black.
    const std::size_t have = pixels.size();
    for (std::uint32_t r = 0; r < height; ++r) {
        const std::uint32_t pictureRow = height - 1 - r;
        const std::size_t from = static_cast<std::size_t>(pictureRow) * width;
        if (from + width > have) continue;
        std::memcpy(out.data() + kPixelOffset + static_cast<std::size_t>(stride) * r, pixels.data() + from, width);
    }
    file.Write(out.data(), out.size());
    return true;
}
