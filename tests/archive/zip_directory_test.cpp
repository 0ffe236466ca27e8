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

} // namespace
} // namespace brenvolt
