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

/// Names and link names, from pax records or GNU long-name headers, and
/// the text of a sparse map record hold at most this many bytes each.
inline constexpr size_t kMaxTarNameSize = 1 << 20;

/// A record key the reader uses, with the bound of its value.
struct PaxKey;

/// Reads the records of one pax header's data ("LENGTH KEY=VALUE\n" each)
/// as the data arrives, applying those the reader uses to `attributes`.
/// Every other record is passed over without being held, so a header of
/// any size takes little memory; a used record larger than its bound is
/// refused. Fails with "pax record not valid" for a record that breaks the
/// form, a number that isn't one, or a NUL in a name.
class PaxRecords {
public:
  explicit PaxRecords(PaxAttributes& attributes) : attributes_(attributes) {}

  /// Takes the next bytes of the header's data.
  Error feed(std::string_view bytes);
  /// The header's data has ended; fails when it ends inside a record.
  Error finish() const;

private:
  /// Where the data is: at a record's start, in its length, its key or its
  /// value, or in the NULs some writers fill the data up with.
  enum class Phase { Start, Length, Key, Value, Filling };

  Error takeLengthByte(char byte);
  Error takeKeyByte(char byte);
  Error takeValue(std::string_view& bytes);

  PaxAttributes& attributes_;
  Phase phase_ = Phase::Start;
  std::string length_;      ///< the digits of the record's length so far
  int64_t left_ = 0;        ///< bytes of the record still to come
  std::string key_;         ///< the key so far, while it may be a used one
  bool keyTooLong_ = false; ///< longer than any used key: passed over
  /// The record's key among those used, or none: the record is passed over.
  const PaxKey* used_ = nullptr;
  std::string value_; ///< a used record's value, line feed included
  char last_ = '\0';  ///< the last byte of the value taken
};

/// Applies the records of one pax header's whole data to `attributes`,
/// as PaxRecords does.
Error addPaxRecords(std::string_view data, PaxAttributes& attributes);

} // namespace brenvolt
