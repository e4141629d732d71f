/*
 * Packs the transforms of a picture's blocks into an unaligned bit stream and takes them apart
 * again, with or without a best error in each record. RecordLayout derives the field widths, and
 * PackRecords and UnpackRecords walk the fields in the same order, so a change to one needs the
 * same change in the other. The body carries no widths or block count: a reader parses the header,
 * builds the layout from it and sizes the arrays before unpacking.
 */
#include "files/BlockRecords.h"

#include <cstring>

#include "codec/EncoderCommon.h"
#include "files/BitStream.h"
#include "files/LittleEndian.h"
#include "platform/File.h"

int PositionBits(int size) {
    // A side of 320 exceeds 128 and 256 but not 512, so it gets 9 bits; the loop stops at 16 at
    // the latest.
    int bits = 7;
    while (bits < 16 && size > (1 << bits)) ++bits;
    return bits;
}

RecordLayout::RecordLayout(int width, int height, int contrast, int brightness, bool bestError)
    : xBits(PositionBits(width)),
      yBits(PositionBits(height)),
      contrastBits(contrast),
      brightnessBits(brightness),
      withBestError(bestError) {}

std::uint64_t RecordLayout::BodyBytes(std::size_t blocks) const {
    // Adding 7 rounds up to whole bytes: 3 records of 33 bits are 99 bits, and (99 + 7) / 8 = 13.
    return (static_cast<std::uint64_t>(blocks) * static_cast<std::uint64_t>(bits()) + 7) / 8;
}

std::uint64_t RecordsMemoryBytes(std::size_t blocks, std::uint64_t bodyBytes, bool bestError) {
    // Two 16-bit coordinates and three single bytes make 7 bytes a block; a 32-bit best error
    // makes it 11.
    return bodyBytes + static_cast<std::uint64_t>(blocks) * (bestError ? 11 : 7);
}

bool ParseRecordHeader(const std::uint8_t* bytes, RecordHeader& header) {
    const int contrastNibble = bytes[4] & 0x0F;
    const int brightnessNibble = bytes[4] >> 4;
    if (contrastNibble > 3 || brightnessNibble > 1) return false;
    header.width = GetU16(bytes);
    header.height = GetU16(bytes + 2);
    header.contrastBits = contrastNibble + 5;
    header.brightnessBits = brightnessNibble + 7;
    header.seconds = GetU32(bytes + 8);
    return true;
}

void PutRecordHeader(std::vector<std::uint8_t>& out, const RecordHeader& header) {
    PutU16(out, header.width);
    PutU16(out, header.height);
    // With 8 brightness bits and 5 contrast bits this gives 1 * 16 + 0 = 16, which
    // ParseRecordHeader splits back into nibbles 1 and 0.
    PutU8(out, static_cast<std::uint8_t>((header.brightnessBits - 7) * 16 + (header.contrastBits - 5)));
    PutU8(out, 0);
    PutU8(out, 0);
    PutU8(out, 0);
    PutU32(out, header.seconds);
}

std::vector<std::uint8_t> PackRecords(const TransformArrays* arrays, const std::vector<std::uint32_t>* bestError,
                                      std::size_t blocks, const RecordLayout& layout) {
    const std::uint32_t scaleBias = 1u << (layout.contrastBits - 1);
    const std::size_t have = arrays ? arrays->size() : 0;
    BitWriter bits(static_cast<std::size_t>(layout.BodyBytes(blocks)));
    for (std::size_t k = 0; k < blocks; ++k) {
        const bool known = k < have;
        bits.Put(known ? arrays->domainX[k] : 0, layout.xBits);
        bits.Put(known ? arrays->domainY[k] : 0, layout.yBits);
        bits.Put(known ? arrays->isometries[k] : 0, 3);
        const std::int32_t s = known ? arrays->scales[k] : 0;
        // The bias makes a signed scale unsigned: with 5 bits it is 16, so s = -3 is stored as 13,
        // and the 0 of an uncovered block as 16.
        bits.Put(static_cast<std::uint32_t>(s + static_cast<std::int32_t>(scaleBias)), layout.contrastBits);
        bits.Put(known ? arrays->offsets[k] : 0, layout.brightnessBits);
        if (layout.withBestError) {
            const bool hasError = bestError && k < bestError->size();
            bits.Put(hasError ? (*bestError)[k] : encoder::kInitialBestError, 32);
        }
    }
    return bits.Finish();
}

void UnpackRecords(const std::uint8_t* body, std::size_t size, const RecordLayout& layout, TransformArrays& arrays,
                   std::vector<std::uint32_t>* bestError) {
    const std::int32_t scaleBias = 1 << (layout.contrastBits - 1);
    BitReader bits(body, size);
    for (std::size_t k = 0; k < arrays.size(); ++k) {
        arrays.domainX[k] = static_cast<std::uint16_t>(bits.Get(layout.xBits));
        arrays.domainY[k] = static_cast<std::uint16_t>(bits.Get(layout.yBits));
        arrays.isometries[k] = static_cast<std::uint8_t>(bits.Get(3));
        arrays.scales[k] =
            static_cast<std::int8_t>(static_cast<std::int32_t>(bits.Get(layout.contrastBits)) - scaleBias);
        arrays.offsets[k] = static_cast<std::uint8_t>(bits.Get(layout.brightnessBits));
        if (layout.withBestError) {
            // The 32 bits are consumed even when there is nowhere to keep them, or the next record
            // would be read from the middle of this one.
            const std::uint32_t e = bits.Get(32);
            if (bestError && k < bestError->size()) (*bestError)[k] = e;
        }
    }
}

bool PeekSignature(platform::File& file, const std::uint8_t (&signature)[4]) {
    const std::uint64_t start = file.Position();
    std::uint8_t found[4];
    const std::size_t got = file.Read(found, sizeof found);
    file.Seek(start);
    return got == sizeof found && std::memcmp(found, signature, sizeof found) == 0;
}
