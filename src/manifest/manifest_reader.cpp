#include "manifest/manifest_reader.h"

#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "manifest/json_events.h"
#include "manifest/manifest_keys.h"
#include "manifest/manifest_syntax.h"

namespace brenvolt {

namespace {

/// The text field a key fills; null for the numbers, the rollout and the
/// stamp.
std::string Manifest::*textField(ManifestKey key) {
  switch (key) {
  case ManifestKey::Name:
    return &Manifest::Name;
  case ManifestKey::Version:
    return &Manifest::Version;
  case ManifestKey::SHA256:
    return &Manifest::SHA256;
  case ManifestKey::JarURL:
    return &Manifest::JarURL;
  case ManifestKey::CacheURL:
    return &Manifest::CacheURL;
  case ManifestKey::CacheSHA256:
    return &Manifest::CacheSHA256;
  case ManifestKey::LauncherVersion:
    return &Manifest::LauncherVersion;
  case ManifestKey::LauncherURL:
    return &Manifest::LauncherURL;
  case ManifestKey::LauncherSHA256:
    return &Manifest::LauncherSHA256;
  case ManifestKey::Size:
  case ManifestKey::LauncherSize:
  case ManifestKey::RolloutStart:
  case ManifestKey::RolloutDays:
  case ManifestKey::Expires:
  case ManifestKey::Serial:
    return nullptr;
  }
  return nullptr;
}

/// The number field a key fills: "size" or "launcherSize".
int64_t Manifest::*numberField(ManifestKey key) {
  return key == ManifestKey::LauncherSize ? &Manifest::LauncherSize : &Manifest::Size;
}

bool isNumberKey(ManifestKey key) {
  return key == ManifestKey::Size || key == ManifestKey::LauncherSize || key == ManifestKey::RolloutDays;
}

bool isRolloutKey(ManifestKey key) {
  return key == ManifestKey::RolloutStart || key == ManifestKey::RolloutDays;
}

bool isStampKey(ManifestKey key) { return key == ManifestKey::Expires || key == ManifestKey::Serial; }

/// The text of a type fault: a value shown as `shown` for `key`, or for the
/// whole manifest when there is no key.
std::string faultText(const std::string& shown, std::optional<ManifestKey> key) {
  if (!key) return "json: cannot decode " + shown + " into manifest of type object";
  return "json: cannot decode " + shown + " into field \"" + std::string(manifestKeyName(*key)) +
         "\" of type " + (isNumberKey(*key) ? "int64" : "string");
}

/// Fills a reading from the events of the document's first value.
class ManifestReader : public JsonHandler {
public:
  explicit ManifestReader(ManifestReading& reading) : reading_(reading) {}

  /// The first type fault, or no error.
  const Error& typeFault() const { return typeFault_; }

  /// The rollout's two keys as the document gives them, checked together
  /// once it is read.
  const std::optional<std::string>& rolloutStart() const { return rolloutStart_; }
  std::optional<int64_t> rolloutDays() const { return rolloutDays_; }

  void scalar(JsonScalar& value) override {
    if (skipDepth_ > 0) return;
    if (!inObject_) {
      // The top-level value: null is an empty manifest.
      if (value.Kind != JsonKind::Null) noteFault(faultText(value.Shown, std::nullopt));
      return;
    }
    if (!pending_ || value.Kind == JsonKind::Null) return;
    if (isStampKey(*pending_)) return stamp(value);
    if (isRolloutKey(*pending_)) return rollout(value);
    std::string Manifest::*text = textField(*pending_);
    if (text == nullptr && value.Signed) {
      reading_.Record.*numberField(*pending_) = *value.Signed;
    } else if (text != nullptr && value.Text != nullptr) {
      reading_.Record.*text = std::move(*value.Text);
    } else {
      noteFault(faultText(value.Shown, pending_));
    }
  }

  void open(JsonKind container) override {
    if (skipDepth_ > 0) {
      ++skipDepth_;
    } else if (!inObject_ && container == JsonKind::Object) {
      inObject_ = true;
    } else {
      // The wrong kind at the top, a container for a known key, or the value
      // of an unknown key: read through it without looking.
      if (!inObject_) {
        noteFault(faultText(jsonKindName(container), std::nullopt));
      } else if (pending_ && isStampKey(*pending_)) {
        JsonScalar wrongKind{container, jsonKindName(container)};
        stamp(wrongKind);
      } else if (pending_) {
        noteFault(faultText(jsonKindName(container), pending_));
      }
      skipDepth_ = 1;
    }
  }

