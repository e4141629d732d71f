/*
 * Saves the state of an encoding job as a fixed head followed by the packed block records, and
 * restores it. Both directions build the same RecordLayout from the picture size and bit counts,
 * with best errors switched on, since the file does not store the field widths themselves. Reading
 * stops right after the body and writing ends there, so a caller can place further records behind
 * it.
 */
#include "files/Checkpoint.h"

#include <cstring>
#include <vector>

#include "files/BlockRecords.h"
#include "files/LittleEndian.h"
#include "platform/File.h"
#include "platform/Memory.h"

namespace {
constexpr std::uint8_t kSignature[4] = {'T', 'M', 'P', 0};
// 4 + 12 + 2 + 1 + 1 bytes; the body starts at this offset.
constexpr std::size_t kHeadBytes = 20;  // signature, shared header, row, method, padding
}  // namespace

bool ReadCheckpoint(ResumeState& state, platform::File& file) {
    if (!PeekSignature(file, kSignature)) return false;

    std::uint8_t head[kHeadBytes];
    if (file.Read(head, sizeof head) < sizeof head) return false;
    RecordHeader header;
    if (!ParseRecordHeader(head + 4, header)) return false;

    const RecordLayout layout(header.width, header.height, header.contrastBits, header.brightnessBits, true);
    const std::size_t blocks = BlockCount(header.width, header.height);
    const std::uint64_t bodyBytes = layout.BodyBytes(blocks);
    // Nothing is allocated for a body the file cannot hold.
    if (bodyBytes > file.Remaining()) return false;

    platform::CheckMemory(
        RecordsMemoryBytes(blocks, bodyBytes, true),
        "the transform set of a " + std::to_string(header.width) + " x " + std::to_string(header.height) + " picture");

    std::vector<std::uint8_t> body(static_cast<std::size_t>(bodyBytes));
    if (file.Read(body.data(), body.size()) < body.size()) return false;

    auto arrays = std::make_shared<TransformArrays>(blocks);
    std::vector<std::uint32_t> bestError(blocks);
    UnpackRecords(body.data(), body.size(), layout, *arrays, &bestError);

    // The state is first touched here, after the last read that can be refused, so a false return
    // never leaves it half filled.
    state.width = header.width;
    state.height = header.height;
    state.contrastBits = header.contrastBits;
    state.brightnessBits = header.brightnessBits;
    state.elapsedSeconds = header.seconds;
    state.resumeRow = GetU16(head + 16);
    state.method = static_cast<Method>(head[18]);
    state.arrays = std::move(arrays);
    state.bestError = std::move(bestError);
    // The steps are not in the file; they follow from the bit counts, so these must be set first.
    state.scaleStep = ScaleStep(state.contrastBits);
    state.offsetStep = OffsetStep(state.brightnessBits);
    return true;
}

bool WriteCheckpoint(const ResumeState& state, platform::File& file) {
    const RecordLayout layout(state.width, state.height, state.contrastBits, state.brightnessBits, true);
    // The record count comes from the state, not from the arrays: blocks the arrays do not cover
    // still get a record, which keeps the body at the length ReadCheckpoint computes from the
    // size.
    const std::vector<std::uint8_t> body =
        PackRecords(state.arrays.get(), &state.bestError, state.blockCount(), layout);

    std::vector<std::uint8_t> out(std::begin(kSignature), std::end(kSignature));
    out.reserve(kHeadBytes + body.size());
    RecordHeader header;
    header.width = state.width;
    header.height = state.height;
    header.contrastBits = state.contrastBits;
    header.brightnessBits = state.brightnessBits;
    header.seconds = state.elapsedSeconds;
    PutRecordHeader(out, header);
    PutU16(out, state.resumeRow);
    PutU8(out, static_cast<std::uint8_t>(state.method));
    // Padding that brings the head to its 20 bytes.
    PutU8(out, 0);
    out.insert(out.end(), body.begin(), body.end());
    file.Write(out.data(), out.size());
    return true;
}
