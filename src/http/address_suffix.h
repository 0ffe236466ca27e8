#pragma once
// The address of a file published beside another: the same address with a
// suffix added to its path.

#include <string>
#include <string_view>

namespace brenvolt {

/// `url` with `suffix` at the end of its path, before any query or fragment,
/// so that "https://h/client.jar?v=2" with ".sig" gives
/// "https://h/client.jar.sig?v=2". An address without a path names "/",
/// whose neighbour is "/" + suffix.
std::string addressWithSuffix(std::string_view url, std::string_view suffix);

} // namespace brenvolt
