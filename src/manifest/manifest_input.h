#pragma once
// A manifest document as the JSON library reads it. The library refuses two
// kinds of valid JSON that the manifest skips or keeps, so they are
// rewritten on the way in, each with a text of the same length so that every
// position in a message stays true:
// - a number beyond the range of a double ("1e400", or 400 digits) becomes a
//   zero written as long ("0e000"), and its text is kept for messages;
// - an unpaired surrogate escape ("\ud800") becomes "\ufffd", the
//   replacement character.

#include <cstddef>
#include <iterator>
#include <string>

#include "manifest/manifest_source.h"

namespace brenvolt {

/// The bytes of a source, rewritten as they are asked for, in order.
class ManifestInput {
public:
  explicit ManifestInput(ManifestSource& source) : source_(source) {}

  /// True when the document has a byte at `at`; fetches more when needed.
  bool has(size_t at);
  /// The byte at `at` as the library reads it; has(at) must be true.
  char at(size_t at);
  /// The number as written when the number read last was out of the range
  /// of a double and rewritten; empty otherwise.
  const std::string& overflowedNumber() const { return overflowedNumber_; }

private:
  /// Rewrites the next piece of the source: one byte, an escape, or a
  /// whole number.
  void readPiece();
  void readEscape(size_t at);
  void readNumber(size_t at);
  /// The length of the JSON number at `at`, as long as the grammar allows
  /// (the library reads it the same way), or 0 when none starts there.
  size_t numberLength(size_t at);
  /// The UTF-16 unit of a "\uXXXX" escape at `at`, or -1 when there is none.
  long escapedUnit(size_t at);

  ManifestSource& source_;
  std::string read_; ///< the bytes rewritten so far
  bool inString_ = false;
  std::string overflowedNumber_;
};

/// An input iterator over a ManifestInput for the JSON library; the default
/// one is the end.
class ManifestInputIterator {
public:
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = char;

  ManifestInputIterator() = default;
  explicit ManifestInputIterator(ManifestInput& input) : input_(&input) {}

  char operator*() const { return input_->at(at_); }
  ManifestInputIterator& operator++() {
    ++at_;
    return *this;
  }
  ManifestInputIterator operator++(int) {
    ManifestInputIterator before = *this;
    ++at_;
    return before;
  }
  bool operator==(const ManifestInputIterator& other) const { return atEnd() == other.atEnd(); }

private:
  bool atEnd() const { return input_ == nullptr || !input_->has(at_); }

  ManifestInput* input_ = nullptr;
  size_t at_ = 0;
};

} // namespace brenvolt
