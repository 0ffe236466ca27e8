#pragma once
// Pax extended headers: the records that change the entry after them.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archive/tar_sparse.h"
#include "system/error.h"

namespace brenvolt {

/// What the pax headers before an entry say about it. Later records
/// replace earlier ones; a record with an empty value removes one.
struct PaxAttributes {
  std::optional<std::string> Path;
  std::optional<std::string> LinkPath;
  /// The length of the entry's data in place of its size field.
  std::optional<int64_t> Size;

  /// The sparse forms. 1.0 keeps the map at the start of the data; 0.1
  /// gives it in one record, 0.0 as offset and length records by turns.
  std::optional<std::string> SparseName;
  std::optional<int64_t> SparseRealSize;
  std::optional<int64_t> SparseMajor;
  std::optional<int64_t> SparseMinor;
  std::optional<SparseMap> Sparse;
  std::optional<int64_t> SparseOffset;
};

/// Applies the records of one pax header's data ("LENGTH KEY=VALUE\n"
/// each) to `attributes`. Fails with "pax record not valid" for a record
/// that breaks that form, a number that isn't one, or a NUL in a name.
Error addPaxRecords(std::string_view data, PaxAttributes& attributes);

} // namespace brenvolt
