/*
 * Chooses how progress is drawn on standard error and builds the strings that redraw or erase its
 * line. Nothing is written here: the caller passes the chosen style back in and prints the result.
 */
#include "cli/Terminal.h"

#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace cli {

ProgressStyle ProgressStyleForStandardError(bool quiet) {
    if (quiet || !::isatty(STDERR_FILENO)) return ProgressStyle::None;
    const char* term = std::getenv("TERM");
    const char* noColor = std::getenv("NO_COLOR");
    if (term == nullptr || *term == '\0' || std::strcmp(term, "dumb") == 0 || (noColor && *noColor))
        return ProgressStyle::Plain;
    return ProgressStyle::Escapes;
}

std::string RedrawnLine(ProgressStyle style, const std::string& text, std::size_t width) {
    switch (style) {
    case ProgressStyle::None: return {};
    case ProgressStyle::Escapes: return "\r\033[K" + text;
    case ProgressStyle::Plain: break;
    }
    // Without escapes, old text has to be covered with spaces: width 10 and "abc" add seven. The
    // comparison keeps the unsigned subtraction from wrapping when text is longer.
    return "\r" + text + std::string(width > text.size() ? width - text.size() : 0, ' ');
}

std::string ErasedLine(ProgressStyle style, std::size_t width) {
    switch (style) {
    case ProgressStyle::None: return {};
    case ProgressStyle::Escapes: return "\r\033[K";
    case ProgressStyle::Plain: break;
    }
    // The second return leaves the cursor at the start of the blanked line.
    return "\r" + std::string(width, ' ') + "\r";
}

}  // namespace cli
