#include "archive/unzip.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "archive_fixtures.h"
#include "extraction_cases.h"
#include "system/files.h"
#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::archiveFixture;
using testing::ContentCases;
using testing::expectContents;
using testing::expectExtraction;
using testing::ExtractionCase;
using testing::readTestFile;

class UnzipTest : public testing::ExtractionTest {};

TEST_F(UnzipTest, ExtractsOrStopsAsEachArchiveDemands) {
  // Scenario: each fixture archive is unpacked into a fresh Cache folder; the
  // error text and everything on disk afterwards are exactly as expected.
  const std::vector<ExtractionCase> cases = {
      {"traversal.zip",
       false,
       "",
       {"Cache/", "Cache/after.txt", "Cache/b", "Cache/etc/", "Cache/etc/x", "Cache/x"}},
      {"dot_slash.zip", false, "", {"Cache/", "Cache/in.txt"}},
      {"empty_name_file.zip", true, "open {dest}: Is a directory", {"Cache/"}},
      {"dot_file.zip", true, "open {dest}: Is a directory", {"Cache/"}},
      {"duplicates.zip", false, "", {"Cache/", "Cache/d.txt"}},
      {"file_then_folder.zip", false, "mkdir {dest}/a: Not a directory", {"Cache/", "Cache/a"}},
      {"folder_then_file.zip", false, "open {dest}/a: Is a directory", {"Cache/", "Cache/a/"}},
      {"file_then_folder_entry.zip", false, "mkdir {dest}/f: Not a directory", {"Cache/", "Cache/f"}},
      {"symlink.zip", false, "", {"Cache/", "Cache/l"}},
      {"special_files.zip", false, "", {"Cache/", "Cache/device", "Cache/fifo"}},
      {"directories.zip",
       false,
       "",
       {"Cache/", "Cache/a/", "Cache/a/b/", "Cache/a/b/c/", "Cache/dos_dir/", "Cache/dos_unix_bits",
        "Cache/mac_dos_bit", "Cache/ntfs_dir/", "Cache/osx_dir/", "Cache/slash_dir/", "Cache/unix_dir/",
        "Cache/unix_dos_bit", "Cache/vfat_dir/", "Cache/x/", "Cache/x/y/", "Cache/x/y/z.dat"}},
      {"backslash.zip", false, "", {"Cache/", "Cache/a\\b.txt"}},
      {"stored.zip", false, "", {"Cache/", "Cache/s.txt"}},
      {"zip64.zip", false, "", {"Cache/", "Cache/big/", "Cache/big/z64.txt"}},
      {"descriptors.zip", false, "", {"Cache/", "Cache/dd/", "Cache/dd/one.txt", "Cache/dd/two.txt"}},
      {"empty.zip", false, "", {}},
      {"bad_crc.zip",
       false,
       "read {archive} entry bad.txt: CRC error",
       {"Cache/", "Cache/bad.txt", "Cache/first.txt"}},
      {"bad_size.zip",
       false,
       "read {archive} entry bad.txt: length differs from the recorded size",
       {"Cache/", "Cache/bad.txt", "Cache/first.txt"}},
      // A damaged local header fails before the target is opened.
      {"bad_local_header.zip",
       false,
       "read {archive} entry bad.txt: Invalid argument",
       {"Cache/", "Cache/first.txt"}},
      {"bad_local_signature.zip",
       false,
       "open {archive} entry bad.txt: damaged local header",
       {"Cache/", "Cache/first.txt"}},
      // The stored name counts, not the one of a Unicode path field.
      {"unicode_path.zip", false, "", {"Cache/", "Cache/a.txt"}},
      // A name is taken up to a NUL, as any system call would cut it.
      {"nul_name.zip", false, "", {"Cache/", "Cache/a"}},
      // Entries whose data overlap: the first is written, the next refused.
      {"shared_data.zip",
       false,
       "open {archive} entry n001: data overlaps an earlier entry's",
       {"Cache/", "Cache/n000"}},
      {"nested_data.zip",
       false,
       "open {archive} entry inner: data overlaps an earlier entry's",
       {"Cache/", "Cache/outer"}},
      // A second end record that means the same records leaves no doubt.
      {"two_ends.zip", false, "", {"Cache/", "Cache/one.txt"}},
      {"two_directories.zip", false, "open {archive}: ambiguous central directory", {}},
      // A stored jar's own end record is not the archive's.
      {"stored_jar.zip",
       false,
       "",
       {"Cache/", "Cache/lib/", "Cache/lib/game.jar", "Cache/main_file_cache.dat"}},
      {"bzip2_method.zip",
       false,
       "open {archive} entry sub/dir/packed.txt: Compression method not supported",
       {"Cache/", "Cache/first.txt", "Cache/sub/", "Cache/sub/dir/"}},
      {"truncated.zip", false, "open {archive}: Not a zip archive", {}},
      {"zero_bytes.zip", false, "open {archive}: Not a zip archive", {}},
      {"missing.zip", false, "open {archive}: No such file", {}},
  };
  expectExtraction(unzip, cases);
}

