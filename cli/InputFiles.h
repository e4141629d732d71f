#pragma once
// What a command reads, opened as the application opens a file (the content
// decides, job/OpenFile.h), with "-" for standard input, and every message
// naming the input as the user gave it: "dir/a.bmp: Read error",
// "Service unknown for dir/notes.txt".

#include <string>

#include "job/OpenFile.h"
#include "job/PictureLibrary.h"

namespace cli {

// The picture, compressed file or checkpoint at path (a checkpoint with its
// picture beside it; one from standard input has none, and is refused).
OpenResult OpenInput(const std::string& path, const PictureLibrary* pictures, const ImportLimits& limits = {});

// What info describes: the content alone, without messages of its own (the
// readers' words still name the input).
FileContent ReadInputContent(const std::string& path, const PictureLibrary* pictures, const ImportLimits& limits = {});

// Pictures only looked at or compared are taken at any size; the encoders'
// 256 x 256 applies where a picture is encoded (and to a decoding's start
// picture, whose top-left 256 x 256 square it repeats).
ImportLimits LookingLimits();

}  // namespace cli
