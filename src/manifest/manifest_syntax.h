#pragma once
// Error texts for grammar faults in a manifest document.

#include <string_view>

#include "manifest/json_events.h"
#include "system/error.h"

namespace brenvolt {

/// The error for a grammar fault in `body`: "unexpected EOF" when the body is
/// the valid beginning of a value that was cut short, otherwise the parser's
/// message on one short line of printable ASCII.
Error syntaxError(std::string_view body, const SyntaxFault& fault);

} // namespace brenvolt
