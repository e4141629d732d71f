/*
 * Builds a quadtree encoding job from a picture, turns its tiles into the compressed file, and
 * keeps its checkpoint on disk. The job carries its own copy of the picture, and that copy ties a
 * checkpoint to it: HoldsQuadtreeJob reads the file back and compares the picture before a
 * checkpoint is replaced or removed. Results and checkpoints are turned into bytes in memory
 * before the target file is touched, so a failure while building them leaves the old file as it
 * was.
 */
#include "job/QuadtreeEncodingJob.h"

#include <sys/stat.h>

#include <algorithm>
#include <new>

#include "files/QuadtreeFile.h"
#include "platform/File.h"

QuadtreeJob FreshQuadtreeJob(const RasterImage& picture, const QuadtreeChoice& choice) {
    QuadtreeJob job;
    job.width = picture.width;
    job.height = picture.height;
    job.contrastBits = choice.contrastBits;
    job.brightnessBits = choice.brightnessBits;
    job.tolerance = choice.tolerance;
    const std::size_t pixels = static_cast<std::size_t>(picture.width) * picture.height;
    // The smaller count prevents reading past the end of a short buffer. A 100 x 100 picture with
    // 9,000 pixels gives a job of 9,000, which QuadtreeJobCanRun then rejects.
    job.picture.assign(picture.pixels.begin(),
                       picture.pixels.begin() + static_cast<std::ptrdiff_t>(std::min(pixels, picture.pixels.size())));
    return job;
}

void StartFreshQuadtreeJob(Document& document, const QuadtreeChoice& choice) {
    document.quadtreeJob = FreshQuadtreeJob(document.rasterImage, choice);
}

bool QuadtreeJobCanRun(const QuadtreeJob& job) {
    return quadtree::PictureFits(job.width, job.height) &&
           job.picture.size() == static_cast<std::size_t>(job.width) * job.height;
}

bool QuadtreeJobSearched(const QuadtreeJob& job) {
    // resumeRow counts rows of tiles, not of pixels; at the grid's row count nothing is left to
    // search.
    return job.resumeRow >= quadtree::TileGrid(job.width, job.height).rows;
}

quadtree::QuadtreeImage QuadtreeJobResult(const QuadtreeJob& job, std::int32_t meanSquaredError) {
    // Every tile searched holds a leaf at least: only then is the encoding's
    // last stage made.
    const bool searched = !job.tiles.empty() && std::none_of(job.tiles.begin(), job.tiles.end(),
                                                             [](const auto& tile) { return tile.empty(); });
    // std::none_of is true for an empty list, so the separate test for emptiness keeps a job
    // without tiles away from FinishedSet.
    quadtree::QuadtreeImage set =
        searched ? quadtree::FinishedSet(job.Request(), job.tiles) : quadtree::Assemble(job.Request(), job.tiles);
    // The error is clamped before it is narrowed: 70,000 is stored as 65,535, where a bare cast
    // would give 4,464. The seconds below wrap instead.
    set.meanSquaredError = static_cast<std::uint16_t>(std::clamp(meanSquaredError, 0, 65535));
    set.encodingSeconds = job.elapsedSeconds % 65536;
    return set;
}

void SaveQuadtreeJobResult(const QuadtreeJob& job, const std::string& path, std::int32_t meanSquaredError,
                           platform::WriteCalls& calls, const platform::WriteRules& rules) {
    SaveQuadtreeSet(QuadtreeJobResult(job, meanSquaredError), path, calls, rules);
}

void SaveQuadtreeSet(const quadtree::QuadtreeImage& set, const std::string& path, platform::WriteCalls& calls,
                     const platform::WriteRules& rules) {
    const std::vector<std::uint8_t> bytes = QuadtreeFileBytes(set);
    platform::WriteFileSafely(
        path, [&](platform::File& file) { file.Write(bytes.data(), bytes.size()); }, rules, calls);
}

