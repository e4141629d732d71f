#include "shell/StartUpRules.h"

#include "files/Checkpoint.h"
#include "files/QuadtreeCheckpoint.h"
#include "files/ResumeState.h"
#include "platform/File.h"
#include "platform/Folders.h"
#include "platform/Memory.h"

std::optional<std::string> FileToOpenAtStartUp(const std::vector<std::string>& arguments) {
    bool options = true;
    for (const std::string& argument : arguments) {
        if (options && argument == "--") {
            options = false;
            continue;
        }
        if (argument.empty() || (options && argument[0] == '-')) continue;
        return argument;
    }
    return std::nullopt;
}

std::vector<std::string> CheckpointsToResume(const std::string& folder) {
    std::vector<std::string> found;
    for (const std::string& path : platform::CheckpointCandidates(folder)) {
        try {
            platform::DiskFile file(path, platform::DiskFile::Mode::Read);
            ResumeState scratch;  // released at once, arrays and all
            if (ReadCheckpoint(scratch, file)) {
                found.push_back(path);
                continue;
            }
            // The adaptive partition's job, its picture inside; a damaged
            // one is passed over as silently as any file that is no job.
            file.Seek(0);
            QuadtreeJob job;
            if (ReadQuadtreeCheckpoint(job, file).outcome == QuadtreeReadResult::Outcome::Read) found.push_back(path);
        } catch (const platform::FileError&) {
            // Gone or locked since the folder was listed: not ours to resume now.
        } catch (const platform::OverBudget&) {
            // A job larger than the memory allows: its opening says so.
            found.push_back(path);
        }
    }
    return found;
}