TEST_F(UnzipTest, WritesEachEntrysStoredBytes) {
  // Scenario: contents come out as stored, whatever the entry claims to be,
  // and hostile names land where cleaning puts them.
  const ContentCases cases = {
      {"traversal.zip",
       {{"x", "content of ../Cache/x"}, {"etc/x", "content of /etc/x"}, {"b", "content of a/../b"}}},
      {"duplicates.zip", {{"d.txt", "second"}}},
      {"symlink.zip", {{"l", "target.txt"}}},
      {"special_files.zip", {{"fifo", "fifo data"}, {"device", ""}}},
      {"backslash.zip", {{"a\\b.txt", "content of a\\b.txt"}}},
      {"zip64.zip", {{"big/z64.txt", "content of big/z64.txt"}}},
      {"descriptors.zip",
       {{"dd/one.txt", "content of dd/one.txt"}, {"dd/two.txt", std::string(100000, 'x')}}},
      {"stored.zip", {{"s.txt", "content of s.txt"}}},
      {"unicode_path.zip", {{"a.txt", "content of a.txt"}, {"b.txt", "<missing>"}}},
  };
  expectContents(unzip, cases, true);
}

TEST_F(UnzipTest, WritesAStoredJarWhole) {
  // Scenario: a cache that ships its jar stored (uncompressed) installs, and
  // the jar written is a zip archive in its own right.
  ASSERT_FALSE(unzip(archiveFixture("stored_jar.zip"), destination()));
  const std::string unpacked = root_ / "jar";
  ASSERT_FALSE(unzip(destination() + "/lib/game.jar", unpacked));
  EXPECT_EQ(readTestFile(unpacked + "/META-INF/MANIFEST.MF"), "Manifest-Version: 1.0\n");
  EXPECT_EQ(readTestFile(unpacked + "/game/Main.class"), "content of game/Main.class");
}

TEST_F(UnzipTest, KeepsWhatWasReadWhenTheChecksumFails) {
  // Scenario: a CRC-32 mismatch is found only at the end, after the whole
  // content was written; the file stays.
  ASSERT_TRUE(unzip(archiveFixture("bad_crc.zip"), destination()));
  std::string expected;
  for (int i = 0; i < 50; ++i) expected += "the content as read";
  EXPECT_EQ(readTestFile(destination() + "/bad.txt"), expected);
}

TEST_F(UnzipTest, LeavesTheTargetAloneWhenTheLocalHeaderIsDamaged) {
  // Scenario: a file from an earlier install is in the way of an entry whose
  // local header is damaged; the extraction fails and the file is unchanged.
  for (const char* archive : {"bad_local_header.zip", "bad_local_signature.zip"}) {
    SCOPED_TRACE(archive);
    testing::writeTestFile(destination() + "/bad.txt", "from the earlier install", 0644);
    EXPECT_TRUE(unzip(archiveFixture(archive), destination()));
    EXPECT_EQ(readTestFile(destination() + "/bad.txt"), "from the earlier install");
  }
}

TEST_F(UnzipTest, GivesFixedPermissionsAndKeepsThoseOfExistingFiles) {
  // Scenario: new files are 0666 and folders 0755 whatever the archive
  // records; a file that exists is rewritten with its own bits.
  testing::writeTestFile(destination() + "/d.txt", "old content that is longer", 0600);
  ASSERT_FALSE(unzip(archiveFixture("duplicates.zip"), destination()));
  ASSERT_FALSE(unzip(archiveFixture("mode_0755.zip"), destination()));
  ASSERT_FALSE(unzip(archiveFixture("directories.zip"), destination()));

  EXPECT_EQ(testing::modeOf(destination() + "/d.txt"), 0600);
  EXPECT_EQ(readTestFile(destination() + "/d.txt"), "second");
  EXPECT_EQ(testing::modeOf(destination() + "/run.sh"), 0666);
  for (const char* folder : {"unix_dir", "dos_dir", "a", "a/b", "a/b/c", "x/y"}) {
    EXPECT_EQ(testing::modeOf(destination() + "/" + folder), 0755) << folder;
  }
}

} // namespace
} // namespace brenvolt
