#pragma once
// One picture encoded in parts: part K of N searches the range blocks of its
// share of the block rows over the whole domain pool, and the N parts,
// merged, give the transform set one whole encoding gives (its seconds
// aside: the merged set's are the sum of the parts').
//
// The part file (.tsp), little-endian:
//   0  "TSPT"                       4 bytes
//   4  version (1)                  u16
//   6  part index K, part count N   u16, u16
//   10 width, height                u16, u16
//   14 method code                  i32
//   18 contrast bits, brightness    u8, u8
//   20 M.C. range (0 otherwise)     u8
//   21 seed given (M.C.: always)    u8, then the seed u32
//   26 CRC-32 of the whole picture  u32 (rows from the top, no padding)
//   30 CPU seconds of the part      u32
//   34 the part's blocks, in grid order, 7 bytes each: scale i8, offset u8,
//      isometry u8, domain x u16, domain y u16
//   .. the part's share of the picture's rows (PartPictureRows)
//   .. CRC-32 of every byte before  u32
// The merge rebuilds the picture from the shares, checks it against the
// CRC every part holds, and measures the merged set on it as the encoder
// measures its own.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/CompressedImage.h"
#include "codec/Method.h"

// Rows first .. end - 1 (of the block grid, or of the picture).
struct RowSpan {
    int first = 0;
    int end = 0;
};

// The block rows part index of count searches, of a grid of rows rows.
RowSpan PartBlockRows(int rows, int index, int count);
// The picture rows part index of count carries, of a picture height high.
RowSpan PartPictureRows(int height, int index, int count);

// The choices every part of one picture must share.
struct PartSettings {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    Method method = Method::Classical;
    int contrastBits = 5;
    int brightnessBits = 7;
    int range = 0;                      // M.C. only; 0 for the others
    std::optional<std::uint32_t> seed;  // M.C. only
    std::uint32_t pictureCrc = 0;
    bool operator==(const PartSettings&) const = default;
};

struct EncodingPart {
    int index = 0;
    int count = 1;
    PartSettings settings;
    std::uint32_t cpuSeconds = 0;
    TransformArrays blocks{0};       // the part's blocks only
    std::vector<std::uint8_t> rows;  // the part's share of the picture
};

// The CRC-32 of a picture's pixels.
std::uint32_t PictureCrc(const std::uint8_t* pixels, std::size_t n);

// The settings of an encoding of picture (width x height) with method, the
// bit widths and M.C.'s range and seed; range and seed are dropped for the
// other methods.
PartSettings MakePartSettings(const std::uint8_t* picture, int width, int height, Method method, int contrastBits,
                              int brightnessBits, int range, std::optional<std::uint32_t> seed);

// The part of a finished encoding of the part's rows: its blocks taken from
// arrays (the whole picture's), its rows from picture.
EncodingPart MakePart(const PartSettings& settings, int index, int count, const std::uint8_t* picture,
                      const TransformArrays& arrays, std::uint32_t cpuSeconds);

std::vector<std::uint8_t> PartFileBytes(const EncodingPart& part);

// Reads a part file; nullopt with the reason in why when it is not one, is
// damaged or does not hold together.
std::optional<EncodingPart> ReadPartFile(const std::vector<std::uint8_t>& bytes, std::string& why);

// The kind of encoding a part file's bytes belong to, by its signature and
// version: version 1 holds a fixed-grid encoder's part, version 3 an
// adaptive partition's (QuadtreePart.h). Version 2 held an adaptive
// partition's leaves in the offset form, which no set this program makes
// is of: it is another version.
enum class PartKind { NotAPart, FixedGrid, Quadtree, OtherVersion };
PartKind PartFileKind(const std::vector<std::uint8_t>& bytes);

// The signature both kinds of part file start with.
inline constexpr char kPartFileMagic[4] = {'T', 'S', 'P', 'T'};

// Whether bytes are a part file of kind and version whose check sum (its
// last four bytes) holds, with room for headerBytes of header; why says
// what they are otherwise.
bool PartFileHeaderReads(const std::vector<std::uint8_t>& bytes, std::size_t headerBytes, PartKind kind,
                         std::uint16_t version, std::string& why);

// A part file's bytes and the name its messages give it.
struct NamedPart {
    std::string name;
    std::vector<std::uint8_t> bytes;
};

// Merges the parts into set; an empty string when done, else the refusal,
// which begins with the name of the part at fault (or says which index is
// missing), and set is then untouched.
std::string MergeParts(const std::vector<NamedPart>& parts, CompressedImage& set);
