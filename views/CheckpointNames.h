#pragma once
// Where an encoding window writes its checkpoint pair: the base name is the
// window caption up to its first '.', so lena.bmp gives lena.tmp and
// lena.bmp, scan gives scan.tmp and scan.bmp, my.photo.bmp gives my.tmp and
// my.bmp.

#include <string>

std::string CheckpointBaseName(const std::string& caption);

struct CheckpointPair {
    std::string statePath;    // folder/base.tmp
    std::string picturePath;  // folder/base.bmp
};

// folder is given without a trailing separator.
CheckpointPair CheckpointPaths(const std::string& folder, const std::string& caption);
