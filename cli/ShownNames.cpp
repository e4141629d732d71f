/*
 * Makes paths fit for messages by copying them byte by byte and escaping control characters.
 * ShownInput and ShownOutput put words in place of "-" and leave other paths to Shown. The result
 * is for reading only: a backslash already in the name is not escaped, so the text cannot be
 * reliably turned back into the path.
 */
#include "cli/ShownNames.h"

#include <cstdio>

#include "cli/StandardStreams.h"

namespace cli {

std::string Shown(const std::string& path) {
    std::string shown;
    shown.reserve(path.size());
    auto escape = [&](unsigned char byte) {
        // Exactly enough for a backslash, x, two hex digits and the closing NUL.
        char text[5];
        std::snprintf(text, sizeof text, "\\x%02x", byte);
        shown += text;
    };
    for (std::size_t i = 0; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        const auto next = i + 1 < path.size() ? static_cast<unsigned char>(path[i + 1]) : 0;
        if (byte < 0x20 || byte == 0x7f) {
            escape(byte);
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            // U+0080 to U+009F: the C1 controls in UTF-8 (CSI among them).
            escape(byte);
            escape(next);
            ++i;
        } else {
            shown += path[i];
        }
    }
    return shown;
}

std::string ShownInput(const std::string& path) { return IsStandardStream(path) ? "standard input" : Shown(path); }

std::string ShownOutput(const std::string& path) { return IsStandardStream(path) ? "standard output" : Shown(path); }

}  // namespace cli
