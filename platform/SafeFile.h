#pragma once
// Writing a file so that a failure never destroys the good file already
// there, and so that nobody else can steer the bytes somewhere else.
//
// The data goes to a new file beside the target, created with O_EXCL and
// O_NOFOLLOW under a name nobody can guess (".NAME.part-" and 16 random hex
// digits), is flushed to the device, and only then renamed over the target.
// A full disk, a vanished or read-only folder, or a process killed half-way
// leaves the previous file as it was; a link or a file planted under the
// temporary name in a folder others can write makes the write fail instead of
// writing through it. Only a regular file (or nothing) is ever replaced, and
// a replaced file keeps its permission bits. Temporary files of ours left
// behind by a kill and older than a day are removed at the next write in the
// same folder.

#include <sys/types.h>
#include <chrono>
#include <cstddef>
#include <functional>
#include <string>

#include "platform/File.h"

namespace platform {

// The system calls of a safe write, so that a test can make any single one
// fail (or stop the process there) and look at what is left on disk. Each
// returns what the system call returns and sets errno the same way.
class WriteCalls {
public:
    virtual ~WriteCalls() = default;
    virtual int Open(const std::string& path, int flags, mode_t mode);
    virtual ssize_t Write(int fd, const void* data, std::size_t n);
    virtual int Sync(int fd);
    virtual int Close(int fd);
    virtual int Rename(const std::string& from, const std::string& to);
    virtual int Remove(const std::string& path);
};

// The calls as the system makes them.
WriteCalls& SystemWriteCalls();

// Calls write with a file created beside path, then puts it in place of
// path. Throws FileError (naming path) when anything fails; the temporary
// file is removed and path is untouched. A writer that throws has its
// exception passed on the same way.
void WriteFileSafely(const std::string& path, const std::function<void(File&)>& write,
                     WriteCalls& calls = SystemWriteCalls());

// The same for a pair that belongs together (a job state and its picture):
// both are written and flushed first, then renamed, the second before the
// first, so a failure while writing leaves both old files in place and the
// first file, renamed last, is the one that commits the pair.
void WriteFilePairSafely(const std::string& firstPath, const std::function<void(File&)>& writeFirst,
                         const std::string& secondPath, const std::function<void(File&)>& writeSecond,
                         WriteCalls& calls = SystemWriteCalls());

// Whether a file name has the form of our temporary files:
// ".NAME.part-" and 16 hex digits, or ".NAME.part-PID-N".
bool IsTemporaryFileName(const std::string& name);

// Removes, in folder, the regular files of this user whose names have the
// temporary form and that were last changed more than maxAge ago.
void RemoveStaleTemporaries(const std::string& folder, std::chrono::seconds maxAge = std::chrono::hours(24));

}  // namespace platform
