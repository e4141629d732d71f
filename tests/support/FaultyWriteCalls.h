#pragma once
// The system calls of a safe write with faults put in: a test numbers every
// open, write, fsync and rename of one run and makes one of them fail, or has
// the process "die" there (that call and every later one does nothing), then
// looks at what is left on disk.

#include <cerrno>
#include <string>
#include <vector>

#include "platform/SafeFile.h"

namespace fixtures {

class FaultyWriteCalls : public platform::WriteCalls {
public:
    enum class Fault { None, Fail, Die };
    // The counted call with this number (from 0) gets the fault.
    FaultyWriteCalls(Fault fault = Fault::None, int at = -1) : fault_(fault), at_(at) {}

    int Open(const std::string& path, int flags, mode_t mode) override {
        return Counted(ENOSPC) ? platform::WriteCalls::Open(path, flags, mode) : -1;
    }
    ssize_t Write(int fd, const void* data, std::size_t n) override {
        return Counted(ENOSPC) ? platform::WriteCalls::Write(fd, data, n) : -1;
    }
    int Sync(int fd) override { return Counted(EIO) ? platform::WriteCalls::Sync(fd) : -1; }
    int Rename(const std::string& from, const std::string& to) override {
        return Counted(EISDIR) ? platform::WriteCalls::Rename(from, to) : -1;
    }
    // Closing and cleaning up are not counted, but a dead process does neither.
    int Close(int fd) override {
        if (dead_) {
            leaked_.push_back(fd);
            return 0;
        }
        return platform::WriteCalls::Close(fd);
    }
    int Remove(const std::string& path) override { return dead_ ? -1 : platform::WriteCalls::Remove(path); }

    // How many counted calls the run made.
    int count() const { return count_; }
    bool dead() const { return dead_; }
    ~FaultyWriteCalls() override {
        for (int fd : leaked_) platform::WriteCalls::Close(fd);
    }

private:
    // True when the call may go ahead; otherwise errno is set.
    bool Counted(int error) {
        const int number = count_++;
        if (dead_) {
            errno = EIO;
            return false;
        }
        if (number != at_ || fault_ == Fault::None) return true;
        if (fault_ == Fault::Die) dead_ = true;
        errno = fault_ == Fault::Die ? EIO : error;
        return false;
    }

    Fault fault_;
    int at_;
    int count_ = 0;
    bool dead_ = false;
    std::vector<int> leaked_;
};

}  // namespace fixtures
