// Reading a zip's layout through a callback that gives byte ranges, as a
// rebuild reads the new version on a server.

#include "archive/zip_layout.h"

#include <gtest/gtest.h>

#include "archive_fixtures.h"
#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::archiveFixture;
using testing::readTestFile;

using Asked = std::vector<ByteRange>;

TEST(ZipLayoutTest, ByteRangesAskedForTheTailThenTheDirectoryBeforeIt) {
  // Each archive is read through its byte ranges as from its file: the tail first, then, for a directory
  // longer than the tail, the bytes from its start to the tail.
  for (const char* name : {"long_directory.zip", "zip64.zip", "stored.zip"}) {
    SCOPED_TRACE(name);
    const std::string path = archiveFixture(name);
    const std::string bytes = readTestFile(path);
    Asked asked;
    auto fetch = [&](const ByteRange& range) -> Result<std::string> {
      asked.push_back(range);
      return bytes.substr(static_cast<size_t>(range.Start), static_cast<size_t>(range.Length));
    };
    Result<ZipLayout> layout = readZipLayout(bytes.size(), fetch, "new");
    ASSERT_TRUE(layout) << layout.error().text();
    Result<ZipLayout> fromFile = readZipFileLayout(path, false);
    ASSERT_TRUE(fromFile) << fromFile.error().text();
    EXPECT_EQ(layout.value().DirectoryStart, fromFile.value().DirectoryStart);
    EXPECT_EQ(layout.value().FileSize, bytes.size());
    ASSERT_EQ(layout.value().Records.size(), fromFile.value().Records.size());
    for (size_t i = 0; i < layout.value().Records.size(); ++i)
      EXPECT_EQ(layout.value().Records[i].Name, fromFile.value().Records[i].Name);

    const uint64_t tailStart = bytes.size() > kZipTailSize ? bytes.size() - kZipTailSize : 0;
    Asked expected = {{static_cast<int64_t>(tailStart), static_cast<int64_t>(bytes.size() - tailStart)}};
    if (layout.value().DirectoryStart < tailStart)
      expected.push_back({static_cast<int64_t>(layout.value().DirectoryStart),
                          static_cast<int64_t>(tailStart - layout.value().DirectoryStart)});
    EXPECT_EQ(asked, expected);
    if (std::string(name) == "long_directory.zip") {
      EXPECT_EQ(asked.size(), 2u);
    }
  }
}

TEST(ZipLayoutTest, AFailedFetchIsTheFailure) {
  // The callback's failure for the bytes before the tail is the reader's.
  const std::string bytes = readTestFile(archiveFixture("long_directory.zip"));
  auto fetch = [&](const ByteRange& range) -> Result<std::string> {
    if (static_cast<size_t>(range.end()) < bytes.size()) return Error("the server is gone");
    return bytes.substr(static_cast<size_t>(range.Start), static_cast<size_t>(range.Length));
  };
  Result<ZipLayout> layout = readZipLayout(bytes.size(), fetch, "new");
  ASSERT_FALSE(layout);
  EXPECT_EQ(layout.error().text(), "the server is gone");
}

} // namespace
} // namespace brenvolt
