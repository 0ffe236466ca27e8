#include "http/address_suffix.h"

#include <algorithm>

namespace brenvolt {

std::string addressWithSuffix(std::string_view url, std::string_view suffix) {
  // The path starts after "scheme://host" and ends at the query or the fragment.
  const size_t scheme = url.find("://");
  const size_t host = scheme == std::string_view::npos ? 0 : scheme + 3;
  const size_t hostEnd = std::min(url.find_first_of("/?#", host), url.size());
  const size_t pathEnd = std::min(url.find_first_of("?#", hostEnd), url.size());
  const std::string_view slash = pathEnd == hostEnd ? "/" : "";
  return std::string(url.substr(0, pathEnd)) + std::string(slash) + std::string(suffix) +
         std::string(url.substr(pathEnd));
}

} // namespace brenvolt
