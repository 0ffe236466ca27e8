// The plan that rebuilds a new zip archive from the previous one: which
// bytes are copied, which fetched, which are at hand in the tail.

#include "launcher/delta_plan.h"

#include <gtest/gtest.h>

namespace brenvolt {
namespace {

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
  return {PieceSource::Previous, start, length, from};
}
FilePiece fetched(int64_t start, int64_t length) { return {PieceSource::Server, start, length, 0}; }
FilePiece inTail(int64_t start, int64_t length) { return {PieceSource::Tail, start, length, 0}; }

TEST(DeltaPlanTest, Cases) {
  // Each new archive against the same previous one: A (header 31 + data 100 at 0), B (31 + 50 at 131),
  // directory at 212.
  const ZipLayout previous = layout({record("A", 1, 0, 100), record("B", 2, 131, 50)}, 212, 262);
  struct Case {
    const char* name;
    ZipLayout next;
    uint64_t tailStart;
    std::vector<FilePiece> expected; // empty: the plan fails
    std::string error = {};
  };
  const std::vector<Case> cases = {
      {"the same archive",
       layout({record("A", 1, 0, 100), record("B", 2, 131, 50)}, 212, 262),
       200,
       {copied(0, 212, 0), inTail(212, 50)}},
      {"B changed",
       layout({record("A", 1, 0, 100), record("B", 9, 131, 50)}, 212, 262),
       250,
       {copied(0, 131, 0), fetched(131, 119), inTail(250, 12)}},
      {"A's time changed: its header is fetched, its data copied",
       layout({record("A", 1, 0, 100, 0, 7), record("B", 2, 131, 50)}, 212, 262),
       212,
       {fetched(0, 31), copied(31, 181, 31), inTail(212, 50)}},
      {"reordered",
       layout({record("B", 2, 0, 50), record("A", 1, 81, 100)}, 212, 262),
       212,
       {copied(0, 81, 131), copied(81, 131, 0), inTail(212, 50)}},
      {"A removed, C added before B",
       layout({record("C", 3, 0, 40), record("B", 2, 71, 50)}, 152, 200),
       152,
       {fetched(0, 71), copied(71, 81, 131), inTail(152, 48)}},
      {"a gap before the first entry",
       layout({record("A", 1, 10, 100), record("B", 2, 141, 50)}, 222, 272),
       222,
       {fetched(0, 10), copied(10, 212, 0), inTail(222, 50)}},
      {"entries overlap",
       layout({record("A", 1, 0, 100), record("B", 2, 100, 50)}, 212, 262),
       212,
       {},
       "the entries of the new archive overlap"},
      {"an entry runs into the directory",
       layout({record("A", 1, 0, 100)}, 120, 170),
       120,
       {},
       "the entries of the new archive overlap"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Result<DeltaPlan> plan = planDelta(previous, test.next, test.tailStart);
    if (test.expected.empty()) {
      ASSERT_FALSE(plan);
      EXPECT_EQ(plan.error().text(), test.error);
      continue;
    }
    ASSERT_TRUE(plan) << plan.error().text();
    EXPECT_EQ(plan.value().Pieces, test.expected);
    int64_t reused = 0;
    for (const FilePiece& piece : test.expected)
      reused += piece.Source == PieceSource::Previous ? piece.Length : 0;
    EXPECT_EQ(plan.value().Reused, reused);
    EXPECT_EQ(plan.value().Reused + plan.value().Fetched, static_cast<int64_t>(test.next.FileSize));
  }
}

TEST(DeltaPlanTest, DataDescriptorsFollowTheirHeaders) {
  // A descriptor after the data is copied with a header shown to match, and fetched with one that is not.
  const ZipLayout previous =
      layout({record("A", 1, 0, 100, kDescriptor), record("B", 2, 147, 50, kDescriptor)}, 244, 300);
  Result<DeltaPlan> same = planDelta(previous, previous, 244);
  ASSERT_TRUE(same);
  EXPECT_EQ(same.value().Pieces, (std::vector<FilePiece>{copied(0, 244, 0), inTail(244, 56)}));

  const ZipLayout retimed =
      layout({record("A", 1, 0, 100, kDescriptor, 5), record("B", 2, 147, 50, kDescriptor)}, 244, 300);
  Result<DeltaPlan> plan = planDelta(previous, retimed, 244);
  ASSERT_TRUE(plan);
  EXPECT_EQ(plan.value().Pieces,
            (std::vector<FilePiece>{fetched(0, 31), copied(31, 100, 31), fetched(131, 16),
                                    copied(147, 97, 147), inTail(244, 56)}));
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
  Result<DeltaPlan> plan = planDelta(layout(old, end, end + 100), layout(changed, end, end + 100), end);
  ASSERT_TRUE(plan);
  size_t ranges = 0;
  for (const FilePiece& piece : plan.value().Pieces) ranges += piece.Source == PieceSource::Server ? 1 : 0;
  // The bound counts the directory's range, which then turns out to be in the tail.
  EXPECT_EQ(ranges, kMostPlannedRanges - 1);
  EXPECT_EQ(plan.value().Reused + plan.value().Fetched, static_cast<int64_t>(end + 100));
}

} // namespace
} // namespace brenvolt
