#pragma once
// "-" on the command line: standard input where a command reads a picture or
// a compressed file, standard output where it writes one, in every command
// alike. Never a file of that name: ./- names one.

#include <cstdint>
#include <string>
#include <vector>

#include "platform/File.h"

namespace cli {

inline bool IsStandardStream(const std::string& path) { return path == "-"; }

// All of standard input, read once; a second "-" among a command's inputs,
// or a terminal at standard input, is a usage error. More bytes than the
// memory budget has room for leave as platform::OverBudget.
platform::MemoryFile ReadStandardInput();

// A picture or a compressed file bound for standard output: a usage error
// when that is a terminal (the bytes would only garble it).
void RefuseTerminalOutput(const char* what);

// Writes all the bytes to standard output; a failure (a closed pipe, a full
// disk) is a FileError naming standard output.
void WriteStandardOutput(const std::vector<std::uint8_t>& bytes);

}  // namespace cli
