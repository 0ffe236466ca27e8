#pragma once
// The SHA-256 that the runtime's publisher lists beside each release asset,
// at the asset's address with ".sha256.txt" appended.

#include <string>
#include <vector>

#include "http/http_client.h"
#include "system/error.h"

namespace brenvolt {

/// Where the digest of a download lives, given the addresses its exchange
/// requested in order: the asset is the address named by the first redirect
/// (the download address itself when it answered directly); later redirects
/// lead to storage where no digest lives.
std::string publishedDigestURL(const std::vector<std::string>& addresses);

/// The digest in a published digest text: its first token, which must be 64
/// hexadecimal characters; empty when the text is malformed.
std::string parsePublishedDigest(const std::string& text);

/// Fetches the published digest over HTTPS and compares it with `actual`.
Error checkPublishedDigest(HttpClient& client, const std::string& digestURL, const std::string& actual);

} // namespace brenvolt
