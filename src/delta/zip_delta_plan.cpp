#include "delta/zip_delta_plan.h"

#include <algorithm>
#include <limits>
#include <map>
#include <optional>
#include <string>

#include "archive/zip_entry_match.h"
#include "archive/zip_header_restamp.h"

namespace brenvolt {

namespace {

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
    const uint64_t least = leastLocalHeaderSize(record);
    if (spans[i].End < spans[i].Start || spans[i].End - spans[i].Start < least ||
        spans[i].End - spans[i].Start - least < record.CompressedSize) {
      return Error(std::string("the entries of the ") + which + " archive overlap");
    }
  }
  // Every span then lies within the file, whose offsets pieces take as they are.
  if (layout.DirectoryStart > layout.FileSize ||
      layout.FileSize > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
    return Error(std::string("the ") + which + " archive is damaged");
  return spans;
}

/// The pieces in order, each joined to the one before when they continue
/// each other. Its offsets are the layouts', which spansOf keeps within the
/// files.
class PlanBuilder {
public:
  void fetch(uint64_t start, uint64_t length) { add({PieceSource::Fetched, rangeOf(start, length), 0, {}}); }
  void copy(uint64_t start, uint64_t length, uint64_t previousStart) {
    add({PieceSource::Previous, rangeOf(start, length), static_cast<int64_t>(previousStart), {}});
  }
  /// Bytes rebuilt from the previous archive, at `start`: a piece of its own.
  void make(uint64_t start, std::string bytes) {
    if (bytes.empty()) return;
    const ByteRange range = rangeOf(start, bytes.size());
    pieces_.push_back({PieceSource::Rebuilt, range, 0, std::move(bytes)});
  }
  /// Adds `piece` as it is.
  void add(FilePiece piece) {
    if (piece.Range.Length == 0) return;
    if (!pieces_.empty()) {
      FilePiece& last = pieces_.back();
      const bool joins = last.Source == piece.Source && piece.Source != PieceSource::Rebuilt &&
                         last.Range.end() == piece.Range.Start &&
                         (piece.Source == PieceSource::Fetched ||
                          last.PreviousStart + last.Range.Length == piece.PreviousStart);
      if (joins) {
        last.Range.Length += piece.Range.Length;
        return;
      }
    }
    pieces_.push_back(std::move(piece));
  }
  std::vector<FilePiece>& pieces() { return pieces_; }

private:
  static ByteRange rangeOf(uint64_t start, uint64_t length) {
    return {static_cast<int64_t>(start), static_cast<int64_t>(length)};
  }
  std::vector<FilePiece> pieces_;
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
  if (span.End - span.Start < size + trailer + leastLocalHeaderSize(record)) {
    return plan.fetch(span.Start, span.End - span.Start);
  }
  const uint64_t headerLength = span.End - span.Start - size - trailer;
  const bool headerShown = localHeaderRepeats(local, record, headerLength);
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
  if ((headerShown || headerRebuilt) && isDataDescriptor(oldRecord.Flags, trailer))
    plan.copy(span.End - trailer, trailer, oldData + size);
  else
    plan.fetch(span.End - trailer, trailer);
}

/// Fetches the smallest copies that lie between two fetched ranges until
/// at most `most` ranges are left.
PlanBuilder boundRanges(PlanBuilder plan, size_t most) {
  std::vector<FilePiece>& pieces = plan.pieces();
  auto fetched = [](const FilePiece& piece) { return piece.Source == PieceSource::Fetched; };
  size_t ranges = static_cast<size_t>(std::count_if(pieces.begin(), pieces.end(), fetched));
  if (ranges <= most) return plan;
  std::vector<size_t> between;
  for (size_t i = 1; i + 1 < pieces.size(); ++i) {
    if (!fetched(pieces[i]) && fetched(pieces[i - 1]) && fetched(pieces[i + 1])) between.push_back(i);
  }
  std::sort(between.begin(), between.end(),
            [&](size_t a, size_t b) { return pieces[a].Range.Length < pieces[b].Range.Length; });
  for (size_t i = 0; i < between.size() && ranges > most; ++i, --ranges) {
    pieces[between[i]] = {PieceSource::Fetched, pieces[between[i]].Range, 0, {}};
  }
  PlanBuilder merged;
  for (FilePiece& piece : pieces) merged.add(std::move(piece));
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
  std::map<ZipEntryKey, const Span*> byKey;
  for (const Span& span : oldSpans.value()) byKey.emplace(zipEntryKey(previous.Records[span.Index]), &span);

  PlanBuilder plan;
  uint64_t at = 0;
  for (const Span& span : newSpans.value()) {
    plan.fetch(at, span.Start - at); // what lies before the entry
    const ZipRecord& record = next.Records[span.Index];
    auto match = byKey.find(zipEntryKey(record));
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
  for (const FilePiece& piece : result.Pieces)
    (piece.reused() ? result.Reused : result.Fetched) += piece.Range.Length;
  // What the new file's announced length holds beyond what can be copied
  // must be fetched: a rebuild never writes more than that.
  if (static_cast<uint64_t>(result.Reused) > previous.FileSize ||
      static_cast<uint64_t>(result.Reused + result.Fetched) != next.FileSize)
    return Error("the new archive is longer than its plan accounts for");
  return result;
}

} // namespace brenvolt
