#pragma once
// The rules of an adaptive-partition encoding job, the same for the encoding
// window and the command-line tool: a fresh job, the transform set and file
// it ends in, and its checkpoint.
//
// The job (files/QuadtreeCheckpoint.h) holds its picture and the tiles the
// encoder fills. Its checkpoint is one file with the picture inside, so the
// rules of the fixed grid's pair shrink to one name:
//   - a file under the checkpoint's name is the job's own when it is a
//     quadtree checkpoint of the very same picture; anything else there is
//     left alone and the write refused;
//   - a job whose search has ended is kept with its resume row past the
//     last tile row: opened again, it has nothing left to search, and the
//     final measurement alone gives its result;
//   - once the result is saved, or the job thrown away, its checkpoint goes.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codec/quadtree/QuadtreeEncoder.h"
#include "files/Document.h"
#include "files/QuadtreeCheckpoint.h"
#include "platform/SafeFile.h"

// What the user chooses for a fresh job.
struct QuadtreeChoice {
    int contrastBits = 5;
    int brightnessBits = 7;
    double tolerance = quadtree::kDefaultTolerance;
};

// Makes the document's job a fresh adaptive-partition one of its picture,
// from the first tile row, with no tiles done.
void StartFreshQuadtreeJob(Document& document, const QuadtreeChoice& choice);

// The same job for a picture alone (the command-line tool's).
QuadtreeJob FreshQuadtreeJob(const RasterImage& picture, const QuadtreeChoice& choice);

// Whether the job has a picture the largest block fits in.
bool QuadtreeJobCanRun(const QuadtreeJob& job);

// True when every tile of the job is done: only the final measurement is left.
bool QuadtreeJobSearched(const QuadtreeJob& job);

// The transform set the job ends in, with the encoder's error figure (held
// at 65 535) and the job's seconds (modulo 65 536), as its file keeps them:
// once every tile holds its leaves, the encoding's last stage made of them
// (FinishedSet); before, the leaves as the search left them.
quadtree::QuadtreeImage QuadtreeJobResult(const QuadtreeJob& job, std::int32_t meanSquaredError);

// Writes the job's transform set to path through a temporary file, so a
// failure leaves any file there as it was. Device errors throw.
void SaveQuadtreeJobResult(const QuadtreeJob& job, const std::string& path, std::int32_t meanSquaredError,
                           platform::WriteCalls& calls = platform::SystemWriteCalls(),
                           const platform::WriteRules& rules = {});
// The same for a job's set already made (QuadtreeJobResult), and under a new
// name, never replacing a file (WriteNewFileSafely).
void SaveQuadtreeSet(const quadtree::QuadtreeImage& set, const std::string& path,
                     platform::WriteCalls& calls = platform::SystemWriteCalls(),
                     const platform::WriteRules& rules = {});
void SaveQuadtreeSetAsNew(const quadtree::QuadtreeImage& set, const std::string& path);

// Whether the file at path is a quadtree checkpoint of the job's picture.
bool HoldsQuadtreeJob(const std::string& path, const QuadtreeJob& job);

// Why the job's checkpoint may not be written at path, as a FileError's path
// and reason; empty when nothing is there or it is the job's own.
std::optional<std::pair<std::string, std::string>> QuadtreeCheckpointNotOwn(const std::string& path,
                                                                            const QuadtreeJob& job);

// Writes the job as its checkpoint at path with the row and the seconds
// given (which the job takes). A file there that is not the job's own is
// left alone and the write refused. Device errors throw.
void WriteQuadtreeJobCheckpoint(QuadtreeJob& job, const std::string& path, std::uint16_t resumeRow,
                                std::uint32_t elapsedSeconds,
                                platform::WriteCalls& calls = platform::SystemWriteCalls(),
                                const platform::WriteRules& rules = {});

// The search has ended (every tile is filled): the job is marked searched
// with its seconds and, when a checkpoint of it is at path, written there
// again as such; true when it was written. Device errors throw.
bool KeepFinishedQuadtreeJob(QuadtreeJob& job, const std::string& path, std::uint32_t elapsedSeconds,
                             platform::WriteCalls& calls = platform::SystemWriteCalls());

// Removes the checkpoint at path when it holds the job; true when it went.
bool RemoveQuadtreeJobCheckpoint(const QuadtreeJob& job, const std::string& path,
                                 platform::WriteCalls& calls = platform::SystemWriteCalls());
