/*
 * Settles what becomes of a checkpoint pair when its job ends, changing files only after
 * PairHoldsJob has recognised the job on disk. KeepFinishedJob rewrites the pair and
 * RemoveJobCheckpoint deletes it; where no pair matches, both return false and leave the disk
 * alone.
 */
#include "job/JobCheckpoint.h"

#include "files/Checkpoint.h"
#include "files/CheckpointPair.h"
#include "job/EncodingJob.h"
#include "platform/File.h"

bool PairHoldsJob(const CheckpointPair& pair, Document& document, std::vector<std::uint8_t>& pictureFile) {
    try {
        platform::DiskFile file(pair.statePath, platform::DiskFile::Mode::Read);
        ResumeState state;
        if (!ReadCheckpoint(state, file)) return false;
        if (state.width != document.rasterImage.width || state.height != document.rasterImage.height) return false;
        if (pictureFile.empty()) pictureFile = PictureFileBytes(document.rasterImage);
        // Read from the same open file, so it must follow ReadCheckpoint. A checkpoint without a
        // record is judged by its size and the picture's bytes alone.
        const std::optional<PictureRecord> record = ReadPictureRecord(file);
        if (record && *record != RecordOf(pictureFile)) return false;
        return HoldsBytes(pair.picturePath, pictureFile);
    } catch (const platform::FileError&) {
        return false;
    }
}

bool KeepFinishedJob(Document& document, const CheckpointPair& pair, std::int32_t meanSquaredError,
                     std::uint32_t elapsedSeconds, std::vector<std::uint8_t>& pictureFile,
                     platform::WriteCalls& calls) {
    ResumeState& job = document.resumeState;
    // Set before the check, so the job counts as finished in the document even with no pair on
    // disk.
    job.finishedError = meanSquaredError;
    job.elapsedSeconds = elapsedSeconds;
    if (!PairHoldsJob(pair, document, pictureFile)) return false;
    WriteJobCheckpoint(document, pair, job.resumeRow, elapsedSeconds, pictureFile, calls);
    return true;
}

bool RemoveJobCheckpoint(const CheckpointPair& pair, Document& document, std::vector<std::uint8_t>& pictureFile,
                         platform::WriteCalls& calls) {
    if (!PairHoldsJob(pair, document, pictureFile)) return false;
    if (calls.Remove(pair.statePath) != 0) return false;
    // A failure here does not change the answer, which speaks for the job file.
    calls.Remove(pair.picturePath);
    return true;
}
