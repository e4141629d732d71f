#pragma once
// The rules of an encoding job, the same for the encoding window and the
// command-line tool: how a fresh job and a resumed one are prepared, what
// the encoder is handed, what the checkpoint pair and the saved transform set
// record of it.
//
// A job lives in a document: rasterImage is the source picture, and the
// transform set (compressedImage) and the job state (resumeState) share one
// set of arrays, so whatever the encoder finds is at once in both.

#include <cstdint>
#include <vector>

#include "codec/EncoderControl.h"
#include "codec/EncoderThread.h"
#include "files/CheckpointPair.h"
#include "files/Document.h"
#include "job/CheckpointNames.h"
#include "platform/SafeFile.h"

// What the user chooses for a fresh job.
struct JobChoice {
    Method method = Method::Classical;
    int contrastBits = 5;
    int brightnessBits = 7;
};

// Gives the job one entry per range block of the picture and shares its
// arrays with the transform set; both take the picture's size. A job whose
// arrays do not match the picture would send the encoder past their ends, so
// it starts afresh instead (resume row 0, which makes the encoder reset the
// best errors). Arrays that fit are kept.
void ShareJobArrays(Document& document);

// Makes the job a fresh one from row 0 with the chosen method and widths;
// the arrays are shared first if they are not yet.
void StartFreshJob(Document& document, const JobChoice& choice);

// Carries on the job a checkpoint holds: the transform set takes the widths
// its records were found with, so the saved header describes them whatever
// the settings say now.
void ContinueJob(Document& document);

// Whether an encoder exists for the job and it has all it needs.
bool JobCanRun(const Document& document);

// The encoder's task for the job, from its resume row, with M.C.'s range.
EncodingTask JobTask(Document& document, int range);

// Seconds of the job so far: the encoding threads' user CPU time plus the
// seconds of earlier runs.
long long JobSeconds(const EncoderControl& control, long long earlierSeconds);

// The figures as the transform set saves them: the seconds modulo 65 536,
// the error figure's low 16 bits.
std::uint32_t SavedSeconds(long long seconds);
std::uint16_t SavedError(std::int32_t meanSquaredError);

// Writes the job state and the source picture as the checkpoint pair, with
// the row and the seconds given (files/CheckpointPair.h: the old pair or the
// new one, never a mix). pictureFile keeps the picture's bytes from one
// checkpoint to the next; it is made at the first. Files under the pair's
// names that are not the job's own (claim: the ones it took as its own at the
// start) are left alone and the write refused. Device errors throw.
void WriteJobCheckpoint(Document& document, const CheckpointPair& pair, std::uint16_t resumeRow,
                        std::uint32_t elapsedSeconds, std::vector<std::uint8_t>& pictureFile,
                        platform::WriteCalls& calls = platform::SystemWriteCalls(), const PairClaim& claim = {},
                        const platform::WriteRules& rules = {});

// Records the job's seconds in the transform set, as it saves them.
void RecordJobSeconds(Document& document, long long seconds);

// Writes the finished transform set to path with the encoder's error figure
// and the seconds last recorded (through a temporary file, so a failure
// leaves any file there as it was). Device errors throw.
void SaveJobResult(Document& document, const std::string& path, std::int32_t meanSquaredError,
                   platform::WriteCalls& calls = platform::SystemWriteCalls(), const platform::WriteRules& rules = {});
// The same under a new name, never replacing a file (WriteNewFileSafely).
void SaveJobResultAsNew(Document& document, const std::string& path, std::int32_t meanSquaredError);