void SaveQuadtreeSetAsNew(const quadtree::QuadtreeImage& set, const std::string& path) {
    const std::vector<std::uint8_t> bytes = QuadtreeFileBytes(set);
    platform::WriteNewFileSafely(path, [&](platform::File& file) { file.Write(bytes.data(), bytes.size()); });
}

bool HoldsQuadtreeJob(const std::string& path, const QuadtreeJob& job) {
    struct stat status {};
    // Never through a link, and only a regular file.
    if (::lstat(path.c_str(), &status) != 0 || !S_ISREG(status.st_mode)) return false;
    try {
        platform::DiskFile file(path, platform::DiskFile::Mode::Read);
        QuadtreeJob onDisk;
        if (ReadQuadtreeCheckpoint(onDisk, file).outcome != QuadtreeReadResult::Outcome::Read) return false;
        // Settings, tiles and progress are left out of the comparison, so an earlier checkpoint
        // still counts as this job's after the search has moved on.
        return onDisk.width == job.width && onDisk.height == job.height && onDisk.picture == job.picture;
    } catch (const platform::FileError&) {
        // A file that cannot be read counts as not this job's, so the callers leave it in place.
        return false;
    } catch (const std::bad_alloc&) {
        return false;  // larger than the memory budget: not this job's, which is in memory
    }
}

std::optional<std::pair<std::string, std::string>> QuadtreeCheckpointNotOwn(const std::string& path,
                                                                            const QuadtreeJob& job) {
    struct stat status {};
    // No value means that the name may be written. Because lstat does not follow links, a dangling
    // link also counts as something there, and HoldsQuadtreeJob then turns it down.
    if (::lstat(path.c_str(), &status) != 0) return std::nullopt;
    if (HoldsQuadtreeJob(path, job)) return std::nullopt;
    return std::make_pair(path, std::string("a file that is not this job's checkpoint is there"));
}

void WriteQuadtreeJobCheckpoint(QuadtreeJob& job, const std::string& path, std::uint16_t resumeRow,
                                std::uint32_t elapsedSeconds, platform::WriteCalls& calls,
                                const platform::WriteRules& rules) {
    // Set first because the checkpoint's bytes are made from the job itself. Both values stay in
    // the job even when the refusal below throws.
    job.resumeRow = resumeRow;
    job.elapsedSeconds = elapsedSeconds;
    // A file put under the name since the last write is the user's: left alone.
    if (const auto refusal = QuadtreeCheckpointNotOwn(path, job))
        throw platform::FileError(refusal->first, refusal->second);
    const std::vector<std::uint8_t> bytes = QuadtreeCheckpointBytes(job);
    platform::WriteFileSafely(
        path, [&](platform::File& file) { file.Write(bytes.data(), bytes.size()); }, rules, calls);
}

bool KeepFinishedQuadtreeJob(QuadtreeJob& job, const std::string& path, std::uint32_t elapsedSeconds,
                             platform::WriteCalls& calls) {
    const quadtree::TileGrid grid(job.width, job.height);
    // Only a search that filled every tile has ended.
    if (job.tiles.size() != grid.count()) return false;
    for (const auto& tile : job.tiles)
        if (tile.empty()) return false;
    const auto rows = static_cast<std::uint16_t>(grid.rows);
    // One past the last tile row, so that QuadtreeJobSearched holds for the job when it is read
    // back.
    job.resumeRow = rows;
    job.elapsedSeconds = elapsedSeconds;
    // A missing checkpoint fails this test too: an existing one is updated here, but none is
    // created. The job's row and time have changed by then, even when the answer is false.
    if (!HoldsQuadtreeJob(path, job)) return false;
    WriteQuadtreeJobCheckpoint(job, path, rows, elapsedSeconds, calls);
    return true;
}

bool RemoveQuadtreeJobCheckpoint(const QuadtreeJob& job, const std::string& path, platform::WriteCalls& calls) {
    // False covers a missing file, a file that is not this job's, and a removal that failed.
    if (!HoldsQuadtreeJob(path, job)) return false;
    return calls.Remove(path) == 0;
}
