#include "platform/SafeFile.h"

#include <unistd.h>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

namespace platform {
namespace {

std::mutex factoryMutex;
TemporaryFileFactory factoryForTesting;

// A hidden name in the same folder (so the rename stays on one file system),
// which the checkpoint scan passes over should a killed process leave it.
std::string TemporaryPathFor(const std::string& path) {
    static std::atomic<unsigned> counter{0};
    const std::size_t slash = path.find_last_of('/');
    const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    return folder + "." + name + ".part-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
}

std::unique_ptr<File> CreateTemporary(const std::string& temporaryPath) {
    {
        std::lock_guard<std::mutex> lock(factoryMutex);
        if (factoryForTesting) return factoryForTesting(temporaryPath);
    }
    return std::make_unique<DiskFile>(temporaryPath, DiskFile::Mode::Create);
}

// Writes one file to its temporary name; returns that name.
std::string WriteTemporary(const std::string& path, const std::function<void(File&)>& write) {
    const std::string temporary = TemporaryPathFor(path);
    try {
        std::unique_ptr<File> file = CreateTemporary(temporary);
        write(*file);
        if (auto* disk = dynamic_cast<DiskFile*>(file.get())) {
            disk->Sync();
            disk->Close();
        }
    } catch (const FileError& e) {
        std::remove(temporary.c_str());
        throw FileError(path, e.reason());
    } catch (...) {
        std::remove(temporary.c_str());
        throw;
    }
    return temporary;
}

void PutInPlace(const std::string& temporary, const std::string& path) {
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        const std::string reason = std::string("rename: ") + std::strerror(errno);
        std::remove(temporary.c_str());
        throw FileError(path, reason);
    }
}

}  // namespace

void SetTemporaryFileFactoryForTesting(TemporaryFileFactory factory) {
    std::lock_guard<std::mutex> lock(factoryMutex);
    factoryForTesting = std::move(factory);
}

void WriteFileSafely(const std::string& path, const std::function<void(File&)>& write) {
    PutInPlace(WriteTemporary(path, write), path);
}

void WriteFilePairSafely(const std::string& firstPath, const std::function<void(File&)>& writeFirst,
                         const std::string& secondPath, const std::function<void(File&)>& writeSecond) {
    const std::string first = WriteTemporary(firstPath, writeFirst);
    std::string second;
    try {
        second = WriteTemporary(secondPath, writeSecond);
    } catch (...) {
        std::remove(first.c_str());
        throw;
    }
    // The picture goes in place before the job state, so a job state on disk
    // always has a picture beside it.
    try {
        PutInPlace(second, secondPath);
    } catch (...) {
        std::remove(first.c_str());
        throw;
    }
    PutInPlace(first, firstPath);
}

}  // namespace platform
