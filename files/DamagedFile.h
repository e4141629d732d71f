#pragma once
// What is wrong with a file that carries the signature of one of this
// system's own formats (the compressed file "FRC" 0, the checkpoint "TMP" 0)
// and still does not read: truncated at a byte, or a header field out of the
// range the format allows. Such a file is a damaged file of ours, not one of
// another program, and the user is told so, in words that say where it
// breaks. The checks follow the readers' own (CompressedFile.h,
// Checkpoint.h), in the same order.

#include <string>

namespace platform {
class File;
}

// The damage, as a clause that follows "NAME is damaged: "; empty when the
// file reads, or carries neither signature. Reads from the file's first
// byte and leaves the file there.
std::string DescribeDamage(platform::File& file);

// "NAME is damaged: DAMAGE"
std::string DamagedFileMessage(const std::string& name, const std::string& damage);
