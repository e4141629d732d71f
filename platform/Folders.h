#pragma once
// The checkpoint folder and the scan of its files.
//
// Checkpoints must survive a restart and belong to the user alone: the folder
// "Tessaran" lies under $TMPDIR when that is set, else under $XDG_CACHE_HOME
// (default ~/.cache); it is created with mode 0700 and refused when it is a
// symbolic link, is not a folder, or belongs to someone else, since a shared
// /tmp must never hold it unguarded.

#include <optional>
#include <string>
#include <vector>

namespace platform {

// The folder's path without a trailing separator, created when missing, or
// nothing when no safe folder can be had (reason set when given).
std::optional<std::string> CheckpointFolder(std::string* reason = nullptr);

// The folder as above under an explicit parent; used by CheckpointFolder and tests.
std::optional<std::string> CheckpointFolderUnder(const std::string& parent, std::string* reason = nullptr);

// A folder for this user's sockets that nobody else can enter or plant
// names in: $XDG_RUNTIME_DIR when it belongs to the user and is closed to
// others (0700), else "tessaran-UID" made with mode 0700 under $TMPDIR (or
// /tmp), else under the user's cache folder; nothing when none of them is
// safe (reason set when given).
std::optional<std::string> PrivateRuntimeFolder(std::string* reason = nullptr);

// Creates folder with mode 0700 when missing (and the folders missing on
// the way to it, 0700 too); returns whether it is now a real folder (not a
// link) of this user, closed to others.
bool MakePrivateFolder(const std::string& folder, std::string* reason = nullptr);

// Full paths of the folder's candidate files in the order the file system
// returns them: regular files only, no links, no hidden (dot) files, none the
// user cannot write (read-only ones are never considered).
std::vector<std::string> CheckpointCandidates(const std::string& folder);

// The file name after the last separator.
std::string FileNameOf(const std::string& path);

}  // namespace platform
