#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "archive/untar_gz.h"
#include "archive/unzip.h"
#include "extraction_cases.h"

namespace brenvolt {
namespace {

std::string repeated(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

TEST(DeepNamesTest, FailWithTheFileSystemsAnswerWithinBoundedMemory) {
  // Scenario: entry names nested tens of thousands of folders deep, longer
  // than any path the file system takes: the extraction ends with the file
  // system's own error in a child held to a few hundred MiB and a minute of
  // CPU time, and nothing is made.
  struct Row {
    testing::Extractor Extract;
    std::string Archive;
    std::string Folder; // the folder that can't be made, under the destination
  };
  const std::vector<Row> rows = {
      // One directory entry "a/" repeated 32767 times.
      {unzip, "deep_folder.zip", repeated("a/", 32766) + "a"},
      // A regular file under "a/" repeated 40000 times, its name in a pax record.
      {untarGz, "deep_path.tar.gz", repeated("a/", 39999) + "a"},
  };
  for (const Row& row : rows) {
    testing::expectBoundedExtraction(row.Extract, row.Archive,
                                     "mkdir {dest}/" + row.Folder + ": File name too long", {});
  }
}

} // namespace
} // namespace brenvolt
