#include "archive/tar_reader.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace brenvolt {
namespace {

/// Bytes asked of the stream at one time: any bound will do, as the stream
/// hands out a buffer's worth at most.
constexpr int64_t kMostAtOnce = int64_t{1} << 30;

/// Long names are stored with a NUL at the end.
std::string longNameText(const std::string& data) { return data.substr(0, data.find('\0')); }

bool isRegularFlag(char flag) { return flag == '0' || flag == '\0'; }

/// Links, devices, folders and FIFOs never carry data, whatever their size
/// field says: older writers give hard links the size of their target.
bool carriesNoData(char flag, const std::string& name) {
  if (flag == '\0') return !name.empty() && name.back() == '/';
  return flag >= '1' && flag <= '6';
}

bool isSparse(const PaxAttributes& pax) {
  return pax.SparseMajor || pax.Sparse || pax.SparseOffset || pax.SparseRealSize;
}

} // namespace

TarReader::TarReader(GzipReader& input, std::string archivePath)
    : input_(input), path_(std::move(archivePath)) {}

Error TarReader::fail(std::string_view reason) const {
  return Error("untar " + path_ + ": " + std::string(reason));
}

Error TarReader::headerFault(uint64_t at, std::string_view reason) const {
  return fail("header at byte " + std::to_string(at) + ": " + std::string(reason));
}

Result<std::string_view> TarReader::take(size_t most) {
  if (pending_.empty()) {
    Result<std::string_view> chunk = input_.read();
    if (!chunk) return chunk.error();
    pending_ = chunk.value();
  }
  std::string_view bytes = pending_.substr(0, most);
  pending_.remove_prefix(bytes.size());
  taken_ += bytes.size();
  return bytes;
}

Result<size_t> TarReader::fill(std::array<char, kTarBlockSize>& block) {
  size_t filled = 0;
  while (filled < block.size()) {
    Result<std::string_view> bytes = take(block.size() - filled);
    if (!bytes) return bytes.error();
    if (bytes.value().empty()) break;
    std::memcpy(block.data() + filled, bytes.value().data(), bytes.value().size());
    filled += bytes.value().size();
  }
  return filled;
}

Result<int64_t> TarReader::skip(int64_t count) {
  int64_t skipped = 0;
  while (skipped < count) {
    Result<std::string_view> bytes = take(static_cast<size_t>(std::min(count - skipped, kMostAtOnce)));
    if (!bytes) return bytes.error();
    if (bytes.value().empty()) break;
    skipped += static_cast<int64_t>(bytes.value().size());
  }
  return skipped;
}

void TarReader::startData(int64_t size) {
  dataLeft_ = size;
  paddingLeft_ = (static_cast<int64_t>(kTarBlockSize) - size % static_cast<int64_t>(kTarBlockSize)) %
                 static_cast<int64_t>(kTarBlockSize);
  position_ = 0;
  chunks_.clear();
  chunk_ = 0;
  chunkDone_ = 0;
}

Result<TarReader::Block> TarReader::nextBlock() {
  Result<size_t> filled = fill(block_);
  if (!filled) return filled.error();
  if (filled.value() == 0) return Block::None;
  if (filled.value() < kTarBlockSize) return Block::Cut;
  return isZeroBlock(block()) ? Block::Zero : Block::Header;
}

bool TarReader::end() {
  ended_ = true;
  return true;
}

// Where the archive ends, moving on from the current entry. Once the end is
// reached, nothing after it is read.
Result<bool> TarReader::atEndOfArchive() {
  if (ended_) return true;
  // The entry's data must be there to its end...
  Result<int64_t> data = skip(dataLeft_);
  if (!data) return data.error();
  if (data.value() < dataLeft_) return fail("data ends inside an entry");
  dataLeft_ = 0;
  // ...but the data may end inside its padding: the entry is complete.
  Result<int64_t> padding = skip(paddingLeft_);
  if (!padding) return padding.error();
  if (padding.value() < paddingLeft_) return end();
  paddingLeft_ = 0;

  Result<Block> first = nextBlock();
  if (!first) return first.error();
  switch (first.value()) {
  case Block::None: // the data ends where a header would begin
    return end();
  case Block::Cut:
    return fail("data ends inside a header");
  case Block::Header:
    return false;
  case Block::Zero:
    break;
  }
  Result<Block> second = nextBlock();
  if (!second) return second.error();
  switch (second.value()) {
  case Block::None: // one zero block, then the end of the data
  case Block::Zero: // two zero blocks
    return end();
  case Block::Cut:
    return fail("data ends inside a header");
  case Block::Header:
    break;
  }
  return fail("data after a single zero block");
}

Result<std::optional<TarEntry>> TarReader::next() {
  PaxAttributes pax;
  std::optional<std::string> longName;
  std::optional<std::string> longLinkName;
  for (;;) {
    Result<bool> ended = atEndOfArchive();
    if (!ended) return ended.error();
    if (ended.value()) return std::optional<TarEntry>();

    uint64_t at = taken_ - kTarBlockSize;
    Result<TarHeader> header = parseTarHeader(block());
    if (!header) return headerFault(at, header.error().text());
    startData(header.value().Size);
    char flag = header.value().TypeFlag;
    if (flag != 'x' && flag != 'L' && flag != 'K') {
      Result<TarEntry> entry = makeEntry(header.value(), pax, longName, longLinkName, at);
      if (!entry) return entry.error();
      return std::optional<TarEntry>(std::move(entry.value()));
    }

    if (flag == 'x') {
      if (Error error = readPaxRecords(pax, at)) return error;
      continue;
    }
    Result<std::string> name = readLongName(at);
    if (!name) return name.error();
    (flag == 'L' ? longName : longLinkName) = longNameText(name.value());
  }
}

