#include "archive/untar_gz.h"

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
using testing::modeOf;
using testing::readTestFile;
using testing::Tree;

class UntarGzTest : public testing::ExtractionTest {};

/// The bytes of the fixtures' small generator (archive_fixtures.py).
std::string pseudoRandom(size_t size) {
  std::string out(size, '\0');
  uint32_t x = 1;
  for (char& byte : out) {
    x = (x * 1103515245u + 12345u) & 0x7FFFFFFFu;
    byte = static_cast<char>((x >> 16) & 0xFF);
  }
  return out;
}

const std::string kLongName = std::string(99, 'd') + "/" + std::string(99, 'e') + "/" + std::string(100, 'f');

TEST_F(UntarGzTest, ExtractsOrStopsAsEachArchiveDemands) {
  // Scenario: each fixture archive is unpacked into a fresh Cache folder; the
  // error text and everything on disk afterwards are exactly as expected.
  const Tree justOne = {"Cache/", "Cache/one.txt"};
  const std::vector<ExtractionCase> cases = {
      {"traversal.tar.gz",
       false,
       "",
       {"Cache/", "Cache/after.txt", "Cache/b", "Cache/etc/", "Cache/etc/x", "Cache/x"}},
      {"links.tar.gz",
       false,
       "",
       {"Cache/", "Cache/a/", "Cache/a/b/", "Cache/a/b/l -> ../c/f", "Cache/after.txt", "Cache/d -> .",
        "Cache/f", "Cache/full/", "Cache/full/x", "Cache/over -> d/f", "Cache/self -> ../Cache"}},
      {"link_at_destination.tar.gz", true, "", {"Cache/"}},
      {"nul_flag.tar.gz", false, "", {"Cache/", "Cache/lib/", "Cache/lib/x"}},
      {"long_pax.tar.gz",
       false,
       "",
       {"Cache/", "Cache/" + kLongName.substr(0, 99) + "/", "Cache/" + kLongName.substr(0, 199) + "/",
        "Cache/" + kLongName}},
      {"long_gnu.tar.gz",
       false,
       "",
       {"Cache/", "Cache/" + kLongName.substr(0, 99) + "/", "Cache/" + kLongName.substr(0, 199) + "/",
        "Cache/" + kLongName}},
      {"special.tar.gz", false, "", {"Cache/", "Cache/after.txt", "Cache/regular"}},
      // Contiguous files, the old sparse form and unknown type flags make
      // nothing; a "0" flag is a regular file even with a trailing "/".
      {"odd_types.tar.gz", false, "", {"Cache/", "Cache/zero_flag"}},
      {"byte_names.tar.gz", false, "", {"Cache/", "Cache/short-\xC3\xA9", "Cache/\xFF.bin"}},
      {"sparse.tar.gz", false, "", {"Cache/", "Cache/holes.bin"}},
      {"duplicates.tar.gz", false, "", {"Cache/", "Cache/d.txt"}},
      {"file_then_folder.tar.gz", false, "mkdir {dest}/a: Not a directory", {"Cache/", "Cache/a"}},
      {"folder_then_file.tar.gz", false, "open {dest}/a: Is a directory", {"Cache/", "Cache/a/"}},
      {"file_then_folder_entry.tar.gz", false, "mkdir {dest}/f: Not a directory", {"Cache/", "Cache/f"}},
      {"dot_dir.tar.gz", false, "", {"Cache/", "Cache/in.txt"}},
      {"dot_file.tar.gz", true, "open {dest}: Is a directory", {"Cache/"}},
      {"two_members.tar.gz", false, "", {"Cache/", "Cache/one.txt", "Cache/two.txt"}},
      // A member's trailer split between two reads of the file.
      {"members_across_reads.tar.gz", false, "", {"Cache/", "Cache/big.bin"}},
      {"bad_member_crc.tar.gz", false, "gunzip {archive}: incorrect data check", justOne},
      {"truncated.tar.gz",
       false,
       "gunzip {archive}: unexpected end of data",
       {"Cache/", "Cache/first.txt", "Cache/noise.bin"}},
      {"garbage_after_end.tar.gz", false, "", justOne},
      {"cut_after_end.tar.gz", false, "", justOne},
      {"bad_trailer_after_end.tar.gz", false, "", justOne},
      {"zero_then_header.tar.gz", false, "untar {archive}: data after a single zero block", justOne},
      {"one_zero_block.tar.gz", false, "", justOne},
      {"no_end_marker.tar.gz", false, "", justOne},
      {"cut_in_padding.tar.gz", false, "", justOne},
      {"cut_in_data.tar.gz", false, "untar {archive}: data ends inside an entry", justOne},
      {"cut_in_header.tar.gz", false, "untar {archive}: data ends inside a header", justOne},
      {"bad_checksum.tar.gz", false, "untar {archive}: header at byte 1024: checksum mismatch", justOne},
      // The end rules hold after entries that make nothing, too.
      {"global_then_zero_block.tar.gz", false, "untar {archive}: data after a single zero block", justOne},
      {"volume_then_zero_block.tar.gz", false, "untar {archive}: data after a single zero block", justOne},
      {"global_then_end.tar.gz", false, "", justOne},
      {"global_not_applied.tar.gz", false, "", justOne},
      {"zero_block_then_cut.tar.gz", false, "untar {archive}: data ends inside a header", justOne},
      {"special_then_end.tar.gz", false, "", justOne},
      // However many special headers come in a row, the entry after them is
      // read as an entry and its data as data.
      {"many_pax_headers.tar.gz", false, "", {"Cache/", "Cache/f"}},
      {"many_mixed_headers.tar.gz", false, "", {"Cache/", "Cache/f"}},
      // Every kind that makes nothing is passed over with any data it
      // carries, whatever the data looks like.
      {"skipped_kinds.tar.gz",
       false,
       "",
       {"Cache/", "Cache/after_contiguous", "Cache/after_dumpdir", "Cache/after_global", "Cache/after_hard",
        "Cache/after_label", "Cache/after_label_with_data", "Cache/after_lower", "Cache/after_multi",
        "Cache/after_old_sparse", "Cache/after_solaris", "Cache/after_unknown"}},
      // Links, devices, folders and FIFOs have no data whatever their size
      // field says: the next header follows theirs.
      {"sized_dataless_kinds.tar.gz",
       false,
       "",
       {"Cache/", "Cache/after_block", "Cache/after_char", "Cache/after_fifo", "Cache/after_folder",
        "Cache/after_hard", "Cache/after_nul_folder", "Cache/after_symlink", "Cache/folder/",
        "Cache/nul_folder/", "Cache/one.txt", "Cache/symlink -> one.txt"}},
      {"long_link_then_file.tar.gz", false, "", {"Cache/", "Cache/kfile"}},
      {"linkpath_then_file.tar.gz", false, "", {"Cache/", "Cache/pfile"}},
      // A pax header of any size is read; only the records in use are kept,
      // each within its bound.
      {"pax_large_comment.tar.gz", false, "", justOne},
      // Crafted headers: one line each, and nothing read beyond them.
      {"pax_path_too_large.tar.gz",
       false,
       "untar {archive}: header at byte 0: pax record path larger than 1048576 bytes",
       {}},
      {"pax_bad_length.tar.gz", false, "untar {archive}: header at byte 0: pax record not valid", {}},
      {"pax_bad_size.tar.gz", false, "untar {archive}: header at byte 0: pax record not valid", {}},
      {"pax_nul_in_path.tar.gz", false, "untar {archive}: header at byte 0: pax record not valid", {}},
      {"size_not_a_number.tar.gz", false, "untar {archive}: header at byte 1024: size field not valid",
       justOne},
      {"size_negative.tar.gz", false, "untar {archive}: header at byte 1024: size field not valid", justOne},
      {"size_beyond_data.tar.gz",
       false,
       "untar {archive}: data ends inside an entry",
       {"Cache/", "Cache/huge", "Cache/one.txt"}},
      {"sparse_overlap.tar.gz", false, "untar {archive}: header at byte 1024: sparse map not valid", {}},
      {"sparse_too_many.tar.gz", false, "untar {archive}: header at byte 1024: sparse map not valid", {}},
      {"sparse_beyond_size.tar.gz", false, "untar {archive}: header at byte 1024: sparse map not valid", {}},
      {"only_end_marker.tar.gz", false, "", {}},
      {"no_tar_data.tar.gz", false, "", {}},
      {"plain.tar", false, "gunzip {archive}: incorrect header check", {}},
      {"zero_bytes.tar.gz", false, "gunzip {archive}: unexpected end of data", {}},
      {"short_header.tar.gz", false, "gunzip {archive}: unexpected end of data", {}},
      {"missing.tar.gz", false, "open {archive}: No such file or directory", {}},
  };
  expectExtraction(untarGz, cases);
}

