#pragma once
// The questions the program answers from its command line alone, before any
// window system is touched: --help and --version work without a display,
// over ssh and in scripts.

#include <optional>

// The exit code when the command line asks --help, -h or --version (the
// answer printed on standard output); none when the program is to start.
std::optional<int> AnswerWithoutWindows(int argc, char** argv);
