#pragma once
// One adaptive-partition (quadtree) encoding in parts: part K of N searches
// the tiles of its share of the rows of 32 x 32 tiles over the whole
// picture's domain pool, and the N parts, merged, give the set one whole
// encoding gives (its seconds aside: the merged set's are the sum of the
// parts').
//
// Its part file (.tsp) is a version 2 part file (version 1 holds the
// fixed-grid encoders' parts, EncodingPart.h), little-endian:
//   0  "TSPT"                            4 bytes
//   4  version (2)                       u16
//   6  part index K, part count N        u16, u16 (N at most the tile rows)
//   10 width, height                     u16, u16
//   14 contrast bits, brightness bits    u8, u8
//   16 domain step (0: half the side)    u8
//   17 classes                           u8, 0 or 1
//   18 tolerance                         the IEEE 754 double's bits, u64
//   26 CRC-32 of the whole picture       u32 (rows from the top, no padding)
//   30 CPU seconds of the part           u32
//   34 leaf count L                      u32
//   38 L leaves of the part's tiles, tile by tile and depth first, 16 bytes
//      each: tile u32, x u16, y u16, side u8, scale i8, offset u8,
//      isometry u8, domain x u16, domain y u16
//   .. the part's share of the picture's rows (PartPictureRows)
//   .. CRC-32 of every byte before       u32

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "codec/quadtree/QuadtreeEncoder.h"
#include "files/EncodingPart.h"

// The tile rows part index of count searches, of a grid of rows tile rows.
RowSpan PartTileRows(int rows, int index, int count);

// The choices every part of one picture must share.
struct QuadtreePartSettings {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    int contrastBits = 5;
    int brightnessBits = 7;
    int domainStep = 0;
    bool classes = false;
    double tolerance = quadtree::kDefaultTolerance;
    std::uint32_t pictureCrc = 0;
    bool operator==(const QuadtreePartSettings&) const = default;
};

struct QuadtreePart {
    int index = 0;
    int count = 1;
    QuadtreePartSettings settings;
    std::uint32_t cpuSeconds = 0;
    std::vector<quadtree::Leaf> leaves;  // the part's tiles' only
    std::vector<std::uint8_t> rows;      // the part's share of the picture
};

// The settings of request (its picture, size and choices).
QuadtreePartSettings MakeQuadtreePartSettings(const quadtree::Request& request);

// The request of part index of count of an encoding with settings of picture.
quadtree::Request QuadtreePartRequest(const QuadtreePartSettings& settings, const std::uint8_t* picture, int index,
                                      int count);

// The part of a finished encoding of the part's tile rows: its leaves taken
// from tiles (the whole grid's), its rows from picture.
QuadtreePart MakeQuadtreePart(const QuadtreePartSettings& settings, int index, int count, const std::uint8_t* picture,
                              const quadtree::Tiles& tiles, std::uint32_t cpuSeconds);

std::vector<std::uint8_t> QuadtreePartFileBytes(const QuadtreePart& part);

// Reads a quadtree part file; nullopt with the reason in why when it is not
// one, is damaged or does not hold together (every leaf is checked as the
// quadtree file's reader checks it).
std::optional<QuadtreePart> ReadQuadtreePartFile(const std::vector<std::uint8_t>& bytes, std::string& why);

// Merges quadtree parts into set, as MergeParts does fixed-grid ones: an
// empty string when done, else the refusal naming the part at fault, and
// set is then untouched. The merged set's error figure is measured on the
// picture the parts carry, as the encoder measures its own.
std::string MergeQuadtreeParts(const std::vector<NamedPart>& parts, quadtree::QuadtreeImage& set);
