/*
 * Cuts one share of the blocks and picture rows out of a fixed-grid encoding, stores it as a file
 * with its own check sum, and joins such files into one transform set. MakePart and PartFileBytes
 * make the file; ReadPartFile takes it apart, and MergeParts passes that reader to OrderParts
 * before it strings the blocks together and measures the result. Maker and reader both get their
 * row spans from Share, so a change to its rounding makes existing files fail the length check or
 * land on other rows. PartFileKind and PartFileHeaderReads also know the quadtree kind of part.
 */
#include "files/EncodingPart.h"

#include <zlib.h>
#include <algorithm>
#include <cstring>

#include "codec/BlockGrid.h"
#include "codec/EncoderCommon.h"
#include "codec/Methods.h"
#include "files/LittleEndian.h"
#include "files/PartOrder.h"
#include "files/RasterImage.h"

namespace {

constexpr const char* kMagic = kPartFileMagic;
constexpr std::uint16_t kVersion = 1;
constexpr std::size_t kHeaderBytes = 34;
constexpr std::size_t kBlockBytes = 7;

// zlib takes the length as a uInt, which can be narrower than size_t, so long data goes in slices
// of at most 1 << 30 bytes. Carrying crc from slice to slice gives the same value as one pass;
// empty data gives 0.
std::uint32_t Crc(const std::uint8_t* data, std::size_t n) {
    uLong crc = crc32(0L, Z_NULL, 0);
    while (n > 0) {
        const uInt step = static_cast<uInt>(std::min<std::size_t>(n, 1u << 30));
        crc = crc32(crc, data, step);
        data += step;
        n -= step;
    }
    return static_cast<std::uint32_t>(crc);
}

// Part i ends where part i + 1 begins, since both come from the same rounded-down division, so the
// spans leave no gap and no overlap. Ten rows in 3 parts are cut at 0, 3, 6 and 10, giving 3, 3
// and 4 rows. The product is taken in 64 bits; count must not be 0.
RowSpan Share(int total, int index, int count) {
    const auto at = [&](int i) { return static_cast<int>(static_cast<std::int64_t>(total) * i / count); };
    return {at(index), at(index + 1)};
}

std::size_t BlocksOf(const PartSettings& s, int index, int count) {
    const BlockGrid grid(s.width, s.height);
    const RowSpan rows = PartBlockRows(grid.rows, index, count);
    return static_cast<std::size_t>(rows.end - rows.first) * grid.columns;
}

// Picture rows are shared out on their own, not derived from the block rows, so the pixels a part
// carries need not be those under its blocks.
std::size_t PixelsOf(const PartSettings& s, int index, int count) {
    const RowSpan rows = PartPictureRows(s.height, index, count);
    return static_cast<std::size_t>(rows.end - rows.first) * s.width;
}

std::string Describe(const PartSettings& s) {
    std::string text = std::to_string(s.width) + " x " + std::to_string(s.height) + ", ";
    const MethodInfo* method = FindMethod(s.method);
    text += method ? method->cliName : "method " + std::to_string(static_cast<int>(s.method));
    text += ", bits " + std::to_string(s.contrastBits) + "/" + std::to_string(s.brightnessBits);
    if (s.range) text += ", range " + std::to_string(s.range);
    // Tests whether a seed was given, not its value, so a seed of 0 is still named.
    if (s.seed) text += ", seed " + std::to_string(*s.seed);
    return text;
}

}  // namespace

RowSpan PartBlockRows(int rows, int index, int count) { return Share(rows, index, count); }
RowSpan PartPictureRows(int height, int index, int count) { return Share(height, index, count); }

std::uint32_t PictureCrc(const std::uint8_t* pixels, std::size_t n) { return Crc(pixels, n); }

// Needs six bytes, four of signature and two of version. The check sum is not looked at here.
PartKind PartFileKind(const std::vector<std::uint8_t>& bytes) {
    if (bytes.size() < 6 || std::memcmp(bytes.data(), kMagic, 4) != 0) return PartKind::NotAPart;
    switch (GetU16(bytes.data() + 4)) {
    case 1: return PartKind::FixedGrid;
    case 3: return PartKind::Quadtree;
    default: return PartKind::OtherVersion;
    }
}

