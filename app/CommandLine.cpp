/*
 * Answers the help and version options by plain string comparison and standard C output, and tells
 * the caller whether the program should still start.
 */
#include "app/CommandLine.h"

#include <cstdio>
#include <cstring>

#include "generated/Version.h"

namespace {

const char* const kHelp =
    "usage: tessaran [FILE]...\n"
    "\n"
    "The workbench for fractal image compression of 8-bit grey pictures. Each\n"
    "FILE opens in a window of its own: a picture in an encoding window, a\n"
    "compressed file (.tsi) in a decoding window, a checkpoint (.tmp) in an\n"
    "encoding window that carries on. What a file holds decides, not its name.\n"
    "A second start hands its files to the copy that runs.\n"
    "\n"
    "  --help      this text\n"
    "  --version   the program's name and version\n"
    "\n"
    "The options of every Qt application (-style STYLE, -platform NAME, ...)\n"
    "are taken too. A file whose name starts with '-' opens as ./-name.\n"
    "tessaran-cli does the same work in a terminal.\n";

}  // namespace

std::optional<int> AnswerWithoutWindows(int argc, char** argv) {
    // The arguments are read from left to right and the first match decides, wherever it stands:
    // "a.tsi --version --help" prints the version and opens nothing. Only whole words match, and
    // anything else is passed over in silence.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("tessaran %s\n", TESSARAN_VERSION);
            return 0;
        }
    }
    // An empty result, not 0, means "go on", since 0 is itself the exit code of an answered
    // question.
    return std::nullopt;
}
