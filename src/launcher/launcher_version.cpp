#include "launcher/launcher_version.h"

#include <algorithm>
#include <optional>
#include <vector>

#include "system/text.h"

namespace brenvolt {

namespace {

/// The version's numbers as digit texts without leading zeros ("" for 0),
/// or nothing when it isn't one or more numbers joined by dots.
std::optional<std::vector<std::string>> versionNumbers(const std::string& version) {
  std::vector<std::string> numbers(1);
  for (char c : version) {
    if (c == '.') {
      numbers.emplace_back();
    } else if (c >= '0' && c <= '9') {
      numbers.back() += c;
    } else {
      return std::nullopt;
    }
  }
  for (std::string& number : numbers) {
    if (number.empty()) return std::nullopt;
    number.erase(0, std::min(number.find_first_not_of('0'), number.size()));
  }
  return numbers;
}

/// Below zero, zero or above zero as `a` is smaller than, equal to or
/// larger than `b`, both digit texts without leading zeros.
int compareNumbers(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return a.size() < b.size() ? -1 : 1;
  return a.compare(b);
}

} // namespace

Result<bool> isLaterVersion(const std::string& candidate, const std::string& own) {
  const std::optional<std::vector<std::string>> later = versionNumbers(candidate);
  if (!later) return Error("version \"" + escapeControls(candidate) + "\" is not dotted numbers");
  const std::optional<std::vector<std::string>> earlier = versionNumbers(own);
  if (!earlier) return Error("version \"" + escapeControls(own) + "\" is not dotted numbers");
  const size_t count = std::max(later->size(), earlier->size());
  for (size_t i = 0; i < count; ++i) {
    const std::string a = i < later->size() ? (*later)[i] : std::string();
    const std::string b = i < earlier->size() ? (*earlier)[i] : std::string();
    if (const int order = compareNumbers(a, b); order != 0) return order > 0;
  }
  return false;
}

} // namespace brenvolt
