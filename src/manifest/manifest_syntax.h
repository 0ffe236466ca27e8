#pragma once
// Error texts for grammar faults in a manifest document.

#include <cstddef>
#include <string>
#include <string_view>

#include "system/error.h"

namespace brenvolt {

/// What the JSON parser reported for a grammar fault.
struct SyntaxFault {
  size_t Position = 0;   ///< characters read, the end of input counting as one
  std::string LastToken; ///< the parser's text of what it read last
  std::string Message;   ///< the parser's full message
};

/// The error for a grammar fault in `body`: "unexpected EOF" when the body is
/// the valid beginning of a value that was cut short, otherwise the parser's
/// message on one short line of printable ASCII.
Error syntaxError(std::string_view body, const SyntaxFault& fault);

} // namespace brenvolt
