#pragma once
// The per-block records shared by the compressed file and the checkpoint, and
// the header bytes 4 to 15 that both files begin with after their signature:
//   4 width (2)   6 height (2)   8 bit counts (1)   9 padding (3)   12 seconds (4)
// The bit-count byte holds brightnessBits - 7 in its high nibble and
// contrastBits - 5 in its low one.
//
// A record is, each field most significant bit first, with no alignment:
//   domain column  X bits            X = PositionBits(width)
//   domain row     Y bits            Y = PositionBits(height)
//   isometry       3 bits
//   scale          contrastBits      s + 2^(contrastBits - 1), never negative
//   offset         brightnessBits    o as it is
//   best error     32 bits           checkpoint only

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "codec/CompressedImage.h"

namespace platform {
class File;
}

// Bits of a domain position for a side of `size` pixels: the smallest k from
// 7 up with size <= 2^k (9 for 257 to 512).
int PositionBits(int size);

struct RecordLayout {
    int xBits = 0;
    int yBits = 0;
    int contrastBits = 0;
    int brightnessBits = 0;
    bool withBestError = false;

    RecordLayout(int width, int height, int contrastBits, int brightnessBits, bool withBestError);
    int bits() const { return xBits + yBits + 3 + contrastBits + brightnessBits + (withBestError ? 32 : 0); }
    // Bytes of the packed body of `blocks` records.
    std::uint64_t BodyBytes(std::size_t blocks) const;
};

// The header fields after the signature, as they stand in the file.
struct RecordHeader {
    std::uint16_t width = 0;
    std::uint16_t height = 0;
    std::int32_t contrastBits = 5;
    std::int32_t brightnessBits = 7;
    std::uint32_t seconds = 0;
};
constexpr std::size_t kRecordHeaderBytes = 12;

// True when the file's next four bytes are signature; the file is put back
// where it was either way, so a refused file goes on to the next reader.
bool PeekSignature(platform::File& file, const std::uint8_t (&signature)[4]);

// Parses bytes 4 to 15. False when the bit counts give a field wider than the
// 8-bit arrays that keep scales and offsets (contrast nibble above 3,
// brightness nibble above 1).
// What reading a body of bodyBytes for so many blocks holds at once: the
// body, the five arrays (7 bytes a block) and, for a checkpoint, the best errors.
std::uint64_t RecordsMemoryBytes(std::size_t blocks, std::uint64_t bodyBytes, bool bestError);

bool ParseRecordHeader(const std::uint8_t* bytes, RecordHeader& header);
void PutRecordHeader(std::vector<std::uint8_t>& out, const RecordHeader& header);

// Packs the records of `blocks` blocks. Blocks the arrays do not cover are
// written as the fresh map (domain (0, 0), isometry 0, s = 0, o = 0) and, in a
// checkpoint, with the best error of a block nothing has been found for yet.
std::vector<std::uint8_t> PackRecords(const TransformArrays* arrays, const std::vector<std::uint32_t>* bestError,
                                      std::size_t blocks, const RecordLayout& layout);

// Takes `arrays.size()` records apart from body into arrays (and bestError,
// sized like the arrays, when the layout carries it).
void UnpackRecords(const std::uint8_t* body, std::size_t size, const RecordLayout& layout, TransformArrays& arrays,
                   std::vector<std::uint32_t>* bestError);
