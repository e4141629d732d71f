#pragma once
// The adaptive partition's file (.tsq): one quadtree transform set, its
// partition and maps entropy-coded. Layout in QuadtreeFile.cpp.

#include <cstdint>
#include <string>

#include "codec/quadtree/QuadtreeImage.h"

namespace platform {
class File;
}

struct QuadtreeReadResult {
    enum class Outcome {
        NotThisKind,  // another signature: the file is back at its first byte
        Read,
        Damaged,  // the signature is ours but the rest is not what it must be
    };
    Outcome outcome = Outcome::NotThisKind;
    std::string problem;  // for Damaged: what is wrong, in words
};

// Reads a quadtree file from the file's first byte into image (which is left
// as it was unless the outcome is Read). Every size is checked against the
// file before anything is allocated for it, every stored position against
// the picture.
QuadtreeReadResult ReadQuadtree(quadtree::QuadtreeImage& image, platform::File& file);

// True when the file starts with the quadtree file's signature (any version).
bool HasQuadtreeSignature(platform::File& file);

// The bytes of the file for image; throws std::invalid_argument for a set no
// file can hold (a side below 64, bit counts outside 5/6 and 7/8, a leaf
// outside its tile or a domain off the lattice).
// Versions 3 and 4 (the newest) hold sets of the mean form (QuadtreeImage.h),
// versions 1 and 2 sets of the offset form; only version 4 holds a
// restoration filter. Version 0 asks for the newest that holds the set's
// form. Asking for a version of the other form, or for one without the
// filter for a set with it, throws.
constexpr int kQuadtreeFileVersion = 4;
std::vector<std::uint8_t> QuadtreeFileBytes(const quadtree::QuadtreeImage& image, int version = 0);
// Writes them from the file's position; device errors throw.
void WriteQuadtree(const quadtree::QuadtreeImage& image, platform::File& file);

// For the figures: the bytes the same set would take with the partition as
// one bit per split decision and every field of every leaf at a fixed width
// (domain column and row as lattice indices, isometry 3 bits, scale and
// offset at their bit counts).
std::uint64_t QuadtreeFixedWidthBytes(const quadtree::QuadtreeImage& image);
