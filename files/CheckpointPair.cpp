#include "files/CheckpointPair.h"

#include <zlib.h>
#include <cstring>

#include "files/Checkpoint.h"
#include "files/LittleEndian.h"
#include "files/Picture.h"
#include "platform/File.h"

namespace {

constexpr std::uint8_t kRecordSignature[4] = {'P', 'I', 'C', 0};
constexpr std::size_t kRecordBytes = 16;
constexpr std::uint8_t kFinishedSignature[4] = {'F', 'I', 'N', 0};
constexpr std::size_t kFinishedBytes = 8;

}  // namespace

bool HoldsBytes(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    try {
        platform::DiskFile file(path, platform::DiskFile::Mode::Read);
        if (file.Length() != bytes.size()) return false;
        std::vector<std::uint8_t> there(bytes.size());
        return file.Read(there.data(), there.size()) == there.size() && there == bytes;
    } catch (const platform::FileError&) {
        return false;
    }
}

PictureRecord RecordOf(const std::vector<std::uint8_t>& pictureFile) {
    uLong crc = crc32(0L, Z_NULL, 0);
    const std::uint8_t* at = pictureFile.data();
    std::size_t left = pictureFile.size();
    // zlib takes lengths of 32 bits.
    while (left > 0) {
        const uInt step = left > (1u << 30) ? (1u << 30) : static_cast<uInt>(left);
        crc = crc32(crc, at, step);
        at += step;
        left -= step;
    }
    return {pictureFile.size(), static_cast<std::uint32_t>(crc)};
}

void WritePictureRecord(const PictureRecord& record, platform::File& file) {
    std::vector<std::uint8_t> out(std::begin(kRecordSignature), std::end(kRecordSignature));
    PutU32(out, static_cast<std::uint32_t>(record.length & 0xFFFFFFFFu));
    PutU32(out, static_cast<std::uint32_t>(record.length >> 32));
    PutU32(out, record.crc);
    file.Write(out.data(), out.size());
}

std::optional<PictureRecord> ReadPictureRecord(platform::File& file) {
    std::uint8_t in[kRecordBytes];
    if (file.Read(in, sizeof in) != sizeof in || std::memcmp(in, kRecordSignature, 4) != 0) return std::nullopt;
    PictureRecord record;
    record.length = GetU32(in + 4) | (static_cast<std::uint64_t>(GetU32(in + 8)) << 32);
    record.crc = GetU32(in + 12);
    return record;
}

void WriteFinishedRecord(std::int32_t meanSquaredError, platform::File& file) {
    std::vector<std::uint8_t> out(std::begin(kFinishedSignature), std::end(kFinishedSignature));
    PutU32(out, static_cast<std::uint32_t>(meanSquaredError));
    file.Write(out.data(), out.size());
}

std::optional<std::int32_t> ReadFinishedRecord(platform::File& file) {
    std::uint8_t in[kFinishedBytes];
    if (file.Read(in, sizeof in) != sizeof in || std::memcmp(in, kFinishedSignature, 4) != 0) return std::nullopt;
    return static_cast<std::int32_t>(GetU32(in + 4));
}

bool ReadPairPicture(const std::string& picturePath, const std::optional<PictureRecord>& record, RasterImage& picture) {
    try {
        platform::DiskFile file(picturePath, platform::DiskFile::Mode::Read);
        if (!record) return ReadPicture(picture, file);
        if (file.Length() != record->length) return false;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(record->length));
        if (file.Read(bytes.data(), bytes.size()) != bytes.size() || RecordOf(bytes) != *record) return false;
        platform::MemoryFile held(std::move(bytes));
        return ReadPicture(picture, held);
    } catch (const platform::FileError&) {
        return false;
    }
}

std::vector<std::uint8_t> PictureFileBytes(RasterImage& picture) {
    platform::MemoryFile bmp;
    picture.WriteBmp(bmp);
    return bmp.bytes();
}

void WriteCheckpointPair(const std::string& jobPath, const std::string& picturePath, const ResumeState& job,
                         const std::vector<std::uint8_t>& pictureFile, platform::WriteCalls& calls) {
    const PictureRecord record = RecordOf(pictureFile);
    auto writeJob = [&](platform::File& file) {
        WriteCheckpoint(job, file);
        WritePictureRecord(record, file);
        if (job.finishedError) WriteFinishedRecord(*job.finishedError, file);
    };
    if (HoldsBytes(picturePath, pictureFile)) {
        platform::WriteFileSafely(jobPath, writeJob, calls);
        return;
    }
    platform::WriteFilePairSafely(
        jobPath, writeJob, picturePath,
        [&](platform::File& file) { file.Write(pictureFile.data(), pictureFile.size()); }, calls);
}
