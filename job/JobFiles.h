#pragma once
// What a job of the command-line tool may write: never over a file that is
// not its own. Before an encoding starts, its checkpoint pair and its output
// are set against what it reads and what already lies there:
//   - the output is never an input (encode in.bmp in.bmp, decode a.tsi a.tsi);
//   - the checkpoint's job file and its picture (the name cut at its first
//     '.' plus ".bmp") are two different files, neither of them an input nor
//     the output: --checkpoint photo.tmp beside photo.bmp, the input, would
//     put the job's copy of the picture over the picture itself;
//   - a file already there under either name must be this job's own: a
//     checkpoint of the same picture (by its picture record, or by its size
//     when it has none) and a picture with this job's very bytes. Anything
//     else (an unrelated holiday.bmp beside holiday.v2.tmp, a link, a FIFO)
//     is left alone and the job refused.
// "The same file" is the same device and inode when both exist (links and
// other spellings of one path included), else the same absolute path with
// its links resolved. "-" (standard input or output) is never a file here.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/CheckpointPair.h"

struct JobFiles {
    std::vector<std::string> inputs;        // the files the job reads
    std::string output;                     // the file it writes at the end
    std::optional<std::string> checkpoint;  // its job file, when it keeps one
    // The checkpoint the job was resumed from, whose pair it may rewrite.
    std::optional<std::string> resumedFrom;
    // The picture file the pair holds for this job (PictureFileBytes).
    const std::vector<std::uint8_t>* pictureFile = nullptr;
    std::uint16_t width = 0, height = 0;  // of the job's picture
};

// Empty when the job may go ahead; else why not, naming both paths.
std::string RefuseJobFiles(const JobFiles& files);

// The files under the checkpoint's names that are the resumed job's own
// pair, as they are now: the job may replace them while they stay so.
PairClaim ClaimedPair(const JobFiles& files);

// Whether two paths name the same file, as above.
bool SameFile(const std::string& a, const std::string& b);
