#include "platform/SafeFile.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <memory>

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

constexpr const char* kMarker = ".part-";
constexpr std::size_t kRandomDigits = 16;

std::string Reason(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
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
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + kMarker + RandomDigits();
}

// What lies at path now: nothing, a regular file (mode set), or something a
// write must not replace (a link, a folder, a FIFO, a device, a socket).
enum class Target { Missing, Regular, Other };
Target Inspect(const std::string& path, mode_t* mode = nullptr) {
    struct stat st {};
    if (::lstat(path.c_str(), &st) != 0) return errno == ENOENT ? Target::Missing : Target::Other;
    if (!S_ISREG(st.st_mode)) return Target::Other;
    if (mode) *mode = st.st_mode & 0777;
    return Target::Regular;
}

// The new file, written through the calls so a test can fail any write.
class TemporaryFile final : public File {
public:
    TemporaryFile(WriteCalls& calls, std::string path, int fd) : calls_(calls), path_(std::move(path)), fd_(fd) {}
    ~TemporaryFile() override {
        if (fd_ >= 0) calls_.Close(fd_);
    }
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
        const int fd = fd_;
        fd_ = -1;
        if (calls_.Close(fd) != 0) throw FileError(path_, Reason("close"));
    }

private:
    WriteCalls& calls_;
    std::string path_;
    int fd_;
};

// Writes one file to a new temporary name beside path; returns that name.
std::string WriteTemporary(const std::string& path, const std::function<void(File&)>& write, WriteCalls& calls) {
    mode_t mode = 0666;
    const Target target = Inspect(path, &mode);
    if (target == Target::Other) throw FileError(path, "not a regular file; it is left as it is");
    const std::string temporary = TemporaryPathFor(path);
    // O_EXCL with O_NOFOLLOW: never an existing file, never through a link.
    const int fd = calls.Open(temporary, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) throw FileError(path, Reason("create"));
    auto file = std::make_unique<TemporaryFile>(calls, temporary, fd);
    try {
        // The umask must not take bits from a file the user has set up.
        if (target == Target::Regular && ::fchmod(fd, mode) != 0) throw FileError(path, Reason("chmod"));
        write(*file);
        file->Finish();
    } catch (const FileError& e) {
        file.reset();
        calls.Remove(temporary);
        throw FileError(path, e.reason());
    } catch (...) {
        file.reset();
        calls.Remove(temporary);
        throw;
    }
    return temporary;
}

void PutInPlace(const std::string& temporary, const std::string& path, WriteCalls& calls) {
    // Looked at again: something other than a regular file may have been put
    // there while we wrote.
    std::string reason;
    if (Inspect(path) == Target::Other)
        reason = "not a regular file; it is left as it is";
    else if (calls.Rename(temporary, path) != 0)
        reason = Reason("rename");
    if (reason.empty()) return;
    calls.Remove(temporary);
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

bool AllDigits(const std::string& s) {
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return !s.empty();
}

}  // namespace

bool IsTemporaryFileName(const std::string& name) {
    if (name.size() < 2 || name[0] != '.') return false;
    const std::size_t marker = name.rfind(kMarker);
    if (marker == std::string::npos || marker < 2) return false;
    const std::string tail = name.substr(marker + std::strlen(kMarker));
    if (tail.size() == kRandomDigits && AllHex(tail)) return true;
    // The other form: ".NAME.part-PID-N".
    const std::size_t dash = tail.find('-');
    return dash != std::string::npos && AllDigits(tail.substr(0, dash)) && AllDigits(tail.substr(dash + 1));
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
        if (!S_ISREG(st.st_mode) || st.st_uid != ::geteuid() || st.st_mtime >= limit) continue;
        ::unlinkat(dirFd, entry->d_name, 0);
    }
    ::closedir(dir);
}

void WriteFileSafely(const std::string& path, const std::function<void(File&)>& write, WriteCalls& calls) {
    const std::string folder = FolderOf(path);
    RemoveStaleTemporaries(folder);
    PutInPlace(WriteTemporary(path, write, calls), path, calls);
    SyncFolder(folder, calls);
}

void WriteFilePairSafely(const std::string& firstPath, const std::function<void(File&)>& writeFirst,
                         const std::string& secondPath, const std::function<void(File&)>& writeSecond,
                         WriteCalls& calls) {
    const std::string folder = FolderOf(firstPath);
    RemoveStaleTemporaries(folder);
    if (FolderOf(secondPath) != folder) RemoveStaleTemporaries(FolderOf(secondPath));
    const std::string first = WriteTemporary(firstPath, writeFirst, calls);
    std::string second;
    try {
        second = WriteTemporary(secondPath, writeSecond, calls);
    } catch (...) {
        calls.Remove(first);
        throw;
    }
    // The second file goes in place before the first, so the first, once
    // there, always has its partner beside it.
    try {
        PutInPlace(second, secondPath, calls);
    } catch (...) {
        calls.Remove(first);
        throw;
    }
    PutInPlace(first, firstPath, calls);
    SyncFolder(folder, calls);
    if (FolderOf(secondPath) != folder) SyncFolder(FolderOf(secondPath), calls);
}

}  // namespace platform
