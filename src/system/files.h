#pragma once
// The file operations every subsystem shares, over POSIX. Failures read
// "op path: reason".

#include <sys/stat.h>
#include <sys/types.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "system/error.h"
#include "system/fd.h"

namespace brenvolt {

/// Makes `path` and every missing folder above it with `mode`. A folder that
/// exists already, or a symbolic link to one, is fine; anything else in the
/// way fails.
Error makeFolders(const std::string& path, mode_t mode);

/// Status of `path`, following symbolic links.
Result<struct stat> statPath(const std::string& path);
/// Whether `path` is a regular file, following symbolic links; false when
/// it can't be looked at.
bool isRegularFile(const std::string& path);
/// Status of `path` itself, not following a final symbolic link.
Result<struct stat> linkStatus(const std::string& path);

/// Reads `fd` to its end in pieces of up to 64 KiB, handing each to
/// `receiver`; stops at the first failure, a read's (naming `path`) or the
/// receiver's.
Error readChunks(int fd, const std::string& path, const std::function<Error(std::string_view)>& receiver);

/// Reads the whole file into `content`. On a failure part-way, `content`
/// keeps what was read before it.
Error readFile(const std::string& path, std::string& content);

/// Reads a small record kept beside the files it describes: at most
/// `limit` bytes of a regular file. A final symbolic link is not followed
/// and a FIFO or device is never waited on; they, and a longer file, fail.
Result<std::string> readSmallFile(const std::string& path, size_t limit);

/// Creates `path` with `mode` (or truncates it) and writes `content`.
Error writeFile(const std::string& path, std::string_view content, mode_t mode);

/// Opens `path` for reading and writing, created with `mode` or truncated.
Result<Fd> openForWriting(const std::string& path, mode_t mode);

/// Makes `path` anew with `mode`, open for reading and writing: whatever
/// is in its place (a leftover file, a link) is removed first, and the file
/// is created exclusively, so nothing planted there is ever written
/// through.
Result<Fd> createAnew(const std::string& path, mode_t mode);

/// Writes all of `data` to `fd`; `path` names the file in the error.
Error writeAll(int fd, const char* data, size_t size, const std::string& path);

/// Renames `from` over `to` in one step.
Error renameOver(const std::string& from, const std::string& to);

/// Removes one item: a file, a link or an empty folder.
Error removeItem(const std::string& path);

/// Removes `path` and everything beneath it, going on past failures and
/// giving the first; a missing path is fine. Every step works through the
/// descriptor of the folder it is in: a link is removed, never followed
/// (not even one swapped in for a folder during the removal), and a
/// folder of another volume mounted beneath is left, as a failure.
Error removeTree(const std::string& path);

/// Makes a new folder, readable only by us, in TMPDIR (or /tmp), its name
/// `prefix` followed by six random characters; gives its path.
Result<std::string> makeTemporaryFolder(const std::string& prefix);

/// The names in a folder ("." and ".." left out), in byte order.
Result<std::vector<std::string>> listFolder(const std::string& path);

Error makeSymlink(const std::string& linkText, const std::string& path);
Error changeMode(const std::string& path, mode_t mode);

} // namespace brenvolt
