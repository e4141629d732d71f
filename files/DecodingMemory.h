#pragma once
// The memory a decoding needs before it starts, so that a small file that
// declares a huge picture is refused with the figure instead of taking the
// machine's memory (and then the disk's room for the picture).

#include <cstddef>
#include <cstdint>
#include <string>

// Bytes a decoding to an outWidth x outHeight picture holds at its peak,
// besides the transform set: the output picture, the decoder's list of
// blocks, and one more copy of the picture (the BMP built to be written, or
// the window's display copy).
std::uint64_t DecodingMemoryBytes(std::uint32_t outWidth, std::uint32_t outHeight, std::size_t blocks);

// Empty when a decoding to outWidth x outHeight fits in bound bytes; else
// the message that refuses it, with the size it would need:
// "Decoding to a 65535 x 65535 picture needs 8.0 GB of memory, more than the
// bound of 3.9 GB".
std::string DecodingMemoryRefusal(std::uint32_t outWidth, std::uint32_t outHeight, std::size_t blocks,
                                  std::uint64_t bound);

// Empty when a width x height picture decoded at factor (2 for double size)
// keeps sides a picture can have, 65535 pixels at most; else the message
// that refuses it: "Decoding to a 66000 x 512 picture is beyond the largest
// picture, 65535 pixels a side".
std::string DecodingSizeRefusal(std::uint32_t width, std::uint32_t height, double factor);