  void close() override {
    if (skipDepth_ > 0) {
      --skipDepth_;
    } else {
      inObject_ = false;
    }
  }

  void key(std::string& key) override {
    if (skipDepth_ == 0) pending_ = findManifestKey(key);
  }

private:
  /// A value other than null for "expires" or "serial": it fills the field,
  /// or empties it when it is not of the field's kind.
  void stamp(const JsonScalar& value) {
    ManifestStamp& stamp = reading_.Stamp;
    if (*pending_ == ManifestKey::Expires) {
      stamp.Expires.reset();
      if (value.Text != nullptr) stamp.Expires = *value.Text;
    } else {
      stamp.Serial.reset();
      if (value.Unsigned && *value.Unsigned >= 1 && *value.Unsigned <= kMostSerial)
        stamp.Serial = value.Unsigned;
    }
  }

  /// A value other than null for "rolloutStart" (a text) or "rolloutDays"
  /// (a whole number); one of another kind is a type fault.
  void rollout(JsonScalar& value) {
    if (*pending_ == ManifestKey::RolloutStart && value.Text != nullptr) {
      rolloutStart_ = std::move(*value.Text);
    } else if (*pending_ == ManifestKey::RolloutDays && value.Signed) {
      rolloutDays_ = value.Signed;
    } else {
      noteFault(faultText(value.Shown, pending_));
    }
  }

  void noteFault(std::string text) {
    if (!typeFault_) typeFault_ = Error(std::move(text));
  }

  ManifestReading& reading_;
  Error typeFault_;
  bool inObject_ = false;              ///< directly inside the manifest object
  int skipDepth_ = 0;                  ///< depth inside a value being skipped
  std::optional<ManifestKey> pending_; ///< the key whose value comes next
  std::optional<std::string> rolloutStart_;
  std::optional<int64_t> rolloutDays_;
};

bool onlyWhiteSpace(const std::string& text) {
  return text.find_first_not_of(" \t\n\r") == std::string::npos;
}

/// The error of a document that is not well formed.
Error grammarError(ManifestSource& source, const SyntaxFault& fault) {
  // Everything has been fetched when the fault is the end of input.
  if (fault.Position > source.bytes().size() && onlyWhiteSpace(source.bytes()))
    return Error("EOF", Error::Kind::EndOfInput);
  return syntaxError(source.bytes(), fault);
}

} // namespace

ManifestReading readManifest(ManifestSource& source) {
  ManifestReading reading;
  // The library skips a byte-order mark silently; the manifest may not have one.
  while (source.bytes().size() < 3 && source.fetchMore()) {
  }
  if (source.bytes().starts_with("\xEF\xBB\xBF")) {
    reading.Fault = Error("json: parse error at line 1, column 1: byte-order mark before the value");
    return reading;
  }
  ManifestReader reader(reading);
  JsonEnd end = feedJsonEvents(source, reader);
  if (end.GrammarFault) {
    reading.Stamp = {};
    reading.Fault = grammarError(source, *end.GrammarFault);
  } else if (end.Failure) {
    reading.Stamp = {};
    reading.Fault = end.Failure;
  } else if (reader.typeFault()) {
    reading.Fault = reader.typeFault();
  } else {
    Result<std::optional<ReleaseRollout>> rollout = readRollout(reader.rolloutStart(), reader.rolloutDays());
    if (rollout) {
      reading.Record.Rollout = rollout.value();
    } else {
      reading.Fault = rollout.error();
    }
  }
  return reading;
}

Result<Manifest> decodeManifestFrom(ManifestSource& source) {
  ManifestReading reading = readManifest(source);
  if (reading.Fault) return reading.Fault;
  return std::move(reading.Record);
}

Result<Manifest> decodeManifest(std::string_view body) {
  TextSource source(body);
  return decodeManifestFrom(source);
}

ManifestStamp decodeManifestStamp(std::string_view body) {
  TextSource source(body);
  return readManifest(source).Stamp;
}

} // namespace brenvolt
