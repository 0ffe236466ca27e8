#pragma once
// Whether the game cache is due, as a pure function of what is on disk and
// what the manifest announces.

#include <string>

namespace brenvolt {

enum class CacheAction {
  Nothing,
  Install, ///< download, unpack and record the announced cache
  Adopt,   ///< record the announced digest without downloading
};

struct CacheFacts {
  bool MarkerPresent = false;  ///< the cache marker file exists
  std::string AnnouncedDigest; ///< the manifest's CacheSHA256
  std::string RecordedDigest;  ///< trimmed content of the recorded digest file
  std::string CacheURL;        ///< the manifest's CacheURL
};

CacheAction decideCacheAction(const CacheFacts& facts);

} // namespace brenvolt
