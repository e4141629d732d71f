#pragma once
// The start-up decisions that need no window: which file the command line
// names, and which files of the checkpoint folder are checkpoints to resume.

#include <optional>
#include <string>
#include <vector>

// The file the command line asks to open, arguments without the program's
// own name (Qt has taken its options out already). At most one path counts:
// the first argument that is not an option; everything else a desktop or a
// script may pass (options such as printing, further paths) is ignored, so
// no empty window is ever made at start-up. "--" ends the options.
std::optional<std::string> FileToOpenAtStartUp(const std::vector<std::string>& arguments);

// The checkpoints among the folder's candidate files, in the order the file
// system lists them: regular, writable, non-hidden files (others are never
// considered) that read as a checkpoint, of the fixed grid or of the
// adaptive partition. A file that cannot be read is
// skipped; the pictures beside the checkpoints fail the test and are skipped.
std::vector<std::string> CheckpointsToResume(const std::string& folder);
