#pragma once
// A path as the user gave it, fit for a terminal: every control character
// (bytes 0x01-0x1f and 0x7f, and U+0080 to U+009F in UTF-8) is written as
// \xNN, so a name can neither move the cursor nor hide what follows it; every
// other byte is kept.

#include <string>

namespace cli {

std::string Shown(const std::string& path);
// "-" as an input: "standard input"; any other path as Shown.
std::string ShownInput(const std::string& path);
// "-" as an output: "standard output"; any other path as Shown.
std::string ShownOutput(const std::string& path);

}  // namespace cli
