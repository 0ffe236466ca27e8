#pragma once
// Reads a tar archive from a decompressed stream in one forward pass, one
// entry after another: pax extended headers and GNU long names are applied
// to the entry they precede, sparse files come whole, and every other
// header arrives as an entry with its type flag as stored.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "archive/gzip_reader.h"
#include "archive/tar_header.h"
#include "archive/tar_pax.h"
#include "archive/tar_sparse.h"
#include "system/error.h"

namespace brenvolt {

struct TarEntry {
  /// As stored; never 'x', 'L' or 'K', which are applied instead.
  char TypeFlag = '0';
  std::string Name;
  std::string LinkName;
  /// The header's mode field, all of it.
  int64_t Mode = 0;
  /// The content's full length; for a sparse file, the holes count too.
  /// Links, devices, folders and FIFOs have none, whatever their size
  /// field says.
  int64_t Size = 0;
};

/// Bytes of an entry's content and where in it they belong.
struct TarPiece {
  int64_t Offset = 0;
  std::string_view Bytes;
};

class TarReader {
public:
  /// Reads from `input`; `archivePath` names the archive in error texts.
  TarReader(GzipReader& input, std::string archivePath);

  /// The next entry, or nothing at the end of the archive. Whatever is
  /// left of the current entry's data is passed over first.
  Result<std::optional<TarEntry>> next();

  /// The next bytes of the current entry's content; no bytes at its end.
  /// The bytes stay valid until the next call.
  Result<TarPiece> read();

private:
  /// What the stream holds where a block may begin: nothing, less than a
  /// block, a block of zeros, or a header.
  enum class Block { None, Cut, Zero, Header };

  Result<bool> atEndOfArchive();
  Result<Block> nextBlock();
  bool end();
  Result<TarEntry> makeEntry(const TarHeader& header, const PaxAttributes& pax,
                             const std::optional<std::string>& longName,
                             const std::optional<std::string>& longLinkName, uint64_t at);
  Error startSparse(const PaxAttributes& pax, TarEntry& entry, uint64_t at);
  Result<SparseMap> readSparseMapLines(uint64_t at);
  Error readPaxRecords(PaxAttributes& pax, uint64_t at);
  Result<std::string> readLongName(uint64_t at);
  Error skipOldSparseExtensions();
  void startData(int64_t size);

  Result<std::string_view> take(size_t most);
  Result<size_t> fill(std::array<char, kTarBlockSize>& block);
  Result<int64_t> skip(int64_t count);
  std::string_view block() const { return std::string_view(block_.data(), block_.size()); }

  Error fail(std::string_view reason) const;
  Error headerFault(uint64_t at, std::string_view reason) const;

  GzipReader& input_;
  std::string path_;
  /// Decompressed bytes not taken yet, and how many were taken before.
  std::string_view pending_;
  uint64_t taken_ = 0;
  std::array<char, kTarBlockSize> block_{};
  bool ended_ = false;

  /// The current entry's stored data and padding still to come.
  int64_t dataLeft_ = 0;
  int64_t paddingLeft_ = 0;
  /// Where its next stored byte belongs: at `position_`, or for a sparse
  /// file in chunk `chunk_` after `chunkDone_` of its bytes.
  int64_t position_ = 0;
  SparseMap chunks_;
  size_t chunk_ = 0;
  int64_t chunkDone_ = 0;
};

} // namespace brenvolt
