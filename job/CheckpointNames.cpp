/*
 * Builds the two paths of a checkpoint by plain string work, without looking at the disk; whether
 * a pair may be used is for the caller's predicate to say.
 */
#include "job/CheckpointNames.h"

namespace {
constexpr const char* kStateExtension = ".tmp";
constexpr const char* kPictureExtension = ".bmp";
}  // namespace

// Without a '.' find gives npos and substr keeps the whole caption; a caption that begins with '.'
// gives an empty base.
std::string CheckpointBaseName(const std::string& caption) { return caption.substr(0, caption.find('.')); }

CheckpointPair CheckpointPaths(const std::string& folder, const std::string& caption) {
    const std::string base = folder + '/' + CheckpointBaseName(caption);
    return {base + kStateExtension, base + kPictureExtension};
}

std::string CheckpointPicturePath(const std::string& checkpointPath) {
    const std::size_t slash = checkpointPath.find_last_of('/');
    const std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return checkpointPath.substr(0, nameStart) + CheckpointBaseName(checkpointPath.substr(nameStart)) +
           kPictureExtension;
}

CheckpointPair CheckpointPairOf(const std::string& checkpointPath) {
    return {checkpointPath, CheckpointPicturePath(checkpointPath)};
}

CheckpointPair ChooseCheckpointPaths(const std::string& folder, const std::string& caption,
                                     const std::function<bool(const CheckpointPair&)>& usable) {
    CheckpointPair pair = CheckpointPaths(folder, caption);
    // The suffix goes on the cut base, so lena.bmp is tried as lena, then lena-2, then lena-3. The
    // pair numbered 1000 is returned without usable being asked.
    for (int n = 2; n <= 1000 && !usable(pair); ++n)
        pair = CheckpointPaths(folder, CheckpointBaseName(caption) + "-" + std::to_string(n));
    return pair;
}
