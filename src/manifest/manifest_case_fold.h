#pragma once
// Unicode simple case folding, for matching manifest keys without regard to
// letter case.

#include <string_view>

namespace brenvolt {

/// The simple case folding of one code point; the code point itself when it
/// has none.
char32_t simpleCaseFold(char32_t codePoint);

/// True when two UTF-8 texts are equal once every code point is folded. Bytes
/// that are not valid UTF-8 compare only with the same bytes.
bool equalFold(std::string_view a, std::string_view b);

} // namespace brenvolt
