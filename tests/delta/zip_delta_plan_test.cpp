// The plan that rebuilds a new zip archive from the previous one: which
// bytes are copied and which fetched.

#include "delta/zip_delta_plan.h"

#include <gtest/gtest.h>

#include "archive_fixtures.h"

namespace brenvolt {
namespace {

using testing::archiveFixture;

constexpr uint16_t kDescriptor = 0x0008;

ZipRecord record(const std::string& name, uint32_t crc, uint64_t offset, uint64_t size, uint16_t flags = 0,
                 uint16_t time = 1) {
  ZipRecord entry;
  entry.Name = name;
  entry.CRC = crc;
  entry.LocalHeaderOffset = offset;
  entry.CompressedSize = size;
  entry.Size = size * 2;
  entry.Method = 8;
  entry.Flags = flags;
  entry.ModTime = time;
  entry.VersionNeeded = 20;
  return entry;
}

/// The local header a writer makes for `entry`: the same fields, no extra.
ZipLocalHeader localOf(const ZipRecord& entry) {
  return {entry.VersionNeeded, entry.Flags, entry.Method, entry.ModTime,
          entry.ModDate,       entry.Name,  "",           30 + entry.Name.size()};
}

ZipLayout layout(std::vector<ZipRecord> records, uint64_t directoryStart, uint64_t fileSize) {
  ZipLayout result{std::move(records), {}, directoryStart, fileSize};
  for (const ZipRecord& entry : result.Records) result.LocalHeaders.push_back(localOf(entry));
  return result;
}

FilePiece copied(int64_t start, int64_t length, int64_t from) {
  return {PieceSource::Previous, {start, length}, from, {}};
}
FilePiece fetched(int64_t start, int64_t length) { return {PieceSource::Fetched, {start, length}, 0, {}}; }
/// A piece made from the previous archive: `bytes` at `start`.
FilePiece rebuilt(int64_t start, const std::string& bytes) {
  return {PieceSource::Rebuilt, {start, static_cast<int64_t>(bytes.size())}, 0, bytes};
}
/// The local header a writer makes for `entry` with no extra field, as a rebuild makes it.
std::string headerOf(const ZipRecord& entry) {
  std::string bytes = "PK\x03\x04";
  auto put = [&bytes](uint64_t value, int size) {
    for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
  };
  for (uint16_t value : {entry.VersionNeeded, entry.Flags, entry.Method, entry.ModTime, entry.ModDate})
    put(value, 2);
  for (int field = 0; field < 3; ++field)
    put(0, 4); // the CRC and sizes as the previous local header stores them
  put(entry.Name.size(), 2);
  put(0, 2);
  return bytes + entry.Name;
}

/// `entry` with an extra field of its own, which its previous local header lacks.
ZipRecord withExtra(ZipRecord entry) {
  entry.Extra = std::string("\x01\x02\x00\x00", 4);
  return entry;
}

TEST(DeltaPlanTest, Cases) {
  // Each new archive against the same previous one: A (header 31 + data 100 at 0), B (31 + 50 at 131),
  // directory at 212.
  const ZipLayout previous = layout({record("A", 1, 0, 100), record("B", 2, 131, 50)}, 212, 262);
  struct Case {
    const char* name;
    ZipLayout next;
    std::vector<FilePiece> expected; // empty: the plan fails; rebuilt pieces with their bytes
    std::string error = {};
  };
  const std::vector<Case> cases = {
      {"the same archive",
       layout({record("A", 1, 0, 100), record("B", 2, 131, 50)}, 212, 262),
       {copied(0, 212, 0), fetched(212, 50)}},
      {"B changed",
       layout({record("A", 1, 0, 100), record("B", 9, 131, 50)}, 212, 262),
       {copied(0, 131, 0), fetched(131, 131)}},
      {"A's time changed: its header is rebuilt with the new time, its data copied",
       layout({record("A", 1, 0, 100, 0, 7), record("B", 2, 131, 50)}, 212, 262),
       {rebuilt(0, headerOf(record("A", 1, 0, 100, 0, 7))), copied(31, 181, 31), fetched(212, 50)}},
      {"A's time and extra fields changed: its header is fetched, its data copied",
       layout({withExtra(record("A", 1, 0, 100, 0, 7)), record("B", 2, 131, 50)}, 212, 262),
       {fetched(0, 31), copied(31, 181, 31), fetched(212, 50)}},
      {"reordered",
       layout({record("B", 2, 0, 50), record("A", 1, 81, 100)}, 212, 262),
       {copied(0, 81, 131), copied(81, 131, 0), fetched(212, 50)}},
      {"A removed, C added before B",
       layout({record("C", 3, 0, 40), record("B", 2, 71, 50)}, 152, 200),
       {fetched(0, 71), copied(71, 81, 131), fetched(152, 48)}},
      {"a gap before the first entry",
       layout({record("A", 1, 10, 100), record("B", 2, 141, 50)}, 222, 272),
       {fetched(0, 10), copied(10, 212, 0), fetched(222, 50)}},
      {"A listed twice: its second record is fetched",
       layout({record("A", 1, 0, 100), record("A", 1, 131, 100)}, 262, 312),
       {copied(0, 131, 0), fetched(131, 181)}},
      {"entries overlap",
       layout({record("A", 1, 0, 100), record("B", 2, 100, 50)}, 212, 262),
       {},
       "the entries of the new archive overlap"},
      {"an entry runs into the directory",
       layout({record("A", 1, 0, 100)}, 120, 170),
       {},
       "the entries of the new archive overlap"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Result<ZipDeltaPlan> plan = planZipDelta(previous, test.next);
    if (test.expected.empty()) {
      ASSERT_FALSE(plan);
      EXPECT_EQ(plan.error().text(), test.error);
      continue;
    }
    ASSERT_TRUE(plan) << plan.error().text();
    EXPECT_EQ(plan.value().Pieces, test.expected);
    int64_t reused = 0;
    for (const FilePiece& piece : test.expected) reused += piece.reused() ? piece.Range.Length : 0;
    EXPECT_EQ(plan.value().Reused, reused);
    EXPECT_EQ(static_cast<uint64_t>(plan.value().Reused + plan.value().Fetched), test.next.FileSize);
    EXPECT_LE(static_cast<uint64_t>(plan.value().Reused), previous.FileSize);
  }
}

TEST(DeltaPlanTest, CopiesNeverExceedThePreviousFile) {
  // A new directory repeating one previous entry a thousand times copies it once and fetches the rest.
  const ZipLayout previous = layout({record("A", 1, 0, 100)}, 131, 181);
  std::vector<ZipRecord> repeats;
  for (uint64_t i = 0; i < 1000; ++i) repeats.push_back(record("A", 1, i * 131, 100));
  Result<ZipDeltaPlan> plan = planZipDelta(previous, layout(repeats, 131000, 131050));
  ASSERT_TRUE(plan) << plan.error().text();
  EXPECT_EQ(plan.value().Pieces, (std::vector<FilePiece>{copied(0, 131, 0), fetched(131, 130919)}));
}

TEST(DeltaPlanTest, RecordsSharingALocalHeaderAreRefused) {
  // Two hundred records naming one local header would each keep a copy of it: such a previous archive is
  // refused, while an honest one reads with a local header per record.
  Result<ZipLayout> shared = readZipFileLayout(archiveFixture("shared_data.zip"), true);
  ASSERT_FALSE(shared);
  EXPECT_EQ(shared.error().text(), "the local headers of the archive overlap");

  Result<ZipLayout> honest = readZipFileLayout(archiveFixture("descriptors.zip"), true);
  ASSERT_TRUE(honest) << honest.error().text();
  EXPECT_EQ(honest.value().LocalHeaders.size(), 2u);
}

TEST(DeltaPlanTest, DataDescriptorsFollowTheirHeaders) {
  // A descriptor after the data is copied with a header shown to match or rebuilt, and fetched with one that
  // is neither.
  const ZipLayout previous =
      layout({record("A", 1, 0, 100, kDescriptor), record("B", 2, 147, 50, kDescriptor)}, 244, 300);
  Result<ZipDeltaPlan> same = planZipDelta(previous, previous);
  ASSERT_TRUE(same);
  EXPECT_EQ(same.value().Pieces, (std::vector<FilePiece>{copied(0, 244, 0), fetched(244, 56)}));

  const ZipLayout unmatched = layout(
      {withExtra(record("A", 1, 0, 100, kDescriptor, 5)), record("B", 2, 147, 50, kDescriptor)}, 244, 300);
  Result<ZipDeltaPlan> plan = planZipDelta(previous, unmatched);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan.value().Pieces,
            (std::vector<FilePiece>{fetched(0, 31), copied(31, 100, 31), fetched(131, 16),
                                    copied(147, 97, 147), fetched(244, 56)}));

  // A header rebuilt with the new time counts as matching: its descriptor is copied.
  const ZipLayout retimed =
      layout({record("A", 1, 0, 100, kDescriptor, 5), record("B", 2, 147, 50, kDescriptor)}, 244, 300);
  Result<ZipDeltaPlan> rebuiltPlan = planZipDelta(previous, retimed);
  ASSERT_TRUE(rebuiltPlan);
  EXPECT_EQ(rebuiltPlan.value().Pieces, (std::vector<FilePiece>{rebuilt(0, headerOf(retimed.Records[0])),
                                                                copied(31, 213, 31), fetched(244, 56)}));
}

TEST(DeltaPlanTest, RangesAreBounded) {
  // Every other entry changed: the smallest copies between fetched ranges are fetched too, down to the bound.
  std::vector<ZipRecord> old, changed;
  const size_t entries = 2 * kMostPlannedRanges + 10;
  for (size_t i = 0; i < entries; ++i) {
    const std::string name = "e" + std::to_string(100000 + i); // 7 bytes: header 37
    const uint64_t size = 10 + i % 7;
    const uint64_t offset = old.empty() ? 0 : old.back().LocalHeaderOffset + 37 + old.back().CompressedSize;
    old.push_back(record(name, 1, offset, size));
    changed.push_back(record(name, i % 2 == 0 ? 2 : 1, offset, size));
  }
  const uint64_t end = old.back().LocalHeaderOffset + 37 + old.back().CompressedSize;
  Result<ZipDeltaPlan> plan = planZipDelta(layout(old, end, end + 100), layout(changed, end, end + 100));
  ASSERT_TRUE(plan);
  size_t ranges = 0;
  for (const FilePiece& piece : plan.value().Pieces) ranges += piece.Source == PieceSource::Fetched ? 1 : 0;
  EXPECT_EQ(ranges, kMostPlannedRanges);
  EXPECT_EQ(static_cast<uint64_t>(plan.value().Reused + plan.value().Fetched), end + 100);
}

} // namespace
} // namespace brenvolt
