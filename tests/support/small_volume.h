#pragma once
// A small volume of its own for a test: a tmpfs mounted in a mount
// namespace that only the calling process (and what it starts) sees, gone
// when they end. Needs root; the tests run as root.

#include <cstdint>
#include <string>

namespace brenvolt::testing {

/// Gives the calling process a mount namespace of its own and mounts a
/// tmpfs of `bytes` at the folder `path` (made when missing). Call it in a
/// child (startInChild): a process with threads can't leave its mount
/// namespace. Gives the failure's text, or "" when mounted.
std::string mountSmallVolume(const std::string& path, int64_t bytes);

} // namespace brenvolt::testing
