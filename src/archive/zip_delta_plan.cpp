#include "archive/zip_delta_plan.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <optional>
#include <tuple>

#include "archive/zip_header_restamp.h"

namespace brenvolt {

namespace {

constexpr uint16_t kDataDescriptorFlag = 0x0008;

/// What makes two entries' compressed data the same.
using EntryKey = std::tuple<std::string, uint16_t, uint32_t, uint64_t, uint64_t, uint16_t>;

EntryKey keyOf(const ZipRecord& record) {
  return {record.Name, record.Method, record.CRC, record.CompressedSize, record.Size, record.Flags};
}

/// An entry's place: from its local header to the next entry or the
/// central directory.
struct Span {
  size_t Index = 0;
  uint64_t Start = 0;
  uint64_t End = 0;
};

/// The entries of `layout` in file order with their spans; fails when they
/// overlap or can't hold their headers and data.
Result<std::vector<Span>> spansOf(const ZipLayout& layout, const char* which) {
  std::vector<Span> spans(layout.Records.size());
  for (size_t i = 0; i < spans.size(); ++i) spans[i] = {i, layout.Records[i].LocalHeaderOffset, 0};
  std::sort(spans.begin(), spans.end(), [](const Span& a, const Span& b) { return a.Start < b.Start; });
  for (size_t i = 0; i < spans.size(); ++i) {
    spans[i].End = i + 1 < spans.size() ? spans[i + 1].Start : layout.DirectoryStart;
    const ZipRecord& record = layout.Records[spans[i].Index];
    const uint64_t least = kZipLocalHeaderSize + record.Name.size();
    if (spans[i].End < spans[i].Start || spans[i].End - spans[i].Start < least ||
        spans[i].End - spans[i].Start - least < record.CompressedSize) {
      return Error(std::string("the entries of the ") + which + " archive overlap");
    }
  }
  if (layout.DirectoryStart > layout.FileSize)
    return Error(std::string("the ") + which + " archive is damaged");
  return spans;
}

/// Whether the previous local header is, byte for byte, the one the new
/// central record implies at the same length.
bool sameLocalHeader(const ZipLocalHeader& local, const ZipRecord& record, uint64_t newHeaderLength) {
  return local.Length == newHeaderLength && local.VersionNeeded == record.VersionNeeded &&
         local.Flags == record.Flags && local.Method == record.Method && local.ModTime == record.ModTime &&
         local.ModDate == record.ModDate && local.Name == record.Name && local.Extra == record.Extra;
}

/// Whether `length` bytes after an entry's data can only be its data
/// descriptor (with or without signature, 32 or 64 bits), whose content the
/// CRC and sizes decide.
bool isDescriptor(uint16_t flags, uint64_t length) {
  return (flags & kDataDescriptorFlag) != 0 && (length == 12 || length == 16 || length == 20 || length == 24);
}

/// The pieces in order, each joined to the one before when they continue
/// each other.
class PlanBuilder {
public:
  void fetch(uint64_t start, uint64_t length) { add({false, start, length, 0}); }
  void copy(uint64_t start, uint64_t length, uint64_t previousStart) {
    add({true, start, length, previousStart});
  }
  /// Bytes rebuilt from the previous archive, at `start`: a piece of its own.
  void make(uint64_t start, std::string bytes) {
    if (bytes.empty()) return;
    pieces_.push_back({true, start, bytes.size(), 0});
    rebuilt_.emplace(start, std::move(bytes));
  }
  std::vector<ZipPiece>& pieces() { return pieces_; }
  std::map<uint64_t, std::string>& rebuilt() { return rebuilt_; }

private:
  void add(const ZipPiece& piece) {
    if (piece.Length == 0) return;
    if (!pieces_.empty()) {
      ZipPiece& last = pieces_.back();
      const bool joins = last.Reused == piece.Reused && !rebuilt_.contains(last.Start) &&
                         last.Start + last.Length == piece.Start &&
                         (!piece.Reused || last.PreviousStart + last.Length == piece.PreviousStart);
      if (joins) {
        last.Length += piece.Length;
        return;
      }
    }
    pieces_.push_back(piece);
  }
  std::vector<ZipPiece> pieces_;
  std::map<uint64_t, std::string> rebuilt_; ///< the bytes of the pieces made, by their start
};

/// Adds the pieces of the new entry `span` given the previous entry `old`.
void planEntry(PlanBuilder& plan, const ZipRecord& record, const Span& span, const ZipRecord& oldRecord,
               const ZipLocalHeader& local, const Span& old) {
  const uint64_t size = record.CompressedSize;
  const uint64_t oldData = old.Start + local.Length;
  // What follows the data in the previous entry (its descriptor, if any)
  // is taken to follow it in the new one too; the digest will tell.
  if (oldData > old.End || old.End - oldData < size) return plan.fetch(span.Start, span.End - span.Start);
  const uint64_t trailer = old.End - oldData - size;
  if (span.End - span.Start < size + trailer + kZipLocalHeaderSize + record.Name.size()) {
    return plan.fetch(span.Start, span.End - span.Start);
  }
  const uint64_t headerLength = span.End - span.Start - size - trailer;
  const bool headerShown = sameLocalHeader(local, record, headerLength);
  std::optional<std::string> restamped;
  if (!headerShown) restamped = restampedLocalHeader(local, oldRecord, record);
  const bool headerRebuilt = restamped && restamped->size() == headerLength;
  if (headerShown)
    plan.copy(span.Start, headerLength, old.Start);
  else if (headerRebuilt)
    plan.make(span.Start, std::move(*restamped));
  else
    plan.fetch(span.Start, headerLength);
  plan.copy(span.Start + headerLength, size, oldData);
  if ((headerShown || headerRebuilt) && isDescriptor(oldRecord.Flags, trailer))
    plan.copy(span.End - trailer, trailer, oldData + size);
  else
    plan.fetch(span.End - trailer, trailer);
}

/// Fetches the smallest copies that lie between two fetched ranges until
/// at most `most` ranges are left.
PlanBuilder boundRanges(PlanBuilder plan, size_t most) {
  std::vector<ZipPiece>& pieces = plan.pieces();
  auto fetched = [](const ZipPiece& piece) { return !piece.Reused; };
  size_t ranges = static_cast<size_t>(std::count_if(pieces.begin(), pieces.end(), fetched));
  if (ranges <= most) return plan;
  std::vector<size_t> between;
  for (size_t i = 1; i + 1 < pieces.size(); ++i) {
    if (!fetched(pieces[i]) && fetched(pieces[i - 1]) && fetched(pieces[i + 1])) between.push_back(i);
  }
  std::sort(between.begin(), between.end(),
            [&](size_t a, size_t b) { return pieces[a].Length < pieces[b].Length; });
  for (size_t i = 0; i < between.size() && ranges > most; ++i, --ranges) {
    pieces[between[i]].Reused = false;
  }
  PlanBuilder merged;
  for (const ZipPiece& piece : pieces) {
    auto made = plan.rebuilt().find(piece.Start);
    if (piece.Reused && made != plan.rebuilt().end())
      merged.make(piece.Start, std::move(made->second));
    else if (piece.Reused)
      merged.copy(piece.Start, piece.Length, piece.PreviousStart);
    else
      merged.fetch(piece.Start, piece.Length);
  }
  return merged;
}

} // namespace

Result<ZipDeltaPlan> planZipDelta(const ZipLayout& previous, const ZipLayout& next) {
  Result<std::vector<Span>> oldSpans = spansOf(previous, "previous");
  if (!oldSpans) return oldSpans.error();
  Result<std::vector<Span>> newSpans = spansOf(next, "new");
  if (!newSpans) return newSpans.error();
  if (previous.LocalHeaders.size() != previous.Records.size())
    return Error("the previous archive is damaged");

  // A previous entry is copied at most once: a second record with its key
  // is fetched, so the copies never hold more than the previous file.
  std::map<EntryKey, const Span*> byKey;
  for (const Span& span : oldSpans.value()) byKey.emplace(keyOf(previous.Records[span.Index]), &span);

  PlanBuilder plan;
  uint64_t at = 0;
  for (const Span& span : newSpans.value()) {
    plan.fetch(at, span.Start - at); // what lies before the entry
    const ZipRecord& record = next.Records[span.Index];
    auto match = byKey.find(keyOf(record));
    if (match == byKey.end()) {
      plan.fetch(span.Start, span.End - span.Start);
    } else {
      const Span& old = *match->second;
      byKey.erase(match);
      planEntry(plan, record, span, previous.Records[old.Index], previous.LocalHeaders[old.Index], old);
    }
    at = span.End;
  }
  plan.fetch(at, next.FileSize - at); // the central directory and the end records

  ZipDeltaPlan result;
  PlanBuilder bounded = boundRanges(std::move(plan), kMostPlannedRanges);
  result.Pieces = std::move(bounded.pieces());
  result.Rebuilt = std::move(bounded.rebuilt());
  for (const ZipPiece& piece : result.Pieces) (piece.Reused ? result.Reused : result.Fetched) += piece.Length;
  // What the new file's announced length holds beyond what can be copied
  // must be fetched: a rebuild never writes more than that.
  if (result.Reused > previous.FileSize || result.Reused + result.Fetched != next.FileSize)
    return Error("the new archive is longer than its plan accounts for");
  return result;
}

} // namespace brenvolt
