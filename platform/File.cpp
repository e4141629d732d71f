#include "platform/File.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>

namespace platform {

FileError::FileError(std::string path, std::string reason)
    : std::runtime_error(path + ": " + reason), path_(std::move(path)), reason_(std::move(reason)) {}

std::uint64_t File::Remaining() const {
    const std::uint64_t length = Length();
    const std::uint64_t position = Position();
    return position < length ? length - position : 0;
}

DiskFile::DiskFile(const std::string& path, Mode mode) : path_(path) {
    const int flags = mode == Mode::Read ? O_RDONLY : (O_WRONLY | O_CREAT | O_TRUNC);
    fd_ = ::open(path.c_str(), flags | O_CLOEXEC, 0666);
    if (fd_ < 0) Fail("open");
    if (mode == Mode::Read) {
        struct stat st {};
        if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(fd_);
            fd_ = -1;
            throw FileError(path_, "is a folder");
        }
    }
}

DiskFile::~DiskFile() {
    if (fd_ >= 0) ::close(fd_);
}

void DiskFile::Fail(const char* what) const { throw FileError(path_, std::string(what) + ": " + std::strerror(errno)); }

std::size_t DiskFile::Read(void* buffer, std::size_t n) {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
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
    fd_ = -1;
    if (::close(fd) != 0) Fail("close");
}

MemoryFile::MemoryFile(const void* data, std::size_t n)
    : bytes_(static_cast<const std::uint8_t*>(data), static_cast<const std::uint8_t*>(data) + n) {}

std::size_t MemoryFile::Read(void* buffer, std::size_t n) {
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
    if (bytes_.size() < at + n) bytes_.resize(at + n);
    std::memcpy(bytes_.data() + at, in, n);
    position_ += n;
}

void MemoryFile::Seek(std::uint64_t position) { position_ = position; }

}  // namespace platform
