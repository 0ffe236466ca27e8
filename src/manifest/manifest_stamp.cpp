// Reading "expires" and "serial" with the JSON library's event interface:
// only the keys of the top-level object count, values of other keys are
// passed over whatever they hold.

#include "manifest/manifest_stamp.h"

#include <exception>
#include <nlohmann/json.hpp>

#include "manifest/manifest_case_fold.h"
#include "manifest/manifest_input.h"
#include "manifest/manifest_source.h"

namespace brenvolt {

namespace {

using Json = nlohmann::json;

enum class StampKey { None, Expires, Serial };

/// The key of the stamp a document key stands for: exact, then case-folded.
StampKey stampKeyFor(std::string_view key) {
  if (key == "expires") return StampKey::Expires;
  if (key == "serial") return StampKey::Serial;
  if (equalFold("expires", key)) return StampKey::Expires;
  if (equalFold("serial", key)) return StampKey::Serial;
  return StampKey::None;
}

class StampReader : public nlohmann::json_sax<Json> {
public:
  explicit StampReader(ManifestStamp& stamp) : stamp_(stamp) {}

  bool null() override { return true; }
  bool boolean(bool) override { return value({}, {}); }
  bool number_integer(number_integer_t) override { return value({}, {}); }
  bool number_unsigned(number_unsigned_t number) override {
    if (number >= 1 && number <= kMostSerial) return value({}, number);
    return value({}, {});
  }
  bool number_float(number_float_t, const string_t&) override { return value({}, {}); }
  bool string(string_t& text) override { return value(text, {}); }
  bool binary(binary_t&) override { return value({}, {}); }

  bool start_object(std::size_t) override { return open(); }
  bool start_array(std::size_t) override { return open(); }
  bool end_object() override { return close(); }
  bool end_array() override { return close(); }
  bool key(string_t& key) override {
    if (depth_ == 1) pending_ = stampKeyFor(key);
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    failed_ = true;
    return false;
  }

  bool failed() const { return failed_; }

private:
  /// A value other than null: it fills the pending field, or empties it
  /// when it is not of the field's kind.
  bool value(std::optional<std::string> text, std::optional<uint64_t> serial) {
    if (depth_ != 1) return true;
    if (pending_ == StampKey::Expires) stamp_.Expires = std::move(text);
    if (pending_ == StampKey::Serial) stamp_.Serial = serial;
    return true;
  }
  bool open() {
    // A container as the value of a stamp key is of the wrong kind.
    if (!value({}, {})) return false;
    ++depth_;
    pending_ = StampKey::None;
    return true;
  }
  bool close() {
    --depth_;
    return true;
  }

  ManifestStamp& stamp_;
  int depth_ = 0;
  StampKey pending_ = StampKey::None;
  bool failed_ = false;
};

} // namespace

ManifestStamp decodeManifestStamp(std::string_view body) {
  ManifestStamp stamp;
  StampReader reader(stamp);
  // As the manifest decoder reads: the same rewriting of what the library
  // refuses, the first value only, no comments.
  TextSource source(body);
  ManifestInput input(source);
  try {
    Json::sax_parse(ManifestInputIterator(input), ManifestInputIterator(), &reader,
                    Json::input_format_t::json,
                    /*strict=*/false, /*ignore_comments=*/false);
  } catch (const std::exception&) {
    return {};
  }
  if (reader.failed()) return {};
  return stamp;
}

} // namespace brenvolt
