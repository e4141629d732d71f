#pragma once
// The names of a checkpoint pair, for both front ends. A checkpoint's base
// name is a file name up to its first '.', and its picture is that base name
// plus ".bmp" in the same folder:
//   - an encoding window writes base.tmp and base.bmp in the checkpoint
//     folder, the base taken from its caption (lena.bmp gives lena.tmp and
//     lena.bmp, scan gives scan.tmp and scan.bmp, my.photo.bmp gives my.tmp
//     and my.bmp);
//   - opening a checkpoint anywhere looks for its picture by the same rule
//     (my.photo.tmp gives my.bmp beside it).

#include <functional>
#include <string>

std::string CheckpointBaseName(const std::string& caption);

struct CheckpointPair {
    std::string statePath;    // folder/base.tmp
    std::string picturePath;  // folder/base.bmp
};

// folder is given without a trailing separator.
CheckpointPair CheckpointPaths(const std::string& folder, const std::string& caption);

// Where the picture of a checkpoint lies: the path with its file name cut
// before the name's first '.' (a '.' in a folder name never counts), then
// ".bmp".
std::string CheckpointPicturePath(const std::string& checkpointPath);

// The pair of a checkpoint given by its own path.
CheckpointPair CheckpointPairOf(const std::string& checkpointPath);

// The pair a window keeps its job under in folder: base.tmp and base.bmp
// from the caption, or, when usable refuses them (the names are another open
// window's, or files there are not this job's own), base-2, base-3, ... The
// first usable one; past 1000 refusals the last one tried.
CheckpointPair ChooseCheckpointPaths(const std::string& folder, const std::string& caption,
                                     const std::function<bool(const CheckpointPair&)>& usable);
