#pragma once
// Text for a terminal: names as the user can read them, and commands the
// user can paste.

#include <string>
#include <vector>

namespace cli {

// The text with every control character (C0, DEL, and C1 written in UTF-8)
// as \xNN, so that a file name cannot move the cursor, clear the screen or
// retitle the window. Everything else, other bytes that are not UTF-8
// included, is kept.
std::string Printable(const std::string& text);

// The word as a POSIX shell reads it back: as it is when it holds only
// letters, digits and "_-./:=@%+,", else in single quotes ($'...' with \xNN
// escapes when it holds control characters).
std::string ShellWord(const std::string& word);

// The words as one command line; a positional argument that begins with '-'
// is put after "--". flags are given whole ("--checkpoint", "job.tmp"), after
// the positional arguments.
std::string ShellCommand(const std::vector<std::string>& words, std::size_t positionalFrom,
                         const std::vector<std::string>& flags = {});

}  // namespace cli
