#pragma once
// The first JSON value of a manifest document as a stream of events, read
// by the JSON library from the rewritten input (manifest_input.h), so every
// reader of a manifest sees the same document the same way.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "manifest/manifest_source.h"
#include "system/error.h"

namespace brenvolt {

enum class JsonKind { Null, Bool, Number, String, Binary, Object, Array };

/// A value that holds no other: a literal, a number, a string.
struct JsonScalar {
  JsonScalar(JsonKind kind, std::string shown) : Kind(kind), Shown(std::move(shown)) {}

  JsonKind Kind;
  std::string Shown;                ///< as a message names it: "string", "bool true", "number 12"
  std::string* Text = nullptr;      ///< a string's content, for the handler to take
  std::optional<int64_t> Signed;    ///< a whole number that fits a signed 64-bit integer
  std::optional<uint64_t> Unsigned; ///< a whole number from 0 that fits 64 bits
};

/// Receives the events of one value, in document order.
class JsonHandler {
public:
  virtual ~JsonHandler() = default;
  virtual void scalar(JsonScalar& value) = 0;
  /// An object or an array begins.
  virtual void open(JsonKind container) = 0;
  virtual void close() = 0;
  /// An object's key; its value's events follow.
  virtual void key(std::string& key) = 0;
};

/// What the JSON parser reported for a grammar fault.
struct SyntaxFault {
  size_t Position = 0;   ///< characters read, the end of input counting as one
  std::string LastToken; ///< the parser's text of what it read last
  std::string Message;   ///< the parser's full message
};

/// How reading the value ended: both empty when it was read whole.
struct JsonEnd {
  std::optional<SyntaxFault> GrammarFault;
  Error Failure; ///< the library failed in some other way
};

/// Feeds `handler` the events of the first value of `source`, fetching only
/// as much of it as that takes; what follows the value is never read.
/// Comments are grammar faults.
JsonEnd feedJsonEvents(ManifestSource& source, JsonHandler& handler);

/// The name of a kind in messages ("object", "null").
const char* jsonKindName(JsonKind kind);

} // namespace brenvolt
