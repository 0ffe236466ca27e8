#pragma once
// The two keys that date a signed manifest, "expires" and "serial", read by
// the same reader and rules as the manifest's fields.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace brenvolt {

/// The highest serial a manifest may carry: 2^53, the largest integer every
/// JSON reader holds exactly.
inline constexpr uint64_t kMostSerial = uint64_t{1} << 53;

/// What the document's first value says about its date and place in line.
/// Keys match exactly, then without regard to letter case; the last value
/// wins; null changes nothing. A value of the wrong kind leaves its field
/// empty, as does a serial outside 1 to 2^53 or not written as an integer.
struct ManifestStamp {
  std::optional<std::string> Expires; ///< the text as given, still to be parsed
  std::optional<uint64_t> Serial;
};

/// The stamp of `body`; empty when the body is not a JSON object or not
/// well formed.
ManifestStamp decodeManifestStamp(std::string_view body);

} // namespace brenvolt