TEST_F(UntarGzTest, WritesEntryDataAndWritesThroughEarlierLinks) {
  // Scenario: file contents come out whole, long names included; a file
  // entry under a link made earlier lands where the link leads.
  const ContentCases cases = {
      {"traversal.tar.gz",
       {{"x", "content of ../Cache/x"}, {"etc/x", "content of /etc/x"}, {"b", "content of a/../b"}}},
      {"links.tar.gz", {{"f", "through over"}, {"full/x", "content of full/x"}}},
      {"long_pax.tar.gz", {{kLongName, "content of " + kLongName}}},
      {"long_gnu.tar.gz", {{kLongName, "content of " + kLongName}}},
      {"nul_flag.tar.gz", {{"lib/x", "content of lib/x"}}},
      {"duplicates.tar.gz", {{"d.txt", "second"}}},
      {"two_members.tar.gz", {{"one.txt", "content of one.txt"}, {"two.txt", "content of two.txt"}}},
      {"members_across_reads.tar.gz", {{"big.bin", pseudoRandom(600000)}}},
      {"bad_trailer_after_end.tar.gz", {{"one.txt", "content of one.txt"}}},
      {"cut_in_padding.tar.gz", {{"one.txt", "hello"}}},
      {"cut_in_data.tar.gz", {{"one.txt", "hel"}}},
      {"odd_types.tar.gz", {{"zero_flag", ""}}},
      {"long_link_then_file.tar.gz", {{"kfile", "regular after K"}}},
      {"linkpath_then_file.tar.gz", {{"pfile", "regular with linkpath"}}},
      {"skipped_kinds.tar.gz",
       {{"after_multi", "content of after_multi"}, {"after_hard", "content of after_hard"}}},
      {"sized_dataless_kinds.tar.gz",
       {{"after_hard", "content of after_hard"}, {"after_nul_folder", "content of after_nul_folder"}}},
  };
  expectContents(untarGz, cases, false);
}

