#pragma once
// Where a manifest's signature is published: beside the manifest, its
// path with ".sig" added.

#include <string>
#include <string_view>

namespace brenvolt {

/// The signature's address for the manifest at `manifestURL`: ".sig" goes at
/// the end of the path, before any query or fragment, so that
/// "https://h/version.json?channel=stable" gives
/// "https://h/version.json.sig?channel=stable". An address without a path
/// names "/", whose signature is "/.sig".
std::string signatureAddress(std::string_view manifestURL);

} // namespace brenvolt