bool PartFileHeaderReads(const std::vector<std::uint8_t>& bytes, std::size_t headerBytes, PartKind kind,
                         std::uint16_t version, std::string& why) {
    // The 4 is the check sum's room; it also keeps size() - 4 below from wrapping round.
    if (bytes.size() < headerBytes + 4 || std::memcmp(bytes.data(), kMagic, 4) != 0) {
        why = "not a part file";
        return false;
    }
    const std::uint8_t* p = bytes.data();
    // Comes before the version is believed, so a damaged version field is reported as damage and
    // not as another kind of part.
    if (GetU32(p + bytes.size() - 4) != Crc(p, bytes.size() - 4)) {
        why = "damaged (its check sum does not match)";
        return false;
    }
    const PartKind found = PartFileKind(bytes);
    // Only the other known kind is named here; an unknown version falls through to the test below,
    // which gives its number.
    if (found != kind && (found == PartKind::FixedGrid || found == PartKind::Quadtree)) {
        why = kind == PartKind::FixedGrid ? "a part of a quadtree encoding, not of a fixed-grid one"
                                          : "a part of a fixed-grid encoding, not of a quadtree one";
        return false;
    }
    if (GetU16(p + 4) != version) {
        why = "a part file of another version (" + std::to_string(GetU16(p + 4)) + ")";
        return false;
    }
    return true;
}

PartSettings MakePartSettings(const std::uint8_t* picture, int width, int height, Method method, int contrastBits,
                              int brightnessBits, int range, std::optional<std::uint32_t> seed) {
    PartSettings s;
    s.width = static_cast<std::uint16_t>(width);
    s.height = static_cast<std::uint16_t>(height);
    s.method = method;
    s.contrastBits = contrastBits;
    s.brightnessBits = brightnessBits;
    const MethodInfo* info = FindMethod(method);
    // A range or seed the method does not use stays at its default. Otherwise two parts that
    // differ only in such a value would compare unequal.
    if (info && info->usesRange) {
        s.range = range;
        s.seed = seed;
    }
    s.pictureCrc = PictureCrc(picture, static_cast<std::size_t>(width) * height);
    return s;
}

EncodingPart MakePart(const PartSettings& settings, int index, int count, const std::uint8_t* picture,
                      const TransformArrays& arrays, std::uint32_t cpuSeconds) {
    EncodingPart part;
    part.index = index;
    part.count = count;
    part.settings = settings;
    part.cpuSeconds = cpuSeconds;
    const BlockGrid grid(settings.width, settings.height);
    const RowSpan rows = PartBlockRows(grid.rows, index, count);
    // Index of the part's first block in the whole picture's arrays. With 32 columns and block
    // rows 3 to 5, first is 96 and blocks 96 to 191 become the part's 0 to 95.
    const std::size_t first = static_cast<std::size_t>(rows.first) * grid.columns;
    const std::size_t n = BlocksOf(settings, index, count);
    part.blocks = TransformArrays(n);
    for (std::size_t i = 0; i < n; ++i) {
        part.blocks.scales[i] = arrays.scales[first + i];
        part.blocks.offsets[i] = arrays.offsets[first + i];
        part.blocks.isometries[i] = arrays.isometries[first + i];
        part.blocks.domainX[i] = arrays.domainX[first + i];
        part.blocks.domainY[i] = arrays.domainY[first + i];
    }
    const RowSpan lines = PartPictureRows(settings.height, index, count);
    // Takes the picture as rows of exactly width bytes, without padding.
    part.rows.assign(picture + static_cast<std::size_t>(lines.first) * settings.width,
                     picture + static_cast<std::size_t>(lines.end) * settings.width);
    return part;
}

// The order and widths of these writes must match the offsets ReadPartFile uses, and their sum
// must stay kHeaderBytes.
std::vector<std::uint8_t> PartFileBytes(const EncodingPart& part) {
    const PartSettings& s = part.settings;
    std::vector<std::uint8_t> out(kMagic, kMagic + 4);
    PutU16(out, kVersion);
    PutU16(out, static_cast<std::uint16_t>(part.index));
    PutU16(out, static_cast<std::uint16_t>(part.count));
    PutU16(out, s.width);
    PutU16(out, s.height);
    PutU32(out, static_cast<std::uint32_t>(s.method));
    PutU8(out, static_cast<std::uint8_t>(s.contrastBits));
    PutU8(out, static_cast<std::uint8_t>(s.brightnessBits));
    PutU8(out, static_cast<std::uint8_t>(s.range));
    // The flag tells a seed of 0 from no seed, as the field after it is 0 in both cases.
    PutU8(out, s.seed ? 1 : 0);
    PutU32(out, s.seed.value_or(0));
    PutU32(out, s.pictureCrc);
    PutU32(out, part.cpuSeconds);
    for (std::size_t i = 0; i < part.blocks.size(); ++i) {
        PutU8(out, static_cast<std::uint8_t>(part.blocks.scales[i]));
        PutU8(out, part.blocks.offsets[i]);
        PutU8(out, part.blocks.isometries[i]);
        PutU16(out, part.blocks.domainX[i]);
        PutU16(out, part.blocks.domainY[i]);
    }
    out.insert(out.end(), part.rows.begin(), part.rows.end());
    // The sum is taken before its own four bytes are appended, so it covers just what precedes it.
    PutU32(out, Crc(out.data(), out.size()));
    return out;
}

