#pragma once
// One leaf of a quadtree set as the part file and the checkpoint hold it,
// 16 bytes little-endian: tile (4), x (2), y (2), side (1), scale (1, signed),
// offset (1), isometry (1), domainX (2), domainY (2).

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/quadtree/QuadtreeImage.h"
#include "files/LittleEndian.h"

constexpr std::size_t kLeafRecordBytes = 16;

inline void PutLeaf(std::vector<std::uint8_t>& out, const quadtree::Leaf& leaf) {
    PutU32(out, leaf.tile);
    PutU16(out, leaf.x);
    PutU16(out, leaf.y);
    PutU8(out, leaf.side);
    PutU8(out, static_cast<std::uint8_t>(leaf.scale));
    PutU8(out, leaf.offset);
    PutU8(out, leaf.isometry);
    PutU16(out, leaf.domainX);
    PutU16(out, leaf.domainY);
}

// p holds kLeafRecordBytes.
inline quadtree::Leaf GetLeaf(const std::uint8_t* p) {
    quadtree::Leaf leaf;
    leaf.tile = GetU32(p);
    leaf.x = GetU16(p + 4);
    leaf.y = GetU16(p + 6);
    leaf.side = p[8];
    leaf.scale = static_cast<std::int8_t>(p[9]);
    leaf.offset = p[10];
    leaf.isometry = p[11];
    leaf.domainX = GetU16(p + 12);
    leaf.domainY = GetU16(p + 14);
    return leaf;
}
