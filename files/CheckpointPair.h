#pragma once
// The checkpoint pair as one job: the job file (Checkpoint.h) and the BMP
// picture beside it, written so that a process killed at any instant leaves
// the old pair or the new one, never a job beside another job's picture.
//
// The job file carries, after its body, a picture record of 16 bytes:
//   0  "PIC" 0        4 bytes
//   4  length         8 bytes: length of the picture file in bytes
//   12 CRC-32         4 bytes: of the whole picture file (zlib's crc32)
// Readers that stop after the body never see it. The
// picture is written and put in place first, the job file last, so the job
// file on disk names the picture beside it; a job whose record does not
// match its picture (a kill came between the two renames of two different
// jobs under one name) is refused. A job file without the record is read
// with the picture beside it taken as it is. A picture that is already there
// with the very bytes is left alone, so the usual checkpoint of a running job
// writes only the job file and can never be caught half-way.
//
// A job whose search has ended carries, after the picture record, a finished
// record of 8 bytes:
//   0  "FIN" 0        4 bytes
//   4  error figure   4 bytes: the mean of the squared differences (signed)
// Such a job opens as a finished result; earlier versions, which never read
// that far, take it for a job to go on with.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "files/RasterImage.h"
#include "files/ResumeState.h"
#include "platform/SafeFile.h"

namespace platform {
class File;
}

struct PictureRecord {
    std::uint64_t length = 0;
    std::uint32_t crc = 0;
    bool operator==(const PictureRecord&) const = default;
};

// The record of a picture file's bytes.
PictureRecord RecordOf(const std::vector<std::uint8_t>& pictureFile);

// Whether the file at path holds exactly these bytes (false when it cannot be
// read): a pair's picture that is already in place is not written again.
bool HoldsBytes(const std::string& path, const std::vector<std::uint8_t>& bytes);

// Writes the record at the file's position.
void WritePictureRecord(const PictureRecord& record, platform::File& file);
// Reads the record from the file's position, right after a checkpoint's body;
// nothing when the file ends there or holds something else.
std::optional<PictureRecord> ReadPictureRecord(platform::File& file);

// Writes the finished record at the file's position.
void WriteFinishedRecord(std::int32_t meanSquaredError, platform::File& file);
// Reads the finished record from the file's position, right after the
// picture record; nothing when the file ends there or holds something else.
std::optional<std::int32_t> ReadFinishedRecord(platform::File& file);

// Reads the picture beside a checkpoint into picture. With a record, the
// file must have the recorded length and CRC-32 first. False, without a
// message, when the file is missing, unreadable, not a regular file, not a
// picture, or not the one recorded.
bool ReadPairPicture(const std::string& picturePath, const std::optional<PictureRecord>& record, RasterImage& picture);

// The BMP bytes of a picture as the pair holds them.
std::vector<std::uint8_t> PictureFileBytes(RasterImage& picture);

// One file as it was seen: a file found there again with the same stamp is
// the same file, untouched since.
struct FileStamp {
    std::uint64_t device = 0, inode = 0, size = 0;
    std::int64_t changedNanoseconds = 0, modifiedNanoseconds = 0;
    bool operator==(const FileStamp&) const = default;
};
// The stamp of the regular file at path (links not followed); nothing when
// there is none.
std::optional<FileStamp> StampOf(const std::string& path);

// Files under the pair's names that the job took as its own when it started
// although they hold something else than it writes (the pair a job was
// resumed from, written by an earlier version): they may be replaced as long
// as they are unchanged.
struct PairClaim {
    std::optional<FileStamp> job, picture;
};

// Whether the files now under the pair's names are this job's own, so that
// writing the pair replaces nothing else: each is missing, the claimed file
// unchanged, or, for the job file, a checkpoint of this picture (its size and
// picture record, or its size when it has no record) and, for the picture,
// the very bytes of pictureFile. Empty when they are; else why not, as a
// FileError's path and reason.
std::optional<std::pair<std::string, std::string>> PairNotOwn(const std::string& jobPath,
                                                              const std::string& picturePath, const ResumeState& job,
                                                              const std::vector<std::uint8_t>& pictureFile,
                                                              const PairClaim& claim = {});

// Writes the pair safely (platform/SafeFile.h): the job with its picture
// record (and its finished record when it has ended), and the picture unless
// the same bytes are there already (in a file of this user's). Device errors
// throw platform::FileError.
void WriteCheckpointPair(const std::string& jobPath, const std::string& picturePath, const ResumeState& job,
                         const std::vector<std::uint8_t>& pictureFile,
                         platform::WriteCalls& calls = platform::SystemWriteCalls(),
                         const platform::WriteRules& rules = {});
