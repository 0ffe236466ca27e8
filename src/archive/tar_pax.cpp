#include "archive/tar_pax.h"

#include <algorithm>
#include <iterator>

#include "system/text.h"

namespace brenvolt {
namespace {

bool setName(std::optional<std::string>& name, std::string_view value) {
  // A name can't hold a NUL: the file system would see only its start.
  if (value.find('\0') != std::string_view::npos) return false;
  if (value.empty()) {
    name.reset();
  } else {
    name = std::string(value);
  }
  return true;
}

bool setNumber(std::optional<int64_t>& number, std::string_view value) {
  if (value.empty()) {
    number.reset();
    return true;
  }
  number = parseDecimal(value);
  return number.has_value();
}

bool setSparseMap(PaxAttributes& attributes, std::string_view value) {
  attributes.Sparse = parseSparseMapText(value);
  return attributes.Sparse.has_value();
}

/// The 0.0 form: each offset record opens a chunk that the next length
/// record closes.
bool addSparseOffset(PaxAttributes& attributes, std::string_view value) {
  std::optional<int64_t> offset = parseDecimal(value);
  if (!offset || attributes.SparseOffset) return false;
  attributes.SparseOffset = offset;
  return true;
}

bool addSparseLength(PaxAttributes& attributes, std::string_view value) {
  std::optional<int64_t> length = parseDecimal(value);
  if (!length || !attributes.SparseOffset) return false;
  if (!attributes.Sparse) attributes.Sparse.emplace();
  if (attributes.Sparse->size() == kMaxSparseChunks) return false;
  attributes.Sparse->push_back({*attributes.SparseOffset, *length});
  attributes.SparseOffset.reset();
  return true;
}

/// A decimal number: int64_t takes 19 digits; leading zeros may come too.
constexpr size_t kMaxNumberSize = 32;

bool onlyNuls(std::string_view data) {
  return std::all_of(data.begin(), data.end(), [](char byte) { return byte == '\0'; });
}

Error notValid() { return Error("pax record not valid"); }

} // namespace

/// A record the reader uses: its key, the most bytes its value may hold,
/// and how it changes the attributes (false when the value isn't valid).
/// Times, owners, character sets and the rest are not used.
struct PaxKey {
  std::string_view Key;
  size_t Bound;
  bool (*Apply)(PaxAttributes&, std::string_view);
};

namespace {

constexpr PaxKey kUsedKeys[] = {
    {"path", kMaxTarNameSize, [](PaxAttributes& a, std::string_view v) { return setName(a.Path, v); }},
    {"linkpath", kMaxTarNameSize,
     [](PaxAttributes& a, std::string_view v) { return setName(a.LinkPath, v); }},
    {"size", kMaxNumberSize, [](PaxAttributes& a, std::string_view v) { return setNumber(a.Size, v); }},
    {"GNU.sparse.name", kMaxTarNameSize,
     [](PaxAttributes& a, std::string_view v) { return setName(a.SparseName, v); }},
    {"GNU.sparse.realsize", kMaxNumberSize,
     [](PaxAttributes& a, std::string_view v) { return setNumber(a.SparseRealSize, v); }},
    {"GNU.sparse.size", kMaxNumberSize,
     [](PaxAttributes& a, std::string_view v) { return setNumber(a.SparseRealSize, v); }},
    {"GNU.sparse.major", kMaxNumberSize,
     [](PaxAttributes& a, std::string_view v) { return setNumber(a.SparseMajor, v); }},
    {"GNU.sparse.minor", kMaxNumberSize,
     [](PaxAttributes& a, std::string_view v) { return setNumber(a.SparseMinor, v); }},
    {"GNU.sparse.map", kMaxTarNameSize, setSparseMap},
    {"GNU.sparse.offset", kMaxNumberSize, addSparseOffset},
    {"GNU.sparse.numbytes", kMaxNumberSize, addSparseLength},
};

/// Keys longer than this are none of the used ones.
constexpr size_t kLongestUsedKey =
    std::max_element(std::begin(kUsedKeys), std::end(kUsedKeys), [](const PaxKey& a, const PaxKey& b) {
      return a.Key.size() < b.Key.size();
    })->Key.size();

const PaxKey* findUsedKey(std::string_view key) {
  for (const PaxKey& used : kUsedKeys) {
    if (used.Key == key) return &used;
  }
  return nullptr;
}

} // namespace

Error PaxRecords::feed(std::string_view bytes) {
  while (!bytes.empty()) {
    switch (phase_) {
    case Phase::Start:
      // Some writers fill the data up with NULs after the last record.
      phase_ = bytes.front() == '\0' ? Phase::Filling : Phase::Length;
      break;
    case Phase::Filling:
      if (!onlyNuls(bytes)) return notValid();
      bytes = {};
      break;
    case Phase::Length:
      if (Error error = takeLengthByte(bytes.front())) return error;
      bytes.remove_prefix(1);
      break;
    case Phase::Key:
      if (Error error = takeKeyByte(bytes.front())) return error;
      bytes.remove_prefix(1);
      break;
    case Phase::Value:
      if (Error error = takeValue(bytes)) return error;
      break;
    }
  }
  return {};
}

Error PaxRecords::finish() const {
  return phase_ == Phase::Start || phase_ == Phase::Filling ? Error() : notValid();
}

Error PaxRecords::takeLengthByte(char byte) {
  if (byte != ' ') {
    if (byte < '0' || byte > '9' || length_.size() == kMaxNumberSize) return notValid();
    length_ += byte;
    return {};
  }
  // The length counts itself and the space too; a record holds at least
  // one byte after them.
  std::optional<int64_t> length = parseDecimal(length_);
  auto before = static_cast<int64_t>(length_.size()) + 1;
  if (!length || *length <= before) return notValid();
  left_ = *length - before;
  length_.clear();
  key_.clear();
  keyTooLong_ = false;
  phase_ = Phase::Key;
  return {};
}

Error PaxRecords::takeKeyByte(char byte) {
  // The record ends with its value's line feed, so never inside the key.
  if (--left_ == 0) return notValid();
  if (byte != '=') {
    if (!keyTooLong_) key_ += byte;
    if (key_.size() > kLongestUsedKey) {
      keyTooLong_ = true;
      key_.clear();
    }
    return {};
  }
  if (key_.empty() && !keyTooLong_) return notValid();
  used_ = keyTooLong_ ? nullptr : findUsedKey(key_);
  value_.clear();
  phase_ = Phase::Value;
  return {};
}

Error PaxRecords::takeValue(std::string_view& bytes) {
  std::string_view piece = bytes.substr(0, static_cast<size_t>(std::min<int64_t>(left_, bytes.size())));
  bytes.remove_prefix(piece.size());
  left_ -= static_cast<int64_t>(piece.size());
  last_ = piece.back();
  if (used_ != nullptr) {
    if (value_.size() + piece.size() > used_->Bound + 1) {
      return Error("pax record " + key_ + " larger than " + std::to_string(used_->Bound) + " bytes");
    }
    value_ += piece;
  }
  if (left_ > 0) return {};
  phase_ = Phase::Start;
  if (last_ != '\n') return notValid();
  if (used_ == nullptr) return {};
  value_.pop_back();
  return used_->Apply(attributes_, value_) ? Error() : notValid();
}

Error addPaxRecords(std::string_view data, PaxAttributes& attributes) {
  PaxRecords records(attributes);
  if (Error error = records.feed(data)) return error;
  return records.finish();
}

} // namespace brenvolt
