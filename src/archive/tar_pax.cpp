#include "archive/tar_pax.h"

#include <algorithm>

#include "system/text.h"

namespace brenvolt {
namespace {

struct Record {
  std::string_view Key;
  std::string_view Value;
};

/// Cuts the first record off `data`; nothing when it isn't well formed.
std::optional<Record> nextRecord(std::string_view& data) {
  size_t space = data.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::optional<int64_t> length = parseDecimal(data.substr(0, space));
  if (!length || *length <= static_cast<int64_t>(space) + 1 || static_cast<uint64_t>(*length) > data.size())
    return std::nullopt;
  std::string_view record = data.substr(space + 1, static_cast<size_t>(*length) - space - 1);
  data.remove_prefix(static_cast<size_t>(*length));
  if (record.back() != '\n') return std::nullopt;
  record.remove_suffix(1);
  size_t equals = record.find('=');
  if (equals == 0 || equals == std::string_view::npos) return std::nullopt;
  return Record{record.substr(0, equals), record.substr(equals + 1)};
}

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

bool apply(const Record& record, PaxAttributes& attributes) {
  std::string_view key = record.Key;
  std::string_view value = record.Value;
  if (key == "path") return setName(attributes.Path, value);
  if (key == "linkpath") return setName(attributes.LinkPath, value);
  if (key == "size") return setNumber(attributes.Size, value);
  if (key == "GNU.sparse.name") return setName(attributes.SparseName, value);
  if (key == "GNU.sparse.realsize" || key == "GNU.sparse.size") {
    return setNumber(attributes.SparseRealSize, value);
  }
  if (key == "GNU.sparse.major") return setNumber(attributes.SparseMajor, value);
  if (key == "GNU.sparse.minor") return setNumber(attributes.SparseMinor, value);
  if (key == "GNU.sparse.map") return setSparseMap(attributes, value);
  if (key == "GNU.sparse.offset") return addSparseOffset(attributes, value);
  if (key == "GNU.sparse.numbytes") return addSparseLength(attributes, value);
  // Times, owners, character sets and the rest are not used.
  return true;
}

bool onlyNuls(std::string_view data) {
  return std::all_of(data.begin(), data.end(), [](char byte) { return byte == '\0'; });
}

} // namespace

Error addPaxRecords(std::string_view data, PaxAttributes& attributes) {
  // Some writers fill the data up with NULs after the last record.
  while (!data.empty() && !onlyNuls(data)) {
    std::optional<Record> record = nextRecord(data);
    if (!record || !apply(*record, attributes)) return Error("pax record not valid");
  }
  return {};
}

} // namespace brenvolt
