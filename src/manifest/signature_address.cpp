#include "manifest/signature_address.h"

#include <algorithm>

namespace brenvolt {

std::string signatureAddress(std::string_view manifestURL) {
  // The path starts after "scheme://host" and ends at the query or the fragment.
  const size_t scheme = manifestURL.find("://");
  const size_t host = scheme == std::string_view::npos ? 0 : scheme + 3;
  const size_t hostEnd = std::min(manifestURL.find_first_of("/?#", host), manifestURL.size());
  const size_t pathEnd = std::min(manifestURL.find_first_of("?#", hostEnd), manifestURL.size());
  const std::string_view suffix = pathEnd == hostEnd ? "/.sig" : ".sig";
  return std::string(manifestURL.substr(0, pathEnd)) + std::string(suffix) +
         std::string(manifestURL.substr(pathEnd));
}

} // namespace brenvolt
