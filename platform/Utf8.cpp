/*
 * Checks UTF-8 one sequence at a time: the lead byte fixes the length and the second byte's range,
 * then the remaining bytes are tested.
 */
#include "platform/Utf8.h"

namespace platform {

// Needs at < text.size(), as the lead byte is read before any length check.
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const std::size_t left = text.size() - at;
    const unsigned char lead = byte(0);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    unsigned char low = 0x80, high = 0xBF;  // range of the second byte
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        if (lead == 0xE0) low = 0xA0;   // no overlong forms
        if (lead == 0xED) high = 0x9F;  // no surrogates
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;  // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    // Has to precede the reads below, which could otherwise run past the end of text.
    if (left < length) return 0;
    // ED A0 80 is refused here, since 0xA0 is above the high of 0x9F.
    if (byte(1) < low || byte(1) > high) return 0;
    for (std::size_t i = 2; i < length; ++i)
        if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
    return length;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t n = Utf8SequenceLength(text, at);
        if (n == 0) return false;
        at += n;
    }
    // Empty text skips the loop and counts as valid.
    return true;
}

}  // namespace platform
