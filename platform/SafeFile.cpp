#include "platform/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>
#include <mutex>

namespace platform {

int WriteCalls::Open(const std::string& path, int flags, mode_t mode) { return ::open(path.c_str(), flags, mode); }
ssize_t WriteCalls::Write(int fd, const void* data, std::size_t n) { return ::write(fd, data, n); }
int WriteCalls::Sync(int fd) { return ::fsync(fd); }
int WriteCalls::Close(int fd) { return ::close(fd); }
int WriteCalls::Rename(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()); }
int WriteCalls::Remove(const std::string& path) { return ::unlink(path.c_str()); }

WriteCalls& SystemWriteCalls() {
    static WriteCalls calls;
    return calls;
}

namespace {

constexpr const char* kMarker = ".tessaran-";
constexpr const char* kEnd = ".part";
constexpr std::size_t kRandomDigits = 16;
// The temporary's name keeps at most this much of the target's name, so any
// name the folder can hold can be written.
constexpr std::size_t kNameKept = 100;

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// 64 bits from the kernel's generator: a name another user cannot plant a
// link under in advance, as they could under a process id and a counter.
std::string RandomDigits() {
    unsigned char bytes[kRandomDigits / 2];
    std::size_t got = 0;
    while (got < sizeof bytes) {
        const ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw FileError("getrandom", std::strerror(errno));
        }
        got += static_cast<std::size_t>(n);
    }
    static const char* const hex = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += hex[b >> 4];
        out += hex[b & 15];
    }
    return out;
}

// A hidden name in the target's folder (so the rename stays on one file
// system), which the checkpoint scan passes over should a kill leave it.
std::string TemporaryPathFor(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    std::string name = NameOf(path);
    if (name.size() > kNameKept) {
        std::size_t cut = kNameKept;
        // Never half a UTF-8 character.
        while (cut > 0 && (static_cast<unsigned char>(name[cut]) & 0xC0) == 0x80) --cut;
        name.resize(cut);
    }
    return folder + "." + name + kMarker + RandomDigits() + kEnd;
}

// The temporaries this process is writing, for the signal handler: fixed
// slots, so that the handler touches nothing but plain memory and unlink.
constexpr std::size_t kSlots = 8;
constexpr std::size_t kSlotBytes = 4096;
struct Slot {
    std::atomic<bool> used{false};
    char path[kSlotBytes];
};
Slot slots[kSlots];
std::mutex slotsTaken;

int Register(const std::string& path) {
    if (path.size() >= kSlotBytes) return -1;
    std::lock_guard<std::mutex> lock(slotsTaken);
    for (std::size_t i = 0; i < kSlots; ++i) {
        if (slots[i].used.load()) continue;
        std::memcpy(slots[i].path, path.c_str(), path.size() + 1);
        slots[i].used.store(true);
        return static_cast<int>(i);
    }
    return -1;
}

void Unregister(int slot) {
    if (slot >= 0) slots[slot].used.store(false);
}

void RemoveOnSignal(int signal) {
    const int saved = errno;
    for (Slot& slot : slots)
        if (slot.used.load()) ::unlink(slot.path);
    errno = saved;
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

// What lies at path now: nothing, a regular file, or something a write must
// not replace (a link, a folder, a FIFO, a device, a socket).
enum class Target { Missing, Regular, Other };
Target Inspect(const std::string& path, struct stat* found = nullptr) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Target::Missing : Target::Other;
    if (found) *found = st;
    return S_ISREG(st.st_mode) ? Target::Regular : Target::Other;
}

// Whether the permission bits give us no right to write the file (as they
// would refuse cp; root's override does not count).
bool ReadOnly(const struct stat& st) {
    if (st.st_uid == ::geteuid()) return (st.st_mode & S_IWUSR) == 0;
    if (st.st_gid == ::getegid()) return (st.st_mode & S_IWGRP) == 0;
    return (st.st_mode & S_IWOTH) == 0;
}

// The checks made of the target before anything is written: throws the
// refusal; else sets the mode the new file takes (kept from a file of ours
// that is there) and whether it must be set against the umask.
void CheckTarget(const std::string& path, const WriteRules& rules, mode_t& mode, bool& keepMode) {
    mode = 0666;
    keepMode = false;
    const std::string name = NameOf(path);
    if (name.empty() || name == "." || name == "..") throw FileError(path.empty() ? "''" : path, "not a file name");
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0 && errno != ENOENT) throw FileError(path, Reason("stat"));
    switch (Inspect(path, &st)) {
    case Target::Missing: return;
    case Target::Other: throw FileError(path, "not a regular file; it is left as it is");
    case Target::Regular: break;
    }
    if (!rules.replaceReadOnly && ReadOnly(st))
        throw FileError(path, "read-only; it is left as it is (--force replaces it)");
    if (st.st_uid == ::geteuid()) {
        mode = st.st_mode & 0777;
        keepMode = true;
    }
}

