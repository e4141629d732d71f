/*
 * Prepares an encoding job held in a document, describes it to the encoder, and writes its
 * checkpoint and its finished set. StartFreshJob or ContinueJob comes first; JobTask then hands
 * out raw pointers into the document, so the picture and the arrays must not be replaced while the
 * task is in use. WriteJobCheckpoint stores the row reached in the job state, and the next JobTask
 * starts from it. The saved set carries the seconds of the last RecordJobSeconds call, which
 * therefore belongs before the save.
 */
#include "job/EncodingJob.h"

#include "codec/Methods.h"

#include <memory>

#include "files/Checkpoint.h"
#include "files/CheckpointPair.h"
#include "files/CompressedFile.h"
#include "platform/SafeFile.h"

void ShareJobArrays(Document& document) {
    const RasterImage& picture = document.rasterImage;
    ResumeState& job = document.resumeState;
    const std::size_t n = BlockCount(picture.width, picture.height);
    // holdsArrays is asked before the arrays pointer is followed, and the best errors must match
    // the block count as well as the arrays.
    const bool fits = job.holdsArrays() && job.arrays->size() == n && job.bestError.size() == n;
    if (!fits) {
        job.arrays = std::make_shared<TransformArrays>(n);
        job.bestError.assign(n, 0);
        job.resumeRow = 0;
    }
    document.compressedImage.arrays = job.arrays;
    job.width = document.compressedImage.width = picture.width;
    job.height = document.compressedImage.height = picture.height;
}

void StartFreshJob(Document& document, const JobChoice& choice) {
    // Compares the pointers, not the contents: the encoder fills the job's arrays, so a set with
    // arrays of its own would miss what is found.
    if (!document.compressedImage.arrays || document.compressedImage.arrays != document.resumeState.arrays)
        ShareJobArrays(document);
    CompressedImage& set = document.compressedImage;
    ResumeState& job = document.resumeState;
    set.contrastBits = job.contrastBits = choice.contrastBits;
    set.brightnessBits = job.brightnessBits = choice.brightnessBits;
    job.method = choice.method;
    // Otherwise the new job would still carry the error figure of an earlier finished one.
    job.finishedError.reset();
    set.ComputeSteps();
    // Copied only after ComputeSteps, so that job and set hold the same steps for the new widths.
    job.scaleStep = set.scaleStep;
    job.offsetStep = set.offsetStep;
    job.resumeRow = 0;
}

// The resume row stays as the checkpoint gave it, unless ShareJobArrays finds that the arrays do
// not fit the picture and sets it to 0.
void ContinueJob(Document& document) {
    ShareJobArrays(document);
    CompressedImage& set = document.compressedImage;
    const ResumeState& job = document.resumeState;
    set.contrastBits = job.contrastBits;
    set.brightnessBits = job.brightnessBits;
    set.ComputeSteps();
}

bool JobCanRun(const Document& document) {
    const MethodInfo* method = FindMethod(document.resumeState.method);
    // An unknown method is turned down before its adaptive flag is read.
    return method != nullptr && !method->adaptive && document.rasterImage.complete() && document.resumeState.arrays;
}

EncodingTask JobTask(Document& document, int range) {
    ResumeState& job = document.resumeState;
    EncodingTask task;
    task.picture = document.rasterImage.pixels.data();
    task.width = document.rasterImage.width;
    task.height = document.rasterImage.height;
    task.arrays = job.arrays.get();
    task.bestError = job.bestError.data();
    task.method = job.method;
    task.contrastBits = job.contrastBits;
    task.brightnessBits = job.brightnessBits;
    task.range = range;
    task.startRow = job.resumeRow;
    return task;
}

long long JobSeconds(const EncoderControl& control, long long earlierSeconds) {
    // The division drops part seconds: 2,999,999 microseconds count as 2 seconds.
    return static_cast<long long>(control.userCpuMicroseconds.load() / 1000000u) + earlierSeconds;
}

// For example, 65,600 seconds are saved as 64.
std::uint32_t SavedSeconds(long long seconds) { return static_cast<std::uint32_t>(seconds % 65536); }

std::uint16_t SavedError(std::int32_t meanSquaredError) {
    // For example, an error of 70,000 is saved as 4,464.
    return static_cast<std::uint16_t>(meanSquaredError & 0xFFFF);
}

void WriteJobCheckpoint(Document& document, const CheckpointPair& pair, std::uint16_t resumeRow,
                        std::uint32_t elapsedSeconds, std::vector<std::uint8_t>& pictureFile,
                        platform::WriteCalls& calls, const PairClaim& claim, const platform::WriteRules& rules) {
    ResumeState& job = document.resumeState;
    // The row and the seconds are set before the ownership check, so they stay changed in the
    // document even when the write is refused or fails.
    job.resumeRow = resumeRow;
    job.elapsedSeconds = elapsedSeconds;
    // Bytes already there are used as they are, so a caller that changes the picture must empty
    // pictureFile first.
    if (pictureFile.empty()) pictureFile = PictureFileBytes(document.rasterImage);
    // A file put under one of the names since the last write (a picture the
    // user saved as photo.bmp beside photo.tmp) is the user's: left alone.
    if (const auto refusal = PairNotOwn(pair.statePath, pair.picturePath, job, pictureFile, claim))
        throw platform::FileError(refusal->first, refusal->second);
    WriteCheckpointPair(pair.statePath, pair.picturePath, job, pictureFile, calls, rules);
}

void RecordJobSeconds(Document& document, long long seconds) {
    document.compressedImage.encodingSeconds = SavedSeconds(seconds);
}

void SaveJobResult(Document& document, const std::string& path, std::int32_t meanSquaredError,
                   platform::WriteCalls& calls, const platform::WriteRules& rules) {
    CompressedImage& set = document.compressedImage;
    // Set before the file is written, since the writer takes its figures from the set; it stays
    // set if the write throws.
    set.meanSquaredError = SavedError(meanSquaredError);
    platform::WriteFileSafely(
        path, [&](platform::File& file) { WriteCompressed(set, file); }, rules, calls);
}

void SaveJobResultAsNew(Document& document, const std::string& path, std::int32_t meanSquaredError) {
    CompressedImage& set = document.compressedImage;
    set.meanSquaredError = SavedError(meanSquaredError);
    platform::WriteNewFileSafely(path, [&](platform::File& file) { WriteCompressed(set, file); });
}
