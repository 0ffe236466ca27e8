#include "manifest/signature_address.h"

#include "http/address_suffix.h"

namespace brenvolt {

// Only the suffix is chosen here; addressWithSuffix finds its place.
std::string signatureAddress(std::string_view manifestURL) { return addressWithSuffix(manifestURL, ".sig"); }

} // namespace brenvolt
