/*
 * Finds or makes the folders for the program's private files, and lists the files in one.
 * MakePrivateFolder is the common gate: PrivateRuntimeFolder and CheckpointFolderUnder both pass
 * the folders they make through it, and it creates, checks and if need be closes them to others.
 * CheckpointFolder only picks the parent from the environment. Refusals come back as an empty
 * result with the cause in reason, not as exceptions.
 */
#include "platform/Folders.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace platform {

std::string FileNameOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    // "/a/b.txt" gives "b.txt", and a path ending in a slash gives an empty name.
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

namespace {

// Creates the folders missing on the way to path (never path itself), each
// with mode 0700, as ~/.cache is when a fresh account has none.
void MakeParents(const std::string& path) {
    // The search starts at 1 to pass over the root's slash: "/a/b/c" makes "/a", then "/a/b".
    // Errors are ignored here, since the caller's next mkdir fails and reports them.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
        const std::string parent = path.substr(0, slash);
        if (!parent.empty() && parent.back() != '/') ::mkdir(parent.c_str(), 0700);
    }
}

}  // namespace

bool MakePrivateFolder(const std::string& folder, std::string* reason) {
    auto refuse = [&](std::string why) {
        if (reason) *reason = std::move(why);
        return false;
    };
    if (::mkdir(folder.c_str(), 0700) != 0 && errno == ENOENT) MakeParents(folder);
    // Runs again whatever the first attempt did; EEXIST is the normal answer when the folder was
    // there or has just been made. What exists under that name is judged below.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return refuse(folder + ": " + std::strerror(errno));
    struct stat st {};
    // lstat, not stat, so that a link is seen as a link and not as the folder it points to.
    if (::lstat(folder.c_str(), &st) != 0) return refuse(folder + ": " + std::strerror(errno));
    if (S_ISLNK(st.st_mode)) return refuse(folder + ": is a symbolic link");
    if (!S_ISDIR(st.st_mode)) return refuse(folder + ": is not a folder");
    if (st.st_uid != ::geteuid()) return refuse(folder + ": belongs to another user");
    // A folder of this user that is open to others is closed rather than refused; this comes after
    // the owner test, so another user's folder is turned away first.
    if ((st.st_mode & 0077) != 0 && ::chmod(folder.c_str(), 0700) != 0)
        return refuse(folder + ": " + std::strerror(errno));
    return true;
}

std::optional<std::string> PrivateRuntimeFolder(std::string* reason) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && runtime[0] == '/') {
        struct stat st {};
        // The system's folder is taken only as it stands: it is neither created nor has its mode
        // changed, and if any test fails the candidates below are tried.
        if (::lstat(runtime, &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 0077) == 0)
            return std::string(runtime);
    }
    // The user id keeps users apart in a shared /tmp: user 1000 gets "/tmp/tessaran-1000".
    const std::string own = "/tessaran-" + std::to_string(::geteuid());
    std::vector<std::string> candidates;
    if (const char* tmp = std::getenv("TMPDIR"); tmp && tmp[0] == '/') candidates.push_back(tmp + own);
    candidates.push_back("/tmp" + own);
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && cache[0] == '/')
        candidates.push_back(cache + own);
    else if (const char* home = std::getenv("HOME"); home && home[0] == '/')
        candidates.push_back(std::string(home) + "/.cache" + own);
    std::string why = "no folder for private files";
    // Each refusal overwrites why, so the caller learns the cause for the last candidate only.
    for (const std::string& folder : candidates) {
        // Someone else's folder under our name is passed over, never used.
        if (MakePrivateFolder(folder, &why)) return folder;
    }
    if (reason) *reason = why;
    return std::nullopt;
}

std::optional<std::string> CheckpointFolderUnder(const std::string& parent, std::string* reason) {
    auto refuse = [&](std::string why) -> std::optional<std::string> {
        if (reason) *reason = std::move(why);
        return std::nullopt;
    };
    if (parent.empty()) return refuse("no folder for temporary files");
    std::string base = parent;
    while (base.size() > 1 && base.back() == '/') base.pop_back();
    const std::string folder = base + "/Tessaran";

    if (::mkdir(base.c_str(), 0700) != 0 && errno == ENOENT) MakeParents(base);
    // The parent need only exist: its owner and mode are not checked, as /tmp normally belongs to
    // root. The strict checks apply to the folder inside it.
    if (::mkdir(base.c_str(), 0700) != 0 && errno != EEXIST) return refuse(base + ": " + std::strerror(errno));
    if (!MakePrivateFolder(folder, reason)) return std::nullopt;
    return folder;
}

std::optional<std::string> CheckpointFolder(std::string* reason) {
    // The first variable that qualifies decides. If its folder is refused there is no second try
    // elsewhere, unlike in PrivateRuntimeFolder.
    if (const char* tmp = std::getenv("TMPDIR"); tmp && *tmp) return CheckpointFolderUnder(tmp, reason);
    if (const char* cache = std::getenv("XDG_CACHE_HOME"); cache && *cache && cache[0] == '/')
        return CheckpointFolderUnder(cache, reason);
    const char* home = std::getenv("HOME");
    if (!home || !*home) {
        if (reason) *reason = "no home folder";
        return std::nullopt;
    }
    return CheckpointFolderUnder(std::string(home) + "/.cache", reason);
}

std::vector<std::string> CheckpointCandidates(const std::string& folder) {
    std::vector<std::string> out;
    DIR* dir = ::opendir(folder.c_str());
    // A folder that cannot be opened gives the same empty list as one without candidates.
    if (!dir) return out;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Also drops "." and "..", and the temporaries of the safe writers, whose names begin with
        // a dot.
        if (name.empty() || name[0] == '.') continue;
        const std::string path = folder + "/" + name;
        struct stat st {};
        // A file removed since readdir named it fails here and is passed over.
        if (::lstat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        // The owner's write bit is the read-only attribute here; access()
        // alone would let everything through for root.
        if ((st.st_mode & S_IWUSR) == 0 || ::access(path.c_str(), W_OK) != 0) continue;
        out.push_back(path);
    }
    ::closedir(dir);
    return out;
}

}  // namespace platform
