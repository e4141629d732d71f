#pragma once
// Commands the user can paste: words quoted as a POSIX shell reads them back.

#include <string>
#include <vector>

namespace cli {

// The word as a shell reads it back: as it is when it holds only letters,
// digits and "_-./:=@%+,", else in single quotes ($'...' with \xNN escapes
// when it holds control characters, so none reaches the terminal raw).
std::string ShellWord(const std::string& word);

// The words as one command line, words[positionalFrom...] being positional
// arguments; flags (given whole: "--checkpoint", "job.tmp") come after them,
// or before a "--" when a positional argument begins with '-'.
std::string ShellCommand(const std::vector<std::string>& words, std::size_t positionalFrom,
                         const std::vector<std::string>& flags = {});

}  // namespace cli
