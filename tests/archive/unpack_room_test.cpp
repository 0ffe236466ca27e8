#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "archive/untar_gz.h"
#include "archive/unzip.h"
#include "extraction_cases.h"
#include "small_volume.h"

namespace brenvolt {
namespace {

TEST(UnpackRoomTest, AnUnpackingLeavesTheDiskReserveFree) {
  // Scenario: 5 MiB of zeros, packed in a few KB, unpacked on a 4 MiB volume (its reserve: 5 %, 0.2 MB): a
  // zip, whose entries declare their lengths, is refused before its first entry; a tar.gz, which declares
  // none, stops where it would reach the reserve. One line each, naming the archive.
  struct Row {
    testing::Extractor Extract;
    std::string Archive;
    std::string Error; // "{archive}" stands for the archive's path
    std::string First; // what became of the archive's first file
  };
  const std::vector<Row> rows = {
      {unzip, "five_mib.zip",
       "not enough free disk space for the contents of {archive}: needs 5.2 MB, 4.0 MB free", "<missing>"},
      {untarGz, "five_mib.tar.gz",
       "not enough free disk space for the contents of {archive}: needs more than the 4.0 MB free",
       "content of first.txt"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Archive);
    testing::TempFolder root;
    const std::string archive = testing::archiveFixture(row.Archive);
    testing::ChildOutcome outcome = testing::runInChild([&] {
      const std::string volume = root / "small";
      if (std::string failure = testing::mountSmallVolume(volume, 4 << 20); !failure.empty()) {
        std::printf("%s\n", failure.c_str());
        std::fflush(stdout);
        return;
      }
      Error failure = row.Extract(archive, volume + "/Cache");
      std::printf("%s|%s\n", failure.text().c_str(),
                  testing::readTestFile(volume + "/Cache/first.txt").c_str());
      std::fflush(stdout);
    });
    EXPECT_EQ(outcome.Output, testing::fillIn(row.Error, archive, "") + "|" + row.First + "\n");
  }
}

} // namespace
} // namespace brenvolt
