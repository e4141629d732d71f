/*
 * Checks that the files a job would write do not collide with each other, with its inputs or with
 * files that belong to something else. RefuseJobFiles gives the first reason to refuse as a
 * message, or an empty string when there is none. ClaimedPair takes stamps of those files that a
 * resumed job may write over, in the form WriteJobCheckpoint accepts as its claim. Both rest on
 * SameFile, which compares files rather than spellings, and neither changes anything on disk.
 */
#include "job/JobFiles.h"

#include <sys/stat.h>
#include <filesystem>

#include "files/Checkpoint.h"
#include "files/CheckpointPair.h"
#include "job/CheckpointNames.h"
#include "platform/File.h"

namespace {

namespace fs = std::filesystem;

std::string Quoted(const std::string& path) { return "'" + path + "'"; }

// weakly_canonical follows links in the part of the path that exists, so a file not yet made can
// still be compared. If a step fails, the path is only tidied as text.
fs::path Resolved(const std::string& path) {
    std::error_code error;
    fs::path absolute = fs::absolute(path, error);
    if (error) return fs::path(path).lexically_normal();
    fs::path resolved = fs::weakly_canonical(absolute, error);
    return error ? absolute.lexically_normal() : resolved;
}

// What lies at path: nothing, a regular file, or something else.
enum class There { Nothing, File, Other };
There WhatIsAt(const std::string& path) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link counts as Other, even one that leads
    // nowhere. Any failure of the call counts as Nothing.
    if (::lstat(path.c_str(), &st) != 0) return There::Nothing;
    return S_ISREG(st.st_mode) ? There::File : There::Other;
}

// Whether the file at path is a checkpoint of the job whose picture this is.
bool IsCheckpointOfThisJob(const std::string& path, const JobFiles& files) {
    try {
        platform::DiskFile file(path, platform::DiskFile::Mode::Read);
        ResumeState state;
        if (!ReadCheckpoint(state, file)) return false;
        if (state.width != files.width || state.height != files.height) return false;
        const std::optional<PictureRecord> record = ReadPictureRecord(file);
        // With no record in the checkpoint, or no picture bytes to hold against it, the matching
        // size is enough.
        return !record || !files.pictureFile || *record == RecordOf(*files.pictureFile);
    } catch (const platform::FileError&) {
        return false;
    }
}

}  // namespace

bool SameFile(const std::string& a, const std::string& b) {
    // A "-" is not taken as a path, so it matches nothing, not even another "-".
    if (a == "-" || b == "-") return false;
    struct stat sa {
    }, sb{};
    // Device and inode together identify an existing file, so two hard links count as one file. If
    // either path cannot be examined, the resolved paths are compared instead.
    if (::stat(a.c_str(), &sa) == 0 && ::stat(b.c_str(), &sb) == 0)
        return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
    return Resolved(a) == Resolved(b);
}

std::string RefuseJobFiles(const JobFiles& files) {
    for (const std::string& input : files.inputs)
        if (SameFile(files.output, input))
            return "the output " + Quoted(files.output) + " would replace the input " + Quoted(input);
    if (!files.checkpoint) return {};

    const std::string& job = *files.checkpoint;
    const std::string picture = CheckpointPicturePath(job);
    // A checkpoint named lena.bmp would get lena.bmp as its picture too, and one write would
    // replace the other.
    if (SameFile(job, picture))
        return "the checkpoint " + Quoted(job) + " and its picture " + Quoted(picture) +
               " would be one file; give --checkpoint a name with another extension, such as JOB.tmp";
    // A resumed job's own pair may be written again, under any name that
    // leads to it.
    auto own = [&](const std::string& path) {
        // Without a resumed checkpoint nothing counts as own, and the checks below apply in full.
        return files.resumedFrom &&
               (SameFile(path, *files.resumedFrom) || SameFile(path, CheckpointPicturePath(*files.resumedFrom)));
    };
    const struct {
        const std::string& path;
        const char* role;
    } pair[] = {{job, "checkpoint"}, {picture, "checkpoint's picture"}};
    for (const auto& file : pair) {
        // Tested before own, because even a resumed job's pair must not be the output as well.
        if (SameFile(file.path, files.output))
            return "the " + std::string(file.role) + " " + Quoted(file.path) + " would be the output " +
                   Quoted(files.output);
        // Lets a resumed checkpoint that is also listed among the inputs be written again.
        if (own(file.path)) continue;
        for (const std::string& input : files.inputs)
            if (SameFile(file.path, input))
                return "the " + std::string(file.role) + " " + Quoted(file.path) + " would replace the input " +
                       Quoted(input);
    }

    // Files already there must be this job's own pair.
    if (!own(job)) {
        switch (WhatIsAt(job)) {
        case There::Nothing: break;
        case There::Other: return "the checkpoint " + Quoted(job) + " exists and is not a regular file";
        case There::File:
            if (!IsCheckpointOfThisJob(job, files))
                return "the checkpoint " + Quoted(job) + " exists and is not a checkpoint of this picture " +
                       Quoted(files.inputs.empty() ? std::string() : files.inputs.front());
        }
    }
    if (!own(picture)) {
        switch (WhatIsAt(picture)) {
        case There::Nothing: break;
        case There::Other: return "the checkpoint's picture " + Quoted(picture) + " exists and is not a regular file";
        case There::File:
            // Stricter than the test of the job file: with no picture bytes to compare, an
            // existing picture is refused.
            if (!files.pictureFile || !HoldsBytes(picture, *files.pictureFile))
                return "the checkpoint's picture " + Quoted(picture) + " exists and is not the picture of " +
                       Quoted(files.inputs.empty() ? std::string() : files.inputs.front());
        }
    }
    return {};
}

PairClaim ClaimedPair(const JobFiles& files) {
    PairClaim claim;
    // A job that was not resumed, or keeps no checkpoint, claims nothing.
    if (!files.checkpoint || !files.resumedFrom) return claim;
    const std::string& resumed = *files.resumedFrom;
    auto own = [&](const std::string& path) {
        return SameFile(path, resumed) || SameFile(path, CheckpointPicturePath(resumed));
    };
    const std::string picture = CheckpointPicturePath(*files.checkpoint);
    // Each file is claimed by itself. Resuming my.tmp with the checkpoint my.job claims only
    // my.bmp, the picture both names lead to.
    if (own(*files.checkpoint)) claim.job = StampOf(*files.checkpoint);
    if (own(picture)) claim.picture = StampOf(picture);
    return claim;
}
