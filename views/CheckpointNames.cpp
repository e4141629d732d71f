/*
 * Both paths share one base, cut where find meets a '.', or whole when it returns npos.
 */
#include "views/CheckpointNames.h"

std::string CheckpointBaseName(const std::string& caption) { return caption.substr(0, caption.find('.')); }

CheckpointPair CheckpointPaths(const std::string& folder, const std::string& caption) {
    const std::string base = folder + '/' + CheckpointBaseName(caption);
    return {base + ".tmp", base + ".bmp"};
}
