#pragma once
// The checks the unzip and untarGz tests share: an extraction into
// <temp>/Cache judged by its error text and by the whole tree of <temp>, so
// anything that landed beside the destination shows; and the contents of
// the files an extraction wrote.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "archive_fixtures.h"
#include "child_run.h"
#include "system/error.h"
#include "system/files.h"
#include "temp_folder.h"

namespace brenvolt::testing {

using Tree = std::vector<std::string>;
using Extractor = Error (*)(const std::string& archive, const std::string& destination);

/// The fixture of the unzip and untarGz tests: no umask, so modes show as
/// the archive gives them; extractions go to <temp>/Cache, so the tree of
/// <temp> shows anything that landed beside the destination.
class ExtractionTest : public ::testing::Test {
protected:
  void SetUp() override { oldMask_ = ::umask(0); }
  void TearDown() override { ::umask(oldMask_); }

  std::string destination() const { return root_ / "Cache"; }

  TempFolder root_;
  mode_t oldMask_ = 0;
};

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
    for (const auto& [name, content] : files)
      EXPECT_EQ(readTestFile(root / ("Cache/" + name)), content) << name;
  }
}

/// Bounds for an extraction of a hostile archive, far above what a sound one
/// needs: a runaway one is stopped by the system, not by a clock.
inline constexpr ChildLimits kExtractionLimits{60, 256u << 20};

/// Extracts the fixture `archive` into <temp>/Cache in a child held to
/// kExtractionLimits: the child must end normally with the error `expected`
/// ("{dest}" for the destination), and the tree of <temp> must be `tree`.
inline void expectBoundedExtraction(Extractor extract, const std::string& archive,
                                    const std::string& expected, const Tree& tree) {
  SCOPED_TRACE(archive);
  TempFolder root;
  std::string path = archiveFixture(archive);
  std::string destination = root / "Cache";
  ChildOutcome outcome = runInChild(
      [&] {
        std::string text = extract(path, destination).text();
        if (::write(1, text.data(), text.size()) != static_cast<ssize_t>(text.size())) ::_exit(98);
      },
      "", kExtractionLimits);
  ASSERT_EQ(outcome.ExitStatus, 0) << "signal " << outcome.Signal;
  EXPECT_EQ(outcome.Output, fillIn(expected, path, destination));
  EXPECT_EQ(listTree(root.path()), tree);
}

} // namespace brenvolt::testing
