/*
 * Moves whole byte buffers through standard input and output with raw read and write calls, for
 * commands given "-". Misuse, such as a second read or a terminal at the other end, is a
 * UsageError, while a failing system call is a FileError.
 */
#include "cli/StandardStreams.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/Options.h"
#include "platform/Memory.h"

namespace cli {

namespace {
// Shared by the whole process and never reset, since input already consumed from a pipe cannot be
// read again.
bool inputTaken = false;
}  // namespace

platform::MemoryFile ReadStandardInput() {
    if (inputTaken) throw UsageError("'-' (standard input) can be read only once");
    inputTaken = true;
    if (::isatty(STDIN_FILENO))
        throw UsageError("will not read from a terminal for '-'; pipe or redirect a file to standard input");
    std::vector<std::uint8_t> bytes;
    std::uint8_t chunk[65536];
    for (;;) {
        const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
        // A signal can interrupt the call before any data arrives; that is no failure, so the read
        // is repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw platform::FileError("standard input", std::strerror(errno));
        if (n == 0) break;
        // An endless pipe stops at the memory budget rather than at the
        // machine's end of memory.
        platform::CheckMemory(bytes.size() + static_cast<std::size_t>(n), "the data on standard input");
        bytes.insert(bytes.end(), chunk, chunk + n);
    }
    return platform::MemoryFile(std::move(bytes));
}

// WriteStandardOutput makes no such check itself, so this has to be called before it.
void RefuseTerminalOutput(const char* what) {
    if (::isatty(STDOUT_FILENO))
        throw UsageError(std::string("will not write ") + what +
                         " to a terminal; redirect standard output or name a file");
}

void WriteStandardOutput(const std::vector<std::uint8_t>& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        // A write may take only part of the bytes, and the loop then goes on from done. Zero is
        // treated as an error, since retrying it could loop forever; errno has a meaning only when
        // n is negative.
        if (n <= 0) throw platform::FileError("standard output", n < 0 ? std::strerror(errno) : "nothing written");
        done += static_cast<std::size_t>(n);
    }
}

}  // namespace cli
