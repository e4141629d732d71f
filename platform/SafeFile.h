#pragma once
// Writing a file so that a failure never destroys the good file already
// there: the data goes to a new file beside it, is flushed to the device, and
// only then renamed over the old one. A full disk, a vanished or read-only
// folder, or a process killed half-way leaves the previous file as it was.

#include <functional>
#include <memory>
#include <string>

#include "platform/File.h"

namespace platform {

// Calls write with a file created beside path, then puts it in place of
// path. Throws FileError (naming path) when anything fails; the temporary
// file is removed and path is untouched. A writer that throws has its
// exception passed on the same way.
void WriteFileSafely(const std::string& path, const std::function<void(File&)>& write);

// The same for a pair that belongs together (a checkpoint and its picture):
// both are written first, then renamed, the second before the first, so a
// failure while writing leaves both old files in place.
void WriteFilePairSafely(const std::string& firstPath, const std::function<void(File&)>& writeFirst,
                         const std::string& secondPath, const std::function<void(File&)>& writeSecond);

// Lets tests put a failing file in place of the disk file the safe writers
// create: the factory gets the temporary path and returns the file to write.
using TemporaryFileFactory = std::function<std::unique_ptr<File>(const std::string& temporaryPath)>;
void SetTemporaryFileFactoryForTesting(TemporaryFileFactory factory);

}  // namespace platform
