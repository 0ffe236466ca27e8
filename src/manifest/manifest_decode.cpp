// Decoding the update manifest with the JSON library's event interface, so
// the manifest's own rules apply exactly: keys matched exactly and then by
// case folding, unknown keys skipped, null never changing a field, type
// faults noted without stopping, and only the first value read.

#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <nlohmann/json.hpp>
#include <string>

#include "manifest/manifest.h"
#include "manifest/manifest_case_fold.h"
#include "manifest/manifest_input.h"
#include "manifest/manifest_source.h"
#include "manifest/manifest_syntax.h"

namespace brenvolt {

namespace {

using Json = nlohmann::json;

/// A key of the manifest and the field it fills; "size" is the one number.
struct KeyField {
  std::string_view Key;
  std::string Manifest::*Text; ///< null for "size"
};

constexpr KeyField kKeys[] = {
    {"name", &Manifest::Name},
    {"version", &Manifest::Version},
    {"sha256", &Manifest::SHA256},
    {"size", nullptr},
    {"jarUrl", &Manifest::JarURL},
    {"cacheUrl", &Manifest::CacheURL},
    {"cacheSha256", &Manifest::CacheSHA256},
};

/// The field a document key fills: an exact match first, then one without
/// regard to letter case.
const KeyField* fieldForKey(std::string_view key) {
  for (const KeyField& entry : kKeys) {
    if (entry.Key == key) return &entry;
  }
  for (const KeyField& entry : kKeys) {
    if (equalFold(entry.Key, key)) return &entry;
  }
  return nullptr;
}

/// The number as written, shortened for a message.
std::string numberText(std::string text) {
  constexpr size_t kLongest = 32;
  if (text.size() > kLongest) text = text.substr(0, kLongest) + "...";
  return text;
}

/// The text of a type fault: a value of the `kind` given for `field`, or for
/// the whole manifest when `field` is null.
std::string faultText(const std::string& kind, const KeyField* field) {
  if (field == nullptr) return "json: cannot decode " + kind + " into manifest of type object";
  return "json: cannot decode " + kind + " into field \"" + std::string(field->Key) + "\" of type " +
         (field->Text == nullptr ? "int64" : "string");
}

/// Receives the parser's events for the first value of a document and fills
/// a Manifest. Event handlers return true to keep reading, even after a type
/// fault, so that a later grammar fault still wins.
class ManifestReader {
public:
  ManifestReader(Manifest& manifest, const ManifestInput& input) : manifest_(manifest), input_(input) {}

  /// The first type fault, or no error.
  const Error& typeFault() const { return typeFault_; }
  const SyntaxFault& syntaxFault() const { return syntaxFault_; }

  bool null() { return scalar("null", nullptr, nullptr); }
  bool boolean(bool value) { return scalar(value ? "bool true" : "bool false", nullptr, nullptr); }
  bool number_integer(Json::number_integer_t value) {
    int64_t size = value;
    return scalar("number " + std::to_string(value), nullptr, &size);
  }
  bool number_unsigned(Json::number_unsigned_t value) {
    if (value <= static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
      int64_t size = static_cast<int64_t>(value);
      return scalar("number " + std::to_string(value), nullptr, &size);
    }
    return scalar("number " + numberText(std::to_string(value)), nullptr, nullptr);
  }
  bool number_float(Json::number_float_t, const std::string& written) {
    // A number beyond a double reaches us as a zero written as long.
    const std::string& overflowed = input_.overflowedNumber();
    return scalar("number " + numberText(overflowed.empty() ? written : overflowed), nullptr, nullptr);
  }
  bool string(std::string& value) { return scalar("string", &value, nullptr); }
  bool binary(Json::binary_t&) { return scalar("binary", nullptr, nullptr); }

  bool start_object(size_t) { return open("object"); }
  bool start_array(size_t) { return open("array"); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& key) {
    if (skipDepth_ == 0) pending_ = fieldForKey(key);
    return true;
  }

  bool parse_error(size_t position, const std::string& lastToken, const nlohmann::detail::exception& ex) {
    syntaxFault_ = SyntaxFault{position, lastToken, ex.what()};
    return false;
  }

private:
  /// A string, number, literal or binary value. `text` points at a string's
  /// content, `integer` at a number that fits a signed 64-bit integer.
  bool scalar(const std::string& kind, std::string* text, const int64_t* integer) {
    if (skipDepth_ > 0) return true;
    if (!inObject_) {
      // The top-level value: null is an empty manifest.
      if (kind != "null") noteFault(faultText(kind, nullptr));
      return true;
    }
    if (pending_ == nullptr || kind == "null") return true;
    if (pending_->Text == nullptr && integer != nullptr) {
      manifest_.Size = *integer;
    } else if (pending_->Text != nullptr && text != nullptr) {
      manifest_.*(pending_->Text) = std::move(*text);
    } else {
      noteFault(faultText(kind, pending_));
    }
    return true;
  }

  bool open(const char* kind) {
    if (skipDepth_ > 0) {
      ++skipDepth_;
    } else if (!inObject_ && std::string_view(kind) == "object") {
      inObject_ = true;
    } else {
      // The wrong kind at the top, a container for a known field, or the value
      // of an unknown key: read through it without looking.
      if (!inObject_) {
        noteFault(faultText(kind, nullptr));
      } else if (pending_ != nullptr) {
        noteFault(faultText(kind, pending_));
      }
      skipDepth_ = 1;
    }
    return true;
  }

  bool close() {
    if (skipDepth_ > 0) {
      --skipDepth_;
    } else {
      inObject_ = false;
    }
    return true;
  }

  void noteFault(std::string text) {
    if (!typeFault_) typeFault_ = Error(std::move(text));
  }

  Manifest& manifest_;
  const ManifestInput& input_;
  bool inObject_ = false;             ///< directly inside the manifest object
  int skipDepth_ = 0;                 ///< depth inside a value being skipped
  const KeyField* pending_ = nullptr; ///< the field the next value fills
  Error typeFault_;
  SyntaxFault syntaxFault_;
};

bool onlyWhiteSpace(const std::string& text) {
  return text.find_first_not_of(" \t\n\r") == std::string::npos;
}

} // namespace

Result<Manifest> decodeManifestFrom(ManifestSource& source) {
  // The library skips a byte-order mark silently; the manifest may not have one.
  while (source.bytes().size() < 3 && source.fetchMore()) {
  }
  if (source.bytes().starts_with("\xEF\xBB\xBF")) {
    return Error("json: parse error at line 1, column 1: byte-order mark before the value");
  }

  Manifest manifest;
  ManifestInput input(source);
  ManifestReader reader(manifest, input);
  try {
    // Not strict: reading stops at the end of the first value, and what
    // follows is never looked at. Comments are grammar faults.
    bool parsed = Json::sax_parse(ManifestInputIterator(input), ManifestInputIterator(), &reader,
                                  Json::input_format_t::json,
                                  /*strict=*/false, /*ignore_comments=*/false);
    if (!parsed) {
      const SyntaxFault& fault = reader.syntaxFault();
      // Everything has been fetched when the fault is the end of input.
      if (fault.Position > source.bytes().size() && onlyWhiteSpace(source.bytes()))
        return Error("EOF", Error::Kind::EndOfInput);
      return syntaxError(source.bytes(), fault);
    }
  } catch (const std::exception& ex) {
    return Error(std::string("json: ") + ex.what());
  }
  if (reader.typeFault()) return reader.typeFault();
  return manifest;
}

Result<Manifest> decodeManifest(std::string_view body) {
  TextSource source(body);
  return decodeManifestFrom(source);
}

} // namespace brenvolt