// A pax header may be of any size: its records are read as they come, and
// only those in use are kept.
Error TarReader::readPaxRecords(PaxAttributes& pax, uint64_t at) {
  PaxRecords records(pax);
  for (;;) {
    Result<TarPiece> piece = read();
    if (!piece) return piece.error();
    if (piece.value().Bytes.empty()) break;
    if (Error error = records.feed(piece.value().Bytes)) return headerFault(at, error.text());
  }
  if (Error error = records.finish()) return headerFault(at, error.text());
  return {};
}

Result<std::string> TarReader::readLongName(uint64_t at) {
  if (dataLeft_ > static_cast<int64_t>(kMaxTarNameSize)) {
    return headerFault(at, "extended header larger than " + std::to_string(kMaxTarNameSize) + " bytes");
  }
  std::string data;
  for (;;) {
    Result<TarPiece> piece = read();
    if (!piece) return piece.error();
    if (piece.value().Bytes.empty()) return data;
    data += piece.value().Bytes;
  }
}

Result<TarEntry> TarReader::makeEntry(const TarHeader& header, const PaxAttributes& pax,
                                      const std::optional<std::string>& longName,
                                      const std::optional<std::string>& longLinkName, uint64_t at) {
  if (header.SparseExtended) {
    if (Error error = skipOldSparseExtensions()) return error;
  }
  TarEntry entry;
  entry.TypeFlag = header.TypeFlag;
  entry.Mode = header.Mode;
  entry.Name = pax.Path ? *pax.Path : longName ? *longName : header.Name;
  entry.LinkName = pax.LinkPath ? *pax.LinkPath : longLinkName ? *longLinkName : header.LinkName;
  startData(carriesNoData(entry.TypeFlag, entry.Name) ? 0 : pax.Size ? *pax.Size : header.Size);
  entry.Size = dataLeft_;
  if (isRegularFlag(entry.TypeFlag) && isSparse(pax)) {
    if (Error error = startSparse(pax, entry, at)) return error;
  }
  return entry;
}

/// An old GNU sparse entry's map goes on in blocks between its header and
/// its data; the entry is passed over, so only their end matters.
Error TarReader::skipOldSparseExtensions() {
  for (;;) {
    Result<size_t> extension = fill(block_);
    if (!extension) return extension.error();
    if (extension.value() < kTarBlockSize) return fail("data ends inside a header");
    if (!sparseExtensionContinues(block())) return {};
  }
}

Error TarReader::startSparse(const PaxAttributes& pax, TarEntry& entry, uint64_t at) {
  bool mapInData = pax.SparseMajor.has_value();
  if (mapInData && (*pax.SparseMajor != 1 || pax.SparseMinor.value_or(0) != 0)) {
    return headerFault(at, "sparse map not valid");
  }
  if (!pax.SparseRealSize || pax.SparseOffset || (!mapInData && !pax.Sparse)) {
    return headerFault(at, "sparse map not valid");
  }
  SparseMap map;
  if (mapInData) {
    Result<SparseMap> lines = readSparseMapLines(at);
    if (!lines) return lines.error();
    map = std::move(lines.value());
  } else {
    map = *pax.Sparse;
  }
  if (!sparseMapFits(map, *pax.SparseRealSize, dataLeft_)) return headerFault(at, "sparse map not valid");
  chunks_ = std::move(map);
  entry.Size = *pax.SparseRealSize;
  if (pax.SparseName) entry.Name = *pax.SparseName;
  return {};
}

/// The 1.0 form's map fills whole blocks at the start of the data.
Result<SparseMap> TarReader::readSparseMapLines(uint64_t at) {
  SparseMapLines lines;
  while (!lines.complete()) {
    if (dataLeft_ < static_cast<int64_t>(kTarBlockSize)) return headerFault(at, "sparse map not valid");
    Result<size_t> filled = fill(block_);
    if (!filled) return filled.error();
    if (filled.value() < kTarBlockSize) return fail("data ends inside an entry");
    dataLeft_ -= static_cast<int64_t>(kTarBlockSize);
    if (!lines.feed(block())) return headerFault(at, "sparse map not valid");
  }
  return lines.map();
}

Result<TarPiece> TarReader::read() {
  if (dataLeft_ == 0) return TarPiece{};
  int64_t offset = position_;
  int64_t most = dataLeft_;
  if (!chunks_.empty()) {
    // The map holds exactly the stored bytes, so a chunk is left here.
    while (chunkDone_ == chunks_[chunk_].Length) {
      ++chunk_;
      chunkDone_ = 0;
    }
    offset = chunks_[chunk_].Offset + chunkDone_;
    most = chunks_[chunk_].Length - chunkDone_;
  }
  Result<std::string_view> bytes = take(static_cast<size_t>(std::min(most, kMostAtOnce)));
  if (!bytes) return bytes.error();
  if (bytes.value().empty()) return fail("data ends inside an entry");
  auto count = static_cast<int64_t>(bytes.value().size());
  dataLeft_ -= count;
  position_ += count;
  chunkDone_ += count;
  return TarPiece{offset, bytes.value()};
}

} // namespace brenvolt
