#pragma once
// Asking for the rest of a body that broke off: the request for the bytes
// from an offset on, and the check that an answer carries exactly those
// bytes (in the words of remote_file.h).

#include <cstdint>
#include <string>
#include <vector>

#include "download/remote_file.h"
#include "http/http_client.h"

namespace brenvolt {

/// The request headers that ask for the bytes of `body` from `offset` on,
/// or for the whole new body if it changed.
std::vector<std::string> restHeaders(const WholeBody& body, int64_t offset);

/// Whether `answer` is a 206 carrying exactly the bytes of `body` from
/// `offset` to its end: the Content-Range says so with the same total, the
/// length agrees, and a validator it repeats is the same.
bool carriesRest(const HttpResponse& answer, const WholeBody& body, int64_t offset);

} // namespace brenvolt
