/*
 * Ties a job file to the picture file beside it by the picture's length and CRC-32, and decides
 * whether files already under those names may be replaced. The job file is read strictly in
 * sequence: checkpoint body, picture record, finished record, each reader starting where the one
 * before it stopped. PairNotOwn answers the ownership question and writes nothing;
 * WriteCheckpointPair does not ask it, so a caller that must spare foreign files has to call it
 * first.
 */
#include "files/CheckpointPair.h"

#include <sys/stat.h>
#include <unistd.h>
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
        // Comparing lengths first avoids reading a file that cannot match.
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
        // Feeding the running crc back in gives the same result as one pass: a file of 2.5 GiB
        // takes two steps of 1 GiB and one of half that. An empty file skips the loop and keeps
        // the initial value.
        const uInt step = left > (1u << 30) ? (1u << 30) : static_cast<uInt>(left);
        crc = crc32(crc, at, step);
        at += step;
        left -= step;
    }
    return {pictureFile.size(), static_cast<std::uint32_t>(crc)};
}

void WritePictureRecord(const PictureRecord& record, platform::File& file) {
    std::vector<std::uint8_t> out(std::begin(kRecordSignature), std::end(kRecordSignature));
    // The low half goes first: a length of 0x100000005 is written as 5, then 1.
    PutU32(out, static_cast<std::uint32_t>(record.length & 0xFFFFFFFFu));
    PutU32(out, static_cast<std::uint32_t>(record.length >> 32));
    PutU32(out, record.crc);
    file.Write(out.data(), out.size());
}

std::optional<PictureRecord> ReadPictureRecord(platform::File& file) {
    std::uint8_t in[kRecordBytes];
    // A mismatch has already moved the file position, so the caller cannot try another record kind
    // at the same place without seeking back.
    if (file.Read(in, sizeof in) != sizeof in || std::memcmp(in, kRecordSignature, 4) != 0) return std::nullopt;
    PictureRecord record;
    // The high half is widened before the shift; shifting a 32-bit value by 32 is undefined.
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
        // Checked before the buffer is sized, so a wrong length in the record never decides an
        // allocation.
        if (file.Length() != record->length) return false;
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(record->length));
        if (file.Read(bytes.data(), bytes.size()) != bytes.size() || RecordOf(bytes) != *record) return false;
        // The picture is decoded from the very bytes that were checked, not from a second read of
        // a file that may have changed meanwhile.
        platform::MemoryFile held(std::move(bytes));
        return ReadPicture(picture, held);
    } catch (const platform::FileError&) {
        return false;
    }
}

// The picture is not const because WriteBmp stores the block size in it.
std::vector<std::uint8_t> PictureFileBytes(RasterImage& picture) {
    platform::MemoryFile bmp;
    picture.WriteBmp(bmp);
    return bmp.bytes();
}

std::optional<FileStamp> StampOf(const std::string& path) {
    struct stat st {};
    // lstat describes a symbolic link itself, so a link is not a regular file here and gets no
    // stamp.
    if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    FileStamp stamp;
    stamp.device = st.st_dev;
    stamp.inode = st.st_ino;
    stamp.size = static_cast<std::uint64_t>(st.st_size);
    // The change time also moves when only the metadata is altered, so putting the old
    // modification time back does not restore the old stamp.
    stamp.changedNanoseconds = st.st_ctim.tv_sec * 1000000000LL + st.st_ctim.tv_nsec;
    stamp.modifiedNanoseconds = st.st_mtim.tv_sec * 1000000000LL + st.st_mtim.tv_nsec;
    return stamp;
}

namespace {

bool Exists(const std::string& path) {
    struct stat st {};
    // A dangling link counts as existing too, since the name is taken.
    return ::lstat(path.c_str(), &st) == 0;
}

// The test for a claim comes first because two empty optionals compare equal: without it, a link,
// which has no stamp, would pass as claimed when nothing was claimed.
bool Claimed(const std::string& path, const std::optional<FileStamp>& claim) { return claim && StampOf(path) == claim; }

// A checkpoint of a picture of this size, whose record (when it has one) is
// the given one.
bool IsCheckpointOf(const std::string& path, const ResumeState& job, const PictureRecord& record) {
    try {
        platform::DiskFile file(path, platform::DiskFile::Mode::Read);
        ResumeState state;
        if (!ReadCheckpoint(state, file) || state.width != job.width || state.height != job.height) return false;
        // Relies on ReadCheckpoint having stopped right behind the body.
        const std::optional<PictureRecord> found = ReadPictureRecord(file);
        return !found || *found == record;
    } catch (const platform::FileError&) {
        return false;
    }
}

}  // namespace

std::optional<std::pair<std::string, std::string>> PairNotOwn(const std::string& jobPath,
                                                              const std::string& picturePath, const ResumeState& job,
                                                              const std::vector<std::uint8_t>& pictureFile,
                                                              const PairClaim& claim) {
    // The tests run from cheap to costly, and the file's contents are read only if it exists and
    // its stamp does not match the claim. The picture is judged first, so when both files are
    // foreign only the picture is reported.
    if (Exists(picturePath) && !Claimed(picturePath, claim.picture) && !HoldsBytes(picturePath, pictureFile))
        return std::make_pair(picturePath, std::string("is not the picture of this job; it is left as it is"));
    if (Exists(jobPath) && !Claimed(jobPath, claim.job) && !IsCheckpointOf(jobPath, job, RecordOf(pictureFile)))
        return std::make_pair(jobPath, std::string("is not a checkpoint of this job; it is left as it is"));
    return std::nullopt;
}

void WriteCheckpointPair(const std::string& jobPath, const std::string& picturePath, const ResumeState& job,
                         const std::vector<std::uint8_t>& pictureFile, platform::WriteCalls& calls,
                         const platform::WriteRules& rules) {
    const PictureRecord record = RecordOf(pictureFile);
    // The order of these calls is the file format: the finished record is found only by reading on
    // from the end of the picture record.
    auto writeJob = [&](platform::File& file) {
        WriteCheckpoint(job, file);
        WritePictureRecord(record, file);
        if (job.finishedError) WriteFinishedRecord(*job.finishedError, file);
    };
    // A picture with the very bytes stays, unless someone else owns it (it
    // was planted there): the pair is to be the user's alone.
    struct stat st {};
    if (HoldsBytes(picturePath, pictureFile) && ::lstat(picturePath.c_str(), &st) == 0 && st.st_uid == ::geteuid()) {
        platform::WriteFileSafely(jobPath, writeJob, rules, calls);
        return;
    }
    // Reached when the picture is absent, differs or belongs to another user; both files are then
    // written together.
    platform::WriteFilePairSafely(
        jobPath, writeJob, picturePath,
        [&](platform::File& file) { file.Write(pictureFile.data(), pictureFile.size()); }, calls, rules);
}
