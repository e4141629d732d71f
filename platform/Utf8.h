#pragma once
// File names are bytes: the system accepts any but '/' and NUL, and a name
// made under another locale need not be UTF-8. Where a name must become text
// (JSON, the application's strings) every byte that is not part of a valid
// UTF-8 sequence is carried as the code point U+DC00 + the byte (U+DC80 to
// U+DCFF, which valid UTF-8 never yields), so the name can be given back
// exactly.

#include <cstddef>
#include <string_view>

namespace platform {

// The length (1 to 4) of the valid UTF-8 sequence that starts at text[at],
// or 0 when the byte there starts none (stray continuation byte, overlong
// form, surrogate, beyond U+10FFFF, cut short).
std::size_t Utf8SequenceLength(std::string_view text, std::size_t at);

// Whether the whole text is valid UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace platform
