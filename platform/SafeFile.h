#pragma once
// Writing a file so that a failure never destroys the good file already
// there, and so that nobody else can steer the bytes somewhere else.
//
// The data goes to a new file beside the target, created with O_EXCL and
// O_NOFOLLOW under a name nobody can guess (".NAME.tessaran-", 16 random hex
// digits, ".part"; NAME cut to its first 100 bytes), is flushed to the
// device, and only then renamed over the target. A full disk, a vanished or
// read-only folder, or a process killed half-way leaves the previous file as
// it was; a link or a file planted under the temporary name in a folder
// others can write makes the write fail instead of writing through it.
//
// Only a regular file (or nothing) is ever replaced, and a read-only one only
// when the caller says so (WriteRules). A replaced file of this user keeps
// its permission bits; one of another user's is replaced by a file with the
// umask's mode, so its owner gets no way into a file that is now ours.
//
// The writer holds a lock (flock) on its temporary until it is renamed. A
// temporary of ours that nobody holds was left by a process that died (a kill
// the process could not catch) and is removed at the next write in the same
// folder; on a file system without locks, only once it is a day old. A
// process ended by a signal it can catch removes its temporaries first
// (RemoveTemporariesOnSignals).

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

// What a write may replace besides a writable regular file of the user's.
struct WriteRules {
    bool replaceReadOnly = false;  // a file without the write permission it would need (cp refuses those)
};

// Calls write with a file created beside path, then puts it in place of
// path. Throws FileError (naming path) when anything fails; the temporary
// file is removed and path is untouched. A writer that throws has its
// exception passed on the same way.
void WriteFileSafely(const std::string& path, const std::function<void(File&)>& write,
                     WriteCalls& calls = SystemWriteCalls());
void WriteFileSafely(const std::string& path, const std::function<void(File&)>& write, const WriteRules& rules,
                     WriteCalls& calls = SystemWriteCalls());

// Throws the FileError a write to path would throw before its first byte
// (an empty name, something not a regular file there, a read-only file, a
// folder that is missing or closed to us, a name too long), by creating a
// temporary beside path and removing it again; path is never touched. A
// long job asks this before it starts, so that it does not find out at the
// end.
void CheckWritable(const std::string& path, const WriteRules& rules = {});

// Writes a new file at path and never replaces anything: throws FileError
// (File exists) when path is taken.
void WriteNewFileSafely(const std::string& path, const std::function<void(File&)>& write);

// The same for a pair that belongs together (a job state and its picture):
// both are written and flushed first, then renamed, the second before the
// first, so a failure while writing leaves both old files in place and the
// first file, renamed last, is the one that commits the pair.
void WriteFilePairSafely(const std::string& firstPath, const std::function<void(File&)>& writeFirst,
                         const std::string& secondPath, const std::function<void(File&)>& writeSecond,
                         WriteCalls& calls = SystemWriteCalls(), const WriteRules& rules = {});

// Whether a file name has the form of our temporary files.
bool IsTemporaryFileName(const std::string& name);

// Removes, in folder, the regular files of this user whose names have the
// temporary form and that no live writer holds (or, where the file system
// has no locks, that were last changed more than maxAge ago). Anything else,
// links and other users' files above all, stays.
void RemoveStaleTemporaries(const std::string& folder, std::chrono::seconds maxAge = std::chrono::hours(24));

// Installs, for SIGINT, SIGTERM, SIGHUP and SIGQUIT where they still have the
// default action, a handler that removes the temporaries being written and
// then ends the process as the signal would have. Signals the process ignores
// (nohup) or handles itself stay as they are.
void RemoveTemporariesOnSignals();

}  // namespace platform