// Locks a new temporary for as long as it is written. False when a clean-up
// took it between its creation and the lock (it is gone, or about to be):
// the caller makes another. A file system without locks is written unlocked.
bool LockNew(int fd) {
    while (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EINTR) continue;
        if (errno == EWOULDBLOCK) return false;
        return true;
    }
    struct stat st {};
    return ::fstat(fd, &st) == 0 && st.st_nlink > 0;
}

// The new file, written through the calls so a test can fail any write. It
// stays open (and locked) until it is in place or removed.
class TemporaryFile final : public File {
public:
    TemporaryFile(WriteCalls& calls, std::string path, int fd)
        : calls_(calls), path_(std::move(path)), fd_(fd), slot_(Register(path_)) {}
    ~TemporaryFile() override {
        if (fd_ >= 0) calls_.Close(fd_);
        Unregister(slot_);
    }
    const std::string& path() const { return path_; }
    int fd() const { return fd_; }
    std::size_t Read(void*, std::size_t) override { throw FileError(path_, "read: opened for writing"); }
    void Write(const void* buffer, std::size_t n) override {
        const auto* in = static_cast<const std::uint8_t*>(buffer);
        std::size_t done = 0;
        while (done < n) {
            const ssize_t put = calls_.Write(fd_, in + done, n - done);
            if (put < 0) {
                if (errno == EINTR) continue;
                throw FileError(path_, Reason("write"));
            }
            if (put == 0) throw FileError(path_, "write: nothing written");
            done += static_cast<std::size_t>(put);
        }
    }
    void Seek(std::uint64_t position) override {
        if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) throw FileError(path_, Reason("seek"));
    }
    std::uint64_t Position() const override {
        const off_t at = ::lseek(fd_, 0, SEEK_CUR);
        if (at < 0) throw FileError(path_, Reason("seek"));
        return static_cast<std::uint64_t>(at);
    }
    std::uint64_t Length() const override {
        struct stat st {};
        if (::fstat(fd_, &st) != 0) throw FileError(path_, Reason("stat"));
        return static_cast<std::uint64_t>(st.st_size);
    }
    void Finish() {
        if (calls_.Sync(fd_) != 0) throw FileError(path_, Reason("sync"));
    }
    // Removes the file (the write failed).
    void Discard() {
        calls_.Remove(path_);
        Unregister(slot_);
        slot_ = -1;
    }
    // It is in place: the data was flushed before the rename, so closing
    // now has nothing left to report.
    void Placed() {
        Unregister(slot_);
        slot_ = -1;
    }

private:
    WriteCalls& calls_;
    std::string path_;
    int fd_;
    int slot_;
};

// Creates, locks and registers a new temporary beside path.
std::unique_ptr<TemporaryFile> CreateTemporary(const std::string& path, mode_t mode, WriteCalls& calls) {
    for (int attempt = 0;; ++attempt) {
        const std::string temporary = TemporaryPathFor(path);
        // O_EXCL with O_NOFOLLOW: never an existing file, never through a link.
        const int fd = calls.Open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
        if (fd < 0) throw FileError(path, Reason("create"));
        auto file = std::make_unique<TemporaryFile>(calls, temporary, fd);
        if (LockNew(fd) || attempt == 8) return file;
        file.reset();
    }
}

// Writes one file to a new temporary beside path.
std::unique_ptr<TemporaryFile> WriteTemporary(const std::string& path, const std::function<void(File&)>& write,
                                              WriteCalls& calls, const WriteRules& rules) {
    mode_t mode = 0666;
    bool keepMode = false;
    CheckTarget(path, rules, mode, keepMode);
    auto file = CreateTemporary(path, mode, calls);
    try {
        // The umask must not take bits from a file the user has set up.
        if (keepMode && ::fchmod(file->fd(), mode) != 0) throw FileError(path, Reason("chmod"));
        write(*file);
        file->Finish();
    } catch (const FileError& e) {
        file->Discard();
        throw FileError(path, e.reason());
    } catch (...) {
        file->Discard();
        throw;
    }
    return file;
}

void PutInPlace(TemporaryFile& file, const std::string& path, WriteCalls& calls, bool replace = true) {
    // Looked at again: something other than a regular file may have been put
    // there while we wrote.
    std::string reason;
    if (!replace) {
        if (::link(file.path().c_str(), path.c_str()) != 0)
            reason = Reason("link");
        else
            ::unlink(file.path().c_str());
    } else if (Inspect(path) == Target::Other) {
        reason = "not a regular file; it is left as it is";
    } else if (calls.Rename(file.path(), path) != 0) {
        reason = Reason("rename");
    }
    if (reason.empty()) {
        file.Placed();
        return;
    }
    file.Discard();
    throw FileError(path, reason);
}

// Makes the renames durable. The files are in place already, so a failure
// here changes nothing the user can see and is not reported.
void SyncFolder(const std::string& folder, WriteCalls& calls) {
    const int fd = calls.Open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC, 0);
    if (fd < 0) return;
    calls.Sync(fd);
    calls.Close(fd);
}

bool AllHex(const std::string& s) {
    for (char c : s)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return !s.empty();
}

