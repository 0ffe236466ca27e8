#include "digest/file_digest.h"

#include <gtest/gtest.h>

#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::TempFolder;
using testing::writeTestFile;

TEST(FileDigest, DigestsOfFileContents) {
  // Scenario: known SHA-256 vectors, including one far longer than a read.
  TempFolder folder;
  struct Row {
    std::string Content;
    std::string Digest;
  };
  const std::vector<Row> rows = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Row& row : rows) {
    const std::string path = folder / "file";
    writeTestFile(path, row.Content);
    Result<std::string> digest = fileSHA256(path);
    ASSERT_TRUE(digest.ok()) << digest.error().text();
    EXPECT_EQ(digest.value(), row.Digest) << row.Content.size() << " bytes";
  }
}

TEST(FileDigest, UnreadablePathsGiveNoDigestAndTheSystemError) {
  // Scenario: a missing file and a folder give no digest but an error; only the missing one is "not found".
  TempFolder folder;
  const std::string missing = folder / "missing";
  Result<std::string> ofMissing = fileSHA256(missing);
  EXPECT_FALSE(ofMissing.ok());
  EXPECT_EQ(ofMissing.error().text(), "open " + missing + ": No such file or directory");
  EXPECT_TRUE(ofMissing.error().isNotFound());

  Result<std::string> ofFolder = fileSHA256(folder.path());
  EXPECT_FALSE(ofFolder.ok());
  EXPECT_EQ(ofFolder.error().text(), "read " + folder.path() + ": Is a directory");
  EXPECT_FALSE(ofFolder.error().isNotFound());
}

TEST(FileDigest, AStoppedDigestGivesNoDigest) {
  // Scenario: a digest asked to stop gives an error, never a digest of part of the file; one never stopped
  // gives the whole file's digest.
  TempFolder folder;
  const std::string path = folder / "file";
  writeTestFile(path, std::string(1000000, 'a'));
  std::atomic<bool> stop{false};
  Result<std::string> whole = fileSHA256(path, stop);
  ASSERT_TRUE(whole.ok()) << whole.error().text();
  EXPECT_EQ(whole.value(), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0");
  stop = true;
  Result<std::string> stopped = fileSHA256(path, stop);
  EXPECT_FALSE(stopped.ok());
  EXPECT_EQ(stopped.error().text(), "digest " + path + ": stopped");
}

TEST(FileDigest, DigestTextsCompareWithoutLetterCase) {
  // Scenario: letter case is ignored, white space and length are not.
  struct Row {
    std::string A, B;
    bool Same;
  };
  const std::vector<Row> rows = {
      {"", "", true},
      {"ba7816BF", "BA7816bf", true},
      {"ba7816bf", "ba7816be", false},
      {" ba7816bf", "ba7816bf", false},
      {"", "ba7816bf", false},
  };
  for (const Row& row : rows) EXPECT_EQ(sameDigest(row.A, row.B), row.Same) << row.A << " / " << row.B;
}

} // namespace
} // namespace brenvolt
