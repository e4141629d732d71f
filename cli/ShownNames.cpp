#include "cli/ShownNames.h"

#include <cstdio>

#include "cli/StandardStreams.h"

namespace cli {

std::string Shown(const std::string& path) {
    std::string shown;
    shown.reserve(path.size());
    for (const char c : path) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7f) {
            char escape[5];
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            shown += escape;
        } else {
            shown += c;
        }
    }
    return shown;
}

std::string ShownInput(const std::string& path) { return IsStandardStream(path) ? "standard input" : Shown(path); }

std::string ShownOutput(const std::string& path) { return IsStandardStream(path) ? "standard output" : Shown(path); }

}  // namespace cli
