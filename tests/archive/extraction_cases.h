#pragma once
// The checks the unzip and untarGz tests share: an extraction into
// <temp>/Cache judged by its error text and by the whole tree of <temp>, so
// anything that landed beside the destination shows; and the contents of
// the files an extraction wrote.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "archive_fixtures.h"
#include "system/error.h"
#include "system/files.h"
#include "temp_folder.h"

namespace brenvolt::testing {

using Tree = std::vector<std::string>;
using Extractor = Error (*)(const std::string& archive, const std::string& destination);

struct ExtractionCase {
  std::string Archive;
  bool DestinationExists;
  std::string Error; // "{archive}" and "{dest}" stand for the paths
  Tree Expected;     // the tree beside and beneath the destination
};

inline void expectExtraction(Extractor extract, const std::vector<ExtractionCase>& cases) {
  for (const ExtractionCase& row : cases) {
    SCOPED_TRACE(row.Archive);
    TempFolder root;
    std::string destination = root / "Cache";
    if (row.DestinationExists) {
      ASSERT_FALSE(makeFolders(destination, 0755));
    }
    std::string archive = archiveFixture(row.Archive);

    Error error = extract(archive, destination);

    EXPECT_EQ(error.text(), fillIn(row.Error, archive, destination));
    EXPECT_EQ(listTree(root.path()), row.Expected);
  }
}

/// Archive → the files it must leave in Cache, with their contents.
using ContentCases = std::vector<std::pair<std::string, std::vector<std::pair<std::string, std::string>>>>;

/// Extracts each archive into a fresh Cache folder and compares the files;
/// with `mustSucceed` the extraction itself must succeed too.
inline void expectContents(Extractor extract, const ContentCases& cases, bool mustSucceed) {
  for (const auto& [archive, files] : cases) {
    SCOPED_TRACE(archive);
    TempFolder root;
    Error error = extract(archiveFixture(archive), root / "Cache");
    if (mustSucceed) {
      ASSERT_FALSE(error) << error.text();
    }
    for (const auto& [name, content] : files) EXPECT_EQ(readTestFile(root / ("Cache/" + name)), content) << name;
  }
}

} // namespace brenvolt::testing
