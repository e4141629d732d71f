/*
 * Turns a list of words into one command line for pasting into a shell. ShellCommand decides where
 * the flags go and passes each word and flag through ShellWord, which picks the lightest of three
 * forms: bare, single-quoted or $'...'.
 */
#include "cli/ShellWords.h"

#include <cstdio>

namespace cli {
namespace {

std::string Hex(unsigned char byte) {
    char text[8];
    std::snprintf(text, sizeof text, "\\x%02x", byte);
    return text;
}

// Tests the character starting at byte i and sets length to its size in bytes. A lone byte from
// 0x80 to 0x9F is not counted, as it can be the tail of a printable character: C3 89 is a capital
// E with an acute accent.
bool IsControl(const std::string& text, std::size_t i, std::size_t& length) {
    const auto c = static_cast<unsigned char>(text[i]);
    length = 1;
    if (c < 0x20 || c == 0x7F) return true;
    // U+0080 to U+009F: C2 80 to C2 9F.
    if (c == 0xC2 && i + 1 < text.size()) {
        const auto next = static_cast<unsigned char>(text[i + 1]);
        if (next >= 0x80 && next <= 0x9F) {
            length = 2;
            return true;
        }
    }
    return false;
}

bool HasControl(const std::string& text) {
    std::size_t length = 0;
    for (std::size_t i = 0; i < text.size(); ++i)
        if (IsControl(text, i, length)) return true;
    return false;
}

}  // namespace

std::string ShellWord(const std::string& word) {
    // An empty word must not pass as plain: unquoted it would vanish from the command line, so it
    // comes out as ''.
    bool plain = !word.empty();
    for (char c : word) {
        const bool safe = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                          std::string("_-./:=@%+,").find(c) != std::string::npos;
        if (!safe) plain = false;
    }
    if (plain) return word;
    // Once one control character is found, each byte from 0x7F up is escaped too, so accented
    // letters in such a word also turn into \xNN.
    if (HasControl(word)) {
        std::string out = "$'";
        for (char c : word) {
            const auto byte = static_cast<unsigned char>(c);
            if (byte < 0x20 || byte >= 0x7F)
                out += Hex(byte);
            else if (c == '\'' || c == '\\')
                out += std::string("\\") + c;
            else
                out += c;
        }
        return out + "'";
    }
    std::string out = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds \' and
    // reopens it: it's becomes 'it'\''s'.
    for (char c : word) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

std::string ShellCommand(const std::vector<std::string>& words, std::size_t positionalFrom,
                         const std::vector<std::string>& flags) {
    std::string out;
    bool dashed = false;
    // Quoting does not stop a program from taking -a.png as an option, hence the "--". With words
    // tool and -a.png, positionalFrom 1 and flag --fast, the result is tool --fast -- -a.png.
    for (std::size_t i = positionalFrom; i < words.size(); ++i)
        if (!words[i].empty() && words[i][0] == '-') dashed = true;
    for (std::size_t i = 0; i < words.size(); ++i) {
        if (i == positionalFrom && dashed) {
            // Flags first then, as nothing after "--" is one.
            for (const std::string& flag : flags) out += (out.empty() ? "" : " ") + ShellWord(flag);
            out += " --";
        }
        out += (out.empty() ? "" : " ") + ShellWord(words[i]);
    }
    if (!dashed)
        for (const std::string& flag : flags) out += " " + ShellWord(flag);
    return out;
}

}  // namespace cli
