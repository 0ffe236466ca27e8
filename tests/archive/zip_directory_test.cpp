// The central-directory reader on a file and on a tail held in memory, as
// a rebuild reads a new archive from a server.

#include "archive/zip_directory.h"

#include <gtest/gtest.h>

#include "archive_fixtures.h"
#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::archiveFixture;
using testing::readTestFile;

/// Every record of `directory` as "name crc offset size extra-length", or the failure's text.
std::vector<std::string> recordsOf(Result<ZipDirectory> directory) {
  if (!directory) return {"error: " + directory.error().text()};
  std::vector<std::string> records;
  for (uint64_t i = 0; i < directory.value().count(); ++i) {
    Result<ZipRecord> record = directory.value().next();
    if (!record) return {"error: " + record.error().text()};
    const ZipRecord& r = record.value();
    records.push_back(r.Name + " " + std::to_string(r.CRC) + " " + std::to_string(r.LocalHeaderOffset) + " " +
                      std::to_string(r.CompressedSize) + " " + std::to_string(r.Extra.size()));
  }
  return records;
}

/// A zip archive written byte by byte: empty stored entries, where each central record starts, and where
/// the records end.
struct RawZip {
  std::string Bytes;
  std::vector<uint64_t> RecordOffsets;
  uint64_t DirectoryEnd = 0;
};

void put16(std::string& out, uint32_t value) {
  out += static_cast<char>(value & 0xFF);
  out += static_cast<char>(value >> 8 & 0xFF);
}
void put32(std::string& out, uint32_t value) {
  put16(out, value & 0xFFFF);
  put16(out, value >> 16);
}

/// An end record saying that `count` records of `size` bytes start at `offset`, with a comment of
/// `commentLength` bytes to follow.
std::string endRecord(uint32_t count, uint32_t size, uint32_t offset, uint32_t commentLength) {
  std::string end;
  put32(end, 0x06054B50);
  put32(end, 0);
  put16(end, count);
  put16(end, count);
  put32(end, size);
  put32(end, offset);
  put16(end, commentLength);
  return end;
}

/// An archive of empty stored entries called `names`, whose end record's comment is `comment`.
RawZip emptyEntries(const std::vector<std::string>& names, const std::string& comment = "") {
  RawZip zip;
  std::string central;
  for (const std::string& name : names) {
    const auto offset = static_cast<uint32_t>(zip.Bytes.size());
    put32(zip.Bytes, 0x04034B50);
    zip.Bytes += std::string(22, '\0'); // version, flags, method, time, date, CRC, sizes: all zero
    put16(zip.Bytes, static_cast<uint32_t>(name.size()));
    put16(zip.Bytes, 0);
    zip.Bytes += name;
    put32(central, 0x02014B50);
    central += std::string(24, '\0'); // versions, flags, method, time, date, CRC, sizes
    put16(central, static_cast<uint32_t>(name.size()));
    central += std::string(12, '\0'); // extra and comment lengths, disk, attributes
    put32(central, offset);
    central += name;
  }
  const uint64_t start = zip.Bytes.size();
  for (size_t i = 0, at = 0; i < names.size(); at += 46 + names[i].size(), ++i)
    zip.RecordOffsets.push_back(start + at);
  zip.Bytes += central;
  zip.DirectoryEnd = zip.Bytes.size();
  zip.Bytes += endRecord(static_cast<uint32_t>(names.size()), static_cast<uint32_t>(central.size()),
                         static_cast<uint32_t>(start), static_cast<uint32_t>(comment.size()));
  zip.Bytes += comment;
  return zip;
}

TEST(ZipDirectoryTest, TailInMemoryReadsAsTheFile) {
  // The records read from a tail from the directory on equal those read from the file, Zip64 and descriptors
  // included.
  for (const char* name : {"zip64.zip", "descriptors.zip", "stored.zip", "duplicates.zip"}) {
    SCOPED_TRACE(name);
    const std::string path = archiveFixture(name);
    const std::string bytes = readTestFile(path);
    Result<ZipDirectory> file = ZipDirectory::open(path);
    ASSERT_TRUE(file) << file.error().text();
    const uint64_t start = file.value().directoryStart();
    const std::vector<std::string> expected = recordsOf(std::move(file));
    EXPECT_EQ(recordsOf(ZipDirectory::inWindow(bytes.substr(start), start, bytes.size(), "new")), expected);
    EXPECT_EQ(recordsOf(ZipDirectory::inWindow(bytes, 0, bytes.size(), "new")), expected);

    // A tail that starts after the directory finds the end, but not the records.
    Result<ZipDirectory> later =
        ZipDirectory::inWindow(bytes.substr(start + 1), start + 1, bytes.size(), "new");
    ASSERT_TRUE(later) << later.error().text();
    EXPECT_EQ(later.value().directoryStart(), start);
    EXPECT_EQ(recordsOf(std::move(later)),
              std::vector<std::string>{"error: open new: damaged central directory"});
  }
}

