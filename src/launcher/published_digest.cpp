/*
 * Checks a digest the caller already has against one published as a small text on the web. The
 * text is fetched under a size limit, its first word is parsed, and the two are compared. Each
 * failure on the way comes back as an Error, so an empty Error means the digests matched.
 */
#include "launcher/published_digest.h"

#include "digest/file_digest.h"
#include "http/http_environment.h"
#include "http/limited_body.h"

namespace brenvolt {

namespace {

// A digest text is a line or two; anything longer is not one.
constexpr size_t kMaxDigestText = 4096;

bool isHexDigit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

Result<std::string> fetchSmallText(HttpClient& client, const std::string& url) {
  Result<SmallDocument> text = fetchSmallDocument(client, url, {}, kMaxDigestText);
  if (!text) return text.error();
  if (text.value().Status != 200) {
    return Error("HTTP " + std::to_string(text.value().Status) + " getting " + redactURL(url));
  }
  if (text.value().TooLong) return Error("published digest at " + redactURL(url) + " is too long");
  return std::move(text.value().Text);
}

} // namespace

std::string publishedDigestURL(const std::vector<std::string>& addresses) {
  if (addresses.empty()) return {};
  // With two or more addresses the second is used: {a, b} gives b.sha256.txt, {a} gives
  // a.sha256.txt.
  return (addresses.size() > 1 ? addresses[1] : addresses[0]) + ".sha256.txt";
}

std::string parsePublishedDigest(const std::string& text) {
  size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return {};
  // Text after the first word is ignored, so a file name following the digest does no harm.
  size_t end = text.find_first_of(" \t\r\n", begin);
  std::string token = text.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
  if (token.size() != 64) return {};
  for (char c : token) {
    if (!isHexDigit(c)) return {};
  }
  return token;
}

Error checkPublishedDigest(HttpClient& client, const std::string& digestURL, const std::string& actual) {
  // Searching backwards from position 0 can match only at the start, which makes this a prefix
  // test; an empty address fails it too.
  if (digestURL.rfind("https://", 0) != 0) {
    return Error("no HTTPS address for the published digest (" + redactURL(digestURL) + ")");
  }
  Result<std::string> text = fetchSmallText(client, digestURL);
  if (!text) return Error("could not get the published digest: " + text.error().text(), text.error());
  std::string expected = parsePublishedDigest(text.value());
  if (expected.empty()) return Error("published digest at " + redactURL(digestURL) + " is malformed");
  if (!sameDigest(actual, expected))
    return Error("SHA-256 mismatch (got " + actual + ", expected " + expected + ")");
  return {};
}

} // namespace brenvolt
