/*
 * Turns a transform set into the bytes of a compressed file and back. A RecordLayout built from
 * the sides and the bit counts fixes the body's size, so the size function, the reader and the
 * writer must build it alike. Reading takes the fixed-size head first, then sizes the body from
 * it, holds that size against the file and the memory, and only then reads and unpacks. The
 * caller's set is assigned after the last read has succeeded. Writing gathers the whole file in
 * one buffer and hands it over in one call.
 */
#include "files/CompressedFile.h"

#include <cstring>
#include <vector>

#include "files/BlockRecords.h"
#include "files/LittleEndian.h"
#include "files/RasterImage.h"
#include "platform/File.h"
#include "platform/Memory.h"

namespace {
constexpr std::uint8_t kSignature[4] = {'F', 'R', 'C', 0};
constexpr std::size_t kSignatureBytes = sizeof kSignature;
constexpr std::size_t kTrailerBytes = 2;
}  // namespace

std::uint64_t CompressedFileBytes(const CompressedImage& image) {
    const RecordLayout layout(image.width, image.height, image.contrastBits, image.brightnessBits, false);
    return kSignatureBytes + kRecordHeaderBytes + layout.BodyBytes(image.blockCount()) + kTrailerBytes;
}

bool ReadCompressed(CompressedImage& image, platform::File& file) {
    if (!PeekSignature(file, kSignature)) return false;

    // The peek leaves the file at its first byte, so the signature is read again here and the
    // header is parsed from offset 4.
    std::uint8_t head[kSignatureBytes + kRecordHeaderBytes];
    if (file.Read(head, sizeof head) < sizeof head) return false;
    RecordHeader header;
    if (!ParseRecordHeader(head + kSignatureBytes, header)) return false;
    if (header.width < kMinimumPictureSide || header.height < kMinimumPictureSide) return false;

    const RecordLayout layout(header.width, header.height, header.contrastBits, header.brightnessBits, false);
    const std::size_t blocks = BlockCount(header.width, header.height);
    const std::uint64_t bodyBytes = layout.BodyBytes(blocks);
    // Nothing is allocated for a body the file cannot hold.
    if (bodyBytes + kTrailerBytes > file.Remaining()) return false;

    // Stands ahead of the body buffer and the arrays, the two allocations that grow with the
    // picture.
    platform::CheckMemory(
        RecordsMemoryBytes(blocks, bodyBytes, false),
        "the transform set of a " + std::to_string(header.width) + " x " + std::to_string(header.height) + " picture");

    std::vector<std::uint8_t> body(static_cast<std::size_t>(bodyBytes));
    if (file.Read(body.data(), body.size()) < body.size()) return false;
    std::uint8_t trailer[kTrailerBytes];
    if (file.Read(trailer, sizeof trailer) < sizeof trailer) return false;

    auto arrays = std::make_shared<TransformArrays>(blocks);
    UnpackRecords(body.data(), body.size(), layout, *arrays, nullptr);

    image.width = header.width;
    image.height = header.height;
    image.contrastBits = header.contrastBits;
    image.brightnessBits = header.brightnessBits;
    image.encodingSeconds = header.seconds;
    image.arrays = std::move(arrays);
    // Needs the bit counts assigned above.
    image.ComputeSteps();
    image.meanSquaredError = GetU16(trailer);
    return true;
}

bool WriteCompressed(const CompressedImage& image, platform::File& file) {
    const RecordLayout layout(image.width, image.height, image.contrastBits, image.brightnessBits, false);
    const std::size_t blocks = image.blockCount();
    const std::vector<std::uint8_t> body = PackRecords(image.arrays.get(), nullptr, blocks, layout);

    std::vector<std::uint8_t> out(std::begin(kSignature), std::end(kSignature));
    // Room for the whole file at once, so the appends below do not reallocate.
    out.reserve(kSignatureBytes + kRecordHeaderBytes + body.size() + kTrailerBytes);
    RecordHeader header;
    header.width = image.width;
    header.height = image.height;
    header.contrastBits = image.contrastBits;
    header.brightnessBits = image.brightnessBits;
    header.seconds = image.encodingSeconds;
    PutRecordHeader(out, header);
    out.insert(out.end(), body.begin(), body.end());
    PutU16(out, image.meanSquaredError);
    file.Write(out.data(), out.size());
    return true;
}
