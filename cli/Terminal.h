#pragma once
// How the progress line is drawn on standard error: not at all unless that
// is a terminal (and not with --quiet); with the terminal's erase-line escape
// where it knows one; with a carriage return and blanks alone where TERM is
// dumb or unset, or NO_COLOR asks for plain output. The tool writes no
// colour anywhere.

#include <string>

namespace cli {

enum class ProgressStyle { None, Plain, Escapes };

ProgressStyle ProgressStyleForStandardError(bool quiet);

// The text that replaces the line drawn before with text, and the one that
// leaves the line empty; width is the longest text drawn so far.
std::string RedrawnLine(ProgressStyle style, const std::string& text, std::size_t width);
std::string ErasedLine(ProgressStyle style, std::size_t width);

}  // namespace cli