// Whether the temporary at name in dirFd (st as lstat found it) is held by
// no writer: true when we could take its lock. hasLocks is cleared where
// the file system has none.
bool Abandoned(int dirFd, const char* name, const struct stat& st, bool& hasLocks) {
    hasLocks = true;
    int fd = ::openat(dirFd, name, O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0 && errno == EACCES)
        fd = ::openat(dirFd, name, O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        hasLocks = false;
        return false;
    }
    struct stat opened {};
    bool abandoned = false;
    if (::fstat(fd, &opened) == 0 && opened.st_dev == st.st_dev && opened.st_ino == st.st_ino) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
            // Held until the name is gone, so a writer that creates it anew
            // meanwhile finds out (LockNew).
            abandoned = true;
            ::unlinkat(dirFd, name, 0);
        } else if (errno != EWOULDBLOCK && errno != EINTR) {
            hasLocks = false;
        }
    }
    ::close(fd);
    return abandoned;
}

}  // namespace

bool IsTemporaryFileName(const std::string& name) {
    const std::size_t endLength = std::strlen(kEnd), markerLength = std::strlen(kMarker);
    if (name.size() < 2 + markerLength + kRandomDigits + endLength || name[0] != '.') return false;
    if (name.compare(name.size() - endLength, endLength, kEnd) != 0) return false;
    const std::size_t digits = name.size() - endLength - kRandomDigits;
    const std::size_t marker = digits - markerLength;
    return marker >= 1 && name.compare(marker, markerLength, kMarker) == 0 &&
           AllHex(name.substr(digits, kRandomDigits));
}

void RemoveStaleTemporaries(const std::string& folder, std::chrono::seconds maxAge) {
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) return;
    const int dirFd = ::dirfd(dir);
    const std::time_t limit = std::time(nullptr) - static_cast<std::time_t>(maxAge.count());
    while (const dirent* entry = ::readdir(dir)) {
        if (!IsTemporaryFileName(entry->d_name)) continue;
        struct stat st {};
        if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
        // Only our own regular files: never a link, never another user's.
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) continue;
        bool hasLocks = true;
        if (Abandoned(dirFd, entry->d_name, st, hasLocks) || hasLocks) continue;
        if (st.st_mtime < limit) ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

void RemoveTemporariesOnSignals() {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction current {};
        if (::sigaction(signal, nullptr, &current) != 0 || current.sa_handler != SIG_DFL) continue;
        struct sigaction action {};
        action.sa_handler = RemoveOnSignal;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal, &action, nullptr);
    }
}

void CheckWritable(const std::string& path, const WriteRules& rules) {
    mode_t mode = 0666;
    bool keepMode = false;
    CheckTarget(path, rules, mode, keepMode);
    auto file = CreateTemporary(path, 0600, SystemWriteCalls());
    file->Discard();
}

void WriteFileSafely(const std::string& path, const std::function<void(File&)>& write, WriteCalls& calls) {
    WriteFileSafely(path, write, WriteRules{}, calls);
}

void WriteFileSafely(const std::string& path, const std::function<void(File&)>& write, const WriteRules& rules,
                     WriteCalls& calls) {
    const std::string folder = FolderOf(path);
    RemoveStaleTemporaries(folder);
    auto file = WriteTemporary(path, write, calls, rules);
    PutInPlace(*file, path, calls);
    file.reset();
    SyncFolder(folder, calls);
}

void WriteNewFileSafely(const std::string& path, const std::function<void(File&)>& write) {
    WriteCalls& calls = SystemWriteCalls();
    if (Inspect(path) != Target::Missing) {
        errno = EEXIST;
        throw FileError(path, Reason("create"));
    }
    auto file = WriteTemporary(path, write, calls, WriteRules{});
    PutInPlace(*file, path, calls, false);
    file.reset();
    SyncFolder(FolderOf(path), calls);
}

void WriteFilePairSafely(const std::string& firstPath, const std::function<void(File&)>& writeFirst,
                         const std::string& secondPath, const std::function<void(File&)>& writeSecond,
                         WriteCalls& calls, const WriteRules& rules) {
    const std::string folder = FolderOf(firstPath);
    RemoveStaleTemporaries(folder);
    if (FolderOf(secondPath) != folder) RemoveStaleTemporaries(FolderOf(secondPath));
    auto first = WriteTemporary(firstPath, writeFirst, calls, rules);
    std::unique_ptr<TemporaryFile> second;
    try {
        second = WriteTemporary(secondPath, writeSecond, calls, rules);
    } catch (...) {
        first->Discard();
        throw;
    }
    // The second file goes in place before the first, so the first, once
    // there, always has its partner beside it.
    try {
        PutInPlace(*second, secondPath, calls);
    } catch (...) {
        first->Discard();
        throw;
    }
    PutInPlace(*first, firstPath, calls);
    first.reset();
    second.reset();
    SyncFolder(folder, calls);
    if (FolderOf(secondPath) != folder) SyncFolder(FolderOf(secondPath), calls);
}

}  // namespace platform
