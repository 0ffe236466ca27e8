#pragma once
// SHA-256 digests of files, as 64 lowercase hexadecimal characters.

#include <atomic>
#include <string>

#include "system/error.h"

namespace brenvolt {

/// The digest text of the file's whole content, or why it could not be read.
Result<std::string> fileSHA256(const std::string& path);

/// The same, given up between two chunks once `stop` is set: the digest of a
/// file nobody will compare stops costing time.
Result<std::string> fileSHA256(const std::string& path, const std::atomic<bool>& stop);

/// Two digest texts are equal without regard to letter case; two empty texts
/// are equal.
bool sameDigest(const std::string& a, const std::string& b);

} // namespace brenvolt
