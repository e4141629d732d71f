/*
 * Implements the File interface twice, over a POSIX descriptor and over a byte vector. DiskFile
 * opens and checks its path in the constructor, and from then on its methods use only the
 * descriptor, whose offset in the kernel is the file's position. MemoryFile keeps its own position
 * beside the bytes. Failed system calls in DiskFile end in Fail, which turns errno into a
 * FileError, so nothing may change errno in between.
 */
#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace platform {

// The base class is initialised first, so it still sees both strings whole before they are moved
// into the members.
FileError::FileError(std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason), path_(std::move(path)), reason_(std::move(reason)) {}

std::uint64_t File::Remaining() const {
    const std::uint64_t length = Length();
    const std::uint64_t position = Position();
    // A position past the end gives 0 instead of wrapping round: length 10 and position 12 leave
    // nothing.
    return position < length ? length - position : 0;
}

namespace {

// Why a path that is not a regular file cannot be read as one; empty when it is.
std::string NotRegularReason(mode_t mode) {
    if (S_ISREG(mode)) return {};
    if (S_ISDIR(mode)) return "is a folder";
    if (S_ISFIFO(mode)) return "is a FIFO (named pipe), not a regular file";
    if (S_ISSOCK(mode)) return "is a socket, not a regular file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a regular file";
    return "is not a regular file";
}

}  // namespace

DiskFile::DiskFile(const std::string& path, Mode mode) : path_(path) {
    if (mode == Mode::Create) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd_ < 0) Fail("open");
        return;
    }
    // O_NONBLOCK so that a FIFO (or a device that waits for a peer) cannot
    // hold the open for ever; only a regular file is then read.
    fd_ = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) {
        const int error = errno;
        struct stat st {};
        // Opening a socket fails with ENXIO, so the path is looked at again to name what it is.
        // The saved errno is put back for Fail, since stat may have overwritten it.
        if (error == ENXIO && ::stat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode))
            throw FileError(path_, NotRegularReason(st.st_mode));
        errno = error;
        Fail("open");
    }
    struct stat st {};
    // Asks the open descriptor, not the path, so the check holds for the very file that will be
    // read. The destructor does not run when a constructor throws, hence the closing by hand on
    // each refusal below.
    if (::fstat(fd_, &st) != 0) {
        const int error = errno;
        ::close(fd_);
        fd_ = -1;
        errno = error;
        Fail("stat");
    }
    if (const std::string why = NotRegularReason(st.st_mode); !why.empty()) {
        ::close(fd_);
        fd_ = -1;
        throw FileError(path_, why);
    }
    ::fcntl(fd_, F_SETFL, ::fcntl(fd_, F_GETFL) & ~O_NONBLOCK);
}

DiskFile::~DiskFile() {
    if (fd_ >= 0) ::close(fd_);
}

void DiskFile::Fail(const char* what) const { throw FileError(path_, std::string(what) + ": " + std::strerror(errno)); }

std::size_t DiskFile::Read(void* buffer, std::size_t n) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    // One read may bring less than asked, so it goes on until n bytes or the end: with 4 bytes
    // left and n = 10 it gets 4, then 0, and returns 4.
    while (done < n) {
        const ssize_t got = ::read(fd_, out + done, n - done);
        if (got < 0) {
            if (errno == EINTR) continue;
            Fail("read");
        }
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void DiskFile::Write(const void* buffer, std::size_t n) {
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    std::size_t done = 0;
    // A write may take only part of the data; the next call goes on from there.
    while (done < n) {
        const ssize_t put = ::write(fd_, in + done, n - done);
        if (put < 0) {
            if (errno == EINTR) continue;
            Fail("write");
        }
        done += static_cast<std::size_t>(put);
    }
}

void DiskFile::Seek(std::uint64_t position) {
    if (::lseek(fd_, static_cast<off_t>(position), SEEK_SET) < 0) Fail("seek");
}

std::uint64_t DiskFile::Position() const {
    // Moving by 0 from the current place reports the offset without changing it.
    const off_t at = ::lseek(fd_, 0, SEEK_CUR);
    if (at < 0) Fail("seek");
    return static_cast<std::uint64_t>(at);
}

std::uint64_t DiskFile::Length() const {
    struct stat st {};
    if (::fstat(fd_, &st) != 0) Fail("stat");
    return static_cast<std::uint64_t>(st.st_size);
}

void DiskFile::Sync() {
    if (::fsync(fd_) != 0) Fail("sync");
}

void DiskFile::Close() {
    if (fd_ < 0) return;
    const int fd = fd_;
    // Forgotten before the close, so the destructor cannot close the same number again even when
    // Fail throws. A second Close does nothing.
    fd_ = -1;
    if (::close(fd) != 0) Fail("close");
}

MemoryFile::MemoryFile(const void* data, std::size_t n)
    : bytes_(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + n) {}

std::size_t MemoryFile::Read(void* buffer, std::size_t n) {
    // Past this test the position is below the size, so the subtraction cannot wrap and the cast
    // loses nothing.
    if (n == 0 || position_ >= bytes_.size()) return 0;
    const std::size_t left = bytes_.size() - static_cast<std::size_t>(position_);
    const std::size_t take = n < left ? n : left;
    std::memcpy(buffer, bytes_.data() + position_, take);
    position_ += take;
    return take;
}

void MemoryFile::Write(const void* buffer, std::size_t n) {
    if (n == 0) return;
    const auto* in = static_cast<const std::uint8_t*>(buffer);
    const std::size_t at = static_cast<std::size_t>(position_);
    // Writing past the end fills the gap with zeros: with 4 bytes held and position 6, writing 2
    // grows the vector to 8 and leaves bytes 4 and 5 zero.
    if (bytes_.size() < at + n) bytes_.resize(at + n);
    std::memcpy(bytes_.data() + at, in, n);
    position_ += n;
}

// Any position is accepted; the vector grows only at the next Write.
void MemoryFile::Seek(std::uint64_t position) { position_ = position; }

}  // namespace platform