TEST(ZipDirectoryTest, LocalHeaderOfAZip64Entry) {
  // A Zip64 entry's local header: its fields, its extra field and its length.
  const std::string path = archiveFixture("zip64.zip");
  Result<ZipDirectory> directory = ZipDirectory::open(path);
  ASSERT_TRUE(directory);
  Result<ZipRecord> record = directory.value().next();
  ASSERT_TRUE(record);
  Result<ZipLocalHeader> local = directory.value().localHeaderOf(record.value());
  ASSERT_TRUE(local) << local.error().text();
  EXPECT_EQ(local.value().Name, "big/z64.txt");
  EXPECT_EQ(local.value().VersionNeeded, 45);
  EXPECT_EQ(local.value().Extra.size(), 20u);
  EXPECT_EQ(local.value().Length, 30u + 11 + 20);
}

TEST(ZipDirectoryTest, TailsThatAreNotAnArchiveEnd) {
  // A tail whose length disagrees with the file, or whose end record claims more than the file holds, is
  // refused.
  const std::string bytes = readTestFile(archiveFixture("stored.zip"));
  Result<ZipDirectory> wrongLength = ZipDirectory::inWindow(bytes, 0, bytes.size() + 1, "new");
  ASSERT_FALSE(wrongLength);
  EXPECT_EQ(wrongLength.error().text(), "open new: the tail at hand is not the end of the file");

  std::string claiming = bytes;
  claiming[claiming.size() - 22 + 12] = '\xff'; // the directory's size
  claiming[claiming.size() - 22 + 13] = '\xff';
  Result<ZipDirectory> tooLarge = ZipDirectory::inWindow(claiming, 0, claiming.size(), "new");
  ASSERT_FALSE(tooLarge);
  EXPECT_EQ(tooLarge.error().text(), "open new: no end of central directory");
}

TEST(ZipDirectoryTest, AnEntryWithoutNameOrExtraInATail) {
  // A 98-byte archive of one entry with an empty name and no extra field reads from a tail in memory.
  const RawZip zip = emptyEntries({""});
  ASSERT_EQ(zip.Bytes.size(), 98u);
  EXPECT_EQ(recordsOf(ZipDirectory::inWindow(zip.Bytes, 0, zip.Bytes.size(), "new")),
            std::vector<std::string>{" 0 0 0 0"});
}

TEST(ZipDirectoryTest, ManyEndRecordsSendingTheSearchThroughTheDirectoryAreRefused) {
  // Hundreds of end records after the real one, each pointing into the directory with one record too many,
  // would each walk most of it: the search stops at its budget and refuses the archive.
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back("e" + std::to_string(1000 + i));
  const RawZip honest = emptyEntries(names);
  std::string decoys;
  for (size_t k = 1; k <= 200; ++k) {
    decoys += endRecord(static_cast<uint32_t>(names.size() - k + 1),
                        static_cast<uint32_t>(honest.DirectoryEnd - honest.RecordOffsets[k]),
                        static_cast<uint32_t>(honest.RecordOffsets[k]), 0);
  }
  const RawZip zip = emptyEntries(names, decoys);
  EXPECT_EQ(recordsOf(ZipDirectory::inWindow(zip.Bytes, 0, zip.Bytes.size(), "new")),
            std::vector<std::string>{"error: open new: ambiguous central directory"});

  // As many end records that point at local headers, as a stored archive's own would, cost one read each:
  // the archive is read.
  std::string stray;
  for (size_t k = 1; k <= 200; ++k) {
    const uint32_t local = static_cast<uint32_t>(k * (30 + names[k].size()));
    stray += endRecord(1, static_cast<uint32_t>(honest.DirectoryEnd) - local, local, 0);
  }
  const RawZip read = emptyEntries(names, stray);
  EXPECT_EQ(recordsOf(ZipDirectory::inWindow(read.Bytes, 0, read.Bytes.size(), "new")).size(), names.size());
}

} // namespace
} // namespace brenvolt
