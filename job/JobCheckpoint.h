#pragma once
// What becomes of a job's checkpoint pair once its search has ended. A pair
// that would be opened again at every start after its job finished is worth
// nothing but minutes of processor time, so:
//   - when the search ends, a pair of this job already on disk is written
//     again as finished (CheckpointPair.h's finished record): should the
//     program end before the result is saved, the next start opens the
//     result, not a new search;
//   - once the result is saved, or the user throws the job away, the pair
//     goes.
// "Of this job" means the job file is a checkpoint of the picture's size
// whose picture record is that of this job's picture (a pair of another
// window that happens to have the same name is left alone), and the picture
// beside it holds this job's very bytes.

#include <cstdint>
#include <string>
#include <vector>

#include "files/Document.h"
#include "job/CheckpointNames.h"
#include "platform/SafeFile.h"

// Whether the pair on disk holds the job whose source picture is picture.
// pictureFile is that picture's file (PictureFileBytes); it is made here
// when empty.
bool PairHoldsJob(const CheckpointPair& pair, Document& document, std::vector<std::uint8_t>& pictureFile);

// Marks the job finished with its error figure and seconds and, when a pair
// of it is on disk, writes that pair again as finished; true when it was
// written. Device errors throw.
bool KeepFinishedJob(Document& document, const CheckpointPair& pair, std::int32_t meanSquaredError,
                     std::uint32_t elapsedSeconds, std::vector<std::uint8_t>& pictureFile,
                     platform::WriteCalls& calls = platform::SystemWriteCalls());

// Removes the pair when it holds this job: the job file first, so a pair cut
// half-way is a picture nobody opens, never a job without its picture. True
// when the job file went.
bool RemoveJobCheckpoint(const CheckpointPair& pair, Document& document, std::vector<std::uint8_t>& pictureFile,
                         platform::WriteCalls& calls = platform::SystemWriteCalls());
