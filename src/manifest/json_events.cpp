/*
 * Runs the JSON library's event parser over the rewritten manifest input and passes each event
 * straight to the caller's handler, so no document tree is built here. The adapter also holds the
 * input, to recover the written form of an overflowed number. Events reach the handler before the
 * value is known to be whole, so what it gathered counts only when the returned JsonEnd is empty.
 */
#include "manifest/json_events.h"

#include <exception>
#include <limits>
#include <nlohmann/json.hpp>

#include "manifest/manifest_input.h"

namespace brenvolt {

namespace {

using Json = nlohmann::json;

/// The number as written, shortened for a message.
std::string numberText(std::string text) {
  // A number of 40 characters shows its first 32 and three dots.
  constexpr size_t kLongest = 32;
  if (text.size() > kLongest) text = text.substr(0, kLongest) + "...";
  return text;
}

/// Turns the library's events into ours. Every handler returns true to
/// keep reading, so that a grammar fault later in the value still shows.
class EventAdapter {
public:
  EventAdapter(JsonHandler& handler, const ManifestInput& input) : handler_(handler), input_(input) {}

  const std::optional<SyntaxFault>& grammarFault() const { return grammarFault_; }

  bool null() { return scalar({JsonKind::Null, "null"}); }
  bool boolean(bool value) { return scalar({JsonKind::Bool, value ? "bool true" : "bool false"}); }
  // The parser sends whole numbers with a minus sign here, so Unsigned stays unset: -5 gives
  // Signed alone.
  bool number_integer(Json::number_integer_t value) {
    JsonScalar number{JsonKind::Number, "number " + std::to_string(value)};
    number.Signed = value;
    return scalar(std::move(number));
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    JsonScalar number{JsonKind::Number, "number " + numberText(std::to_string(value))};
    number.Unsigned = value;
    // 9223372036854775807 fills both fields, 9223372036854775808 only Unsigned.
    if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
      number.Signed = static_cast<int64_t>(value);
    return scalar(std::move(number));
  }
  // Neither whole-number field is set, so 1.0 reaches the handler without an integer value, as
  // does a whole number too large for 64 bits.
  bool number_float(Json::number_float_t, const std::string& written) {
    // A number beyond a double reaches us as a zero written as long.
    const std::string& overflowed = input_.overflowedNumber();
    return scalar({JsonKind::Number, "number " + numberText(overflowed.empty() ? written : overflowed)});
  }
  bool string(std::string& value) {
    JsonScalar text{JsonKind::String, "string"};
    // Points at the parser's own string, so the handler must take the content before it returns.
    text.Text = &value;
    return scalar(std::move(text));
  }
  bool binary(Json::binary_t&) { return scalar({JsonKind::Binary, "binary"}); }

  bool start_object(size_t) { return open(JsonKind::Object); }
  bool start_array(size_t) { return open(JsonKind::Array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }
  bool key(std::string& key) {
    handler_.key(key);
    return true;
  }

  // The one handler that returns false: it ends the parse and keeps the fault for feedJsonEvents.
  bool parse_error(size_t position, const std::string& lastToken, const nlohmann::detail::exception& ex) {
    grammarFault_ = SyntaxFault{position, lastToken, ex.what()};
    return false;
  }

private:
  bool scalar(JsonScalar value) {
    handler_.scalar(value);
    return true;
  }
  bool open(JsonKind container) {
    handler_.open(container);
    return true;
  }
  bool close() {
    handler_.close();
    return true;
  }

  JsonHandler& handler_;
  const ManifestInput& input_;
  std::optional<SyntaxFault> grammarFault_;
};

} // namespace

JsonEnd feedJsonEvents(ManifestSource& source, JsonHandler& handler) {
  ManifestInput input(source);
  EventAdapter adapter(handler, input);
  try {
    // Not strict: reading stops at the end of the first value.
    if (!Json::sax_parse(ManifestInputIterator(input), ManifestInputIterator(), &adapter,
                         Json::input_format_t::json, /*strict=*/false, /*ignore_comments=*/false)) {
      // A false result comes only through parse_error, so the fault is set here.
      return {adapter.grammarFault(), {}};
    }
  } catch (const std::exception& ex) {
    // Exceptions thrown by the handler or the input while parsing end up here too.
    return {std::nullopt, Error(std::string("json: ") + ex.what())};
  }
  return {};
}

const char* jsonKindName(JsonKind kind) {
  switch (kind) {
  case JsonKind::Null:
    return "null";
  case JsonKind::Bool:
    return "bool";
  case JsonKind::Number:
    return "number";
  case JsonKind::String:
    return "string";
  case JsonKind::Binary:
    return "binary";
  case JsonKind::Object:
    return "object";
  case JsonKind::Array:
    return "array";
  }
  return "value";
}

} // namespace brenvolt