std::optional<EncodingPart> ReadPartFile(const std::vector<std::uint8_t>& bytes, std::string& why) {
    if (!PartFileHeaderReads(bytes, kHeaderBytes, PartKind::FixedGrid, kVersion, why)) return std::nullopt;
    const std::uint8_t* p = bytes.data();
    EncodingPart part;
    part.index = GetU16(p + 6);
    part.count = GetU16(p + 8);
    PartSettings& s = part.settings;
    s.width = GetU16(p + 10);
    s.height = GetU16(p + 12);
    s.method = static_cast<Method>(GetI32(p + 14));
    s.contrastBits = p[18];
    s.brightnessBits = p[19];
    s.range = p[20];
    if (p[21]) s.seed = GetU32(p + 22);
    s.pictureCrc = GetU32(p + 26);
    part.cpuSeconds = GetU32(p + 30);
    const BlockGrid grid(s.width, s.height);
    // A count from 1 to the number of block rows keeps Share from dividing by 0 and gives each
    // part at least one block row. The least side also keeps the domain bounds below from going
    // negative.
    if (s.width < kMinimumPictureSide || s.height < kMinimumPictureSide || part.count < 1 || part.count > grid.rows ||
        part.index >= part.count || !FindMethod(s.method) || (s.contrastBits != 5 && s.contrastBits != 6) ||
        (s.brightnessBits != 7 && s.brightnessBits != 8)) {
        why = "its header does not hold together";
        return std::nullopt;
    }
    const std::size_t n = BlocksOf(s, part.index, part.count);
    const std::size_t pixels = PixelsOf(s, part.index, part.count);
    // An exact match, made before the arrays are allocated: the loop and the copy of the rows
    // below rely on it to stay inside bytes.
    if (bytes.size() != kHeaderBytes + n * kBlockBytes + pixels + 4) {
        why = "of the wrong length for its header";
        return std::nullopt;
    }
    part.blocks = TransformArrays(n);
    const std::uint8_t* b = p + kHeaderBytes;
    for (std::size_t i = 0; i < n; ++i, b += kBlockBytes) {
        part.blocks.scales[i] = static_cast<std::int8_t>(b[0]);
        part.blocks.offsets[i] = b[1];
        part.blocks.isometries[i] = b[2];
        part.blocks.domainX[i] = GetU16(b + 3);
        part.blocks.domainY[i] = GetU16(b + 5);
        // The isometry is 0 to 7, and a domain corner must leave 16 pixels to the right and bottom
        // edges: in a picture 256 wide the greatest x is 240.
        if (b[2] > 7 || part.blocks.domainX[i] > s.width - 16 || part.blocks.domainY[i] > s.height - 16) {
            why = "block " + std::to_string(i) + " does not hold together";
            return std::nullopt;
        }
    }
    // The loop has left b just past the last block, where the rows begin.
    part.rows.assign(b, b + pixels);
    return part;
}

std::string MergeParts(const std::vector<NamedPart>& named, CompressedImage& set) {
    std::vector<EncodingPart> parts;
    std::vector<std::uint8_t> picture;
    if (std::string refusal = OrderParts(named, ReadPartFile, Describe, parts, picture); !refusal.empty())
        return refusal;
    const auto& s = parts.front().settings;

    CompressedImage merged;
    merged.width = s.width;
    merged.height = s.height;
    merged.contrastBits = s.contrastBits;
    merged.brightnessBits = s.brightnessBits;
    merged.ComputeSteps();
    merged.AllocateArrays();
    TransformArrays& arrays = *merged.arrays;
    // Runs on across the parts and is not reset, so the blocks return to grid order as long as
    // parts is in index order. With 10 block rows of 32 columns in 3 parts, the third part starts
    // at k = 192.
    std::size_t k = 0;
    std::uint64_t seconds = 0;
    for (const EncodingPart& part : parts) {
        for (std::size_t j = 0; j < part.blocks.size(); ++j, ++k) {
            arrays.scales[k] = part.blocks.scales[j];
            arrays.offsets[k] = part.blocks.offsets[j];
            arrays.isometries[k] = part.blocks.isometries[j];
            arrays.domainX[k] = part.blocks.domainX[j];
            arrays.domainY[k] = part.blocks.domainY[j];
        }
        seconds += part.cpuSeconds;
    }
    // Measures with the merged set's own steps, so ComputeSteps has to come earlier.
    const int error =
        encoder::FinalMeasurement(picture.data(), s.width, s.height, arrays, merged.scaleStep, merged.offsetStep);
    merged.meanSquaredError = static_cast<std::uint16_t>(error & 0xFFFF);
    // The sum is held in 64 bits and then reduced to 16: 70000 seconds are stored as 4464.
    merged.encodingSeconds = static_cast<std::uint32_t>(seconds % 65536);
    // The set is built aside and moved in as the last step, so an earlier return or exception
    // leaves the caller's set alone.
    set = std::move(merged);
    return "";
}
