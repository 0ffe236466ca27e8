#pragma once
// Getting written data onto the disk before a step that says it is there,
// so that a power loss can't leave a state that claims more than the disk
// holds. The platform's means differ; the promise is the same.

#include <string>

#include "system/error.h"

namespace brenvolt {

/// Waits until what was written to the open file `fd` is on the disk
/// itself, past the drive's own cache where the system can ask for that.
/// `path` names the file in the error.
Error flushFile(int fd, const std::string& path);

/// Flushes the folder `path` itself, so that names just made or renamed in
/// it survive a power loss.
Error flushFolder(const std::string& path);

/// Waits until everything written beneath the folder `path` (files,
/// folders, links) is on the disk.
Error flushTree(const std::string& path);

} // namespace brenvolt