TEST_F(UntarGzTest, FillsTheHolesOfSparseEntriesWithZeros) {
  // Scenario: a file stored in a pax sparse form (the map in the data, in
  // one record, or in offset and length records) comes out at its full
  // length, data at its offsets and zeros between.
  std::string expected(20000, '\0');
  expected.replace(1000, 100, std::string(100, 'A'));
  expected.replace(9000, 50, std::string(50, 'B'));
  const ContentCases cases = {
      {"sparse.tar.gz", {{"holes.bin", expected}}},
      {"sparse_map_record.tar.gz", {{"holes.bin", expected}}},
      {"sparse_offset_records.tar.gz", {{"holes.bin", expected}}},
  };
  expectContents(untarGz, cases, true);
}

TEST_F(UntarGzTest, KeepsThePartWrittenWhenTheStreamIsCut) {
  // Scenario: the gzip stream ends in the middle of a large entry; the file
  // being written keeps what arrived, the entries before stay whole.
  EXPECT_TRUE(untarGz(archiveFixture("truncated.tar.gz"), destination()));
  EXPECT_EQ(readTestFile(destination() + "/first.txt"), "content of first.txt");
  Result<struct stat> partial = statPath(destination() + "/noise.bin");
  ASSERT_TRUE(partial);
  EXPECT_GT(partial.value().st_size, 0);
  EXPECT_LT(partial.value().st_size, 300000);
}

TEST_F(UntarGzTest, ComputesPermissionsFromTheEntryMode) {
  // Scenario: files get their mode with owner read/write added, folders with
  // owner rwx added; special bits are dropped; folders made on the way are
  // 0755 and keep that when their own entry comes later.
  ASSERT_FALSE(untarGz(archiveFixture("modes.tar.gz"), destination()));
  const std::vector<std::pair<std::string, int>> expected = {
      {"m0755", 0755},   {"m0400", 0600},           {"m4755", 0755},
      {"d0555", 0755},   {"d0500", 0700},           {"p", 0750},
      {"p/q", 0750},     {"p/q/r", 0750},           {"made", 0755},
      {"made/on", 0755}, {"made/on/way.txt", 0644},
  };
  for (const auto& [name, mode] : expected) EXPECT_EQ(modeOf(destination() + "/" + name), mode) << name;
}

TEST_F(UntarGzTest, KeepsThePermissionOfAFileThatExists) {
  // Scenario: a later entry for the same file rewrites its content but not
  // its permission bits.
  ASSERT_FALSE(untarGz(archiveFixture("duplicates.tar.gz"), destination()));
  EXPECT_EQ(modeOf(destination() + "/d.txt"), 0644);
  EXPECT_EQ(readTestFile(destination() + "/d.txt"), "second");
}

} // namespace
} // namespace brenvolt
