#pragma once
// The file object every reader and writer of the core works through.
//
// Readers take a File positioned at its first byte; writers take one created
// for writing. Device failures throw FileError naming the path and the
// system's reason; a short read is not an error (Read returns what arrived).

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace platform {

class FileError : public std::runtime_error {
public:
    FileError(std::string path, std::string reason);
    const std::string& path() const { return path_; }
    const std::string& reason() const { return reason_; }

private:
    std::string path_;
    std::string reason_;
};

class File {
public:
    virtual ~File() = default;
    // Reads up to n bytes; returns how many arrived (fewer only at the end).
    virtual std::size_t Read(void* buffer, std::size_t n) = 0;
    // Writes all n bytes or throws.
    virtual void Write(const void* buffer, std::size_t n) = 0;
    // Moves to an absolute position from the first byte.
    virtual void Seek(std::uint64_t position) = 0;
    virtual std::uint64_t Position() const = 0;
    virtual std::uint64_t Length() const = 0;
    // Bytes left between the position and the end; readers use it to refuse
    // lengths the file cannot hold before they allocate anything.
    std::uint64_t Remaining() const;
};

// A file on disk, opened on construction and closed on destruction.
//
// Read opens regular files only: a folder, a FIFO, a device or a socket is
// refused with a FileError saying what it is, without blocking on it. Create
// truncates or creates, never through a symbolic link; files the user keeps
// are written through WriteFileSafely (platform/SafeFile.h) instead.
class DiskFile final : public File {
public:
    enum class Mode { Read, Create };
    DiskFile(const std::string& path, Mode mode);
    ~DiskFile() override;
    DiskFile(const DiskFile&) = delete;
    DiskFile& operator=(const DiskFile&) = delete;

    std::size_t Read(void* buffer, std::size_t n) override;
    void Write(const void* buffer, std::size_t n) override;
    void Seek(std::uint64_t position) override;
    std::uint64_t Position() const override;
    std::uint64_t Length() const override;
    // Flushes to the device; throws when the data could not be stored.
    void Sync();
    void Close();
    const std::string& path() const { return path_; }

private:
    [[noreturn]] void Fail(const char* what) const;
    std::string path_;
    int fd_ = -1;
};

// A file held in memory: fixtures of tests and fuzzers, and the staging
// buffer of the safe writers.
class MemoryFile final : public File {
public:
    MemoryFile() = default;
    explicit MemoryFile(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    MemoryFile(const void* data, std::size_t n);

    std::size_t Read(void* buffer, std::size_t n) override;
    void Write(const void* buffer, std::size_t n) override;
    void Seek(std::uint64_t position) override;
    std::uint64_t Position() const override { return position_; }
    std::uint64_t Length() const override { return bytes_.size(); }

    const std::vector<std::uint8_t>& bytes() const { return bytes_; }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t position_ = 0;
};

}  // namespace platform
