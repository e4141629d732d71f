#pragma once
// The three block operations that decoding and encoding are built from.

#include <cstdint>

// Rounds halves away from zero: 2.5 -> 3, -2.5 -> -3, -2.4 -> -2.
inline int RoundHalfAway(double x) { return x >= 0.0 ? static_cast<int>(x + 0.5) : static_cast<int>(x - 0.5); }

// Shrinks the side x side square at (x, y) of a picture pictureWidth wide to
// (side/2) x (side/2) by the floor of the mean of each 2x2 group.
void Downsample(const std::uint8_t* picture, int pictureWidth, int side, int x, int y, std::uint8_t* out);
// Downsample of a 16 x 16 square, the same values: the domain blocks of every
// search and decoding at scale 1, a row of eight at a time.
void DownsampleSixteen(const std::uint8_t* picture, int pictureWidth, int x, int y, std::uint8_t* out);

// Writes the N x N block destination from source by isometry number (0..7,
// see CompressedImage.h). source and destination are distinct buffers.
void ApplyIsometry(const std::uint8_t* source, std::uint8_t* destination, int N, int number);
