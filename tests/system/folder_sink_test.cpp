#include "system/folder_sink.h"

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "system/files.h"
#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::readTestFile;
using testing::TempFolder;
using testing::writeTestFile;

/// A sink over <temp>/in, opened by descriptor, holding links planted
/// before: "out" to an outside folder, "up" climbing out, "abs" absolute to
/// a folder inside, "sub" a real folder, "alias" to "sub", "file" to an
/// outside file.
struct PlantedFolder {
  PlantedFolder() {
    writeTestFile(outside / "keep", "outside");
    writeTestFile(temp / "in/sub/keep", "inside");
    for (const auto& [name, text] :
         std::vector<std::pair<std::string, std::string>>{{"out", outside.path()},
                                                          {"up", "../.."},
                                                          {"abs", temp / "in/sub"},
                                                          {"alias", "sub"},
                                                          {"file", outside / "keep"}}) {
      EXPECT_EQ(::symlink(text.c_str(), (temp / ("in/" + name)).c_str()), 0);
    }
  }
  FolderSink sink() const {
    return FolderSink(Fd(::open((temp / "in").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)), temp / "in");
  }
  TempFolder temp;
  TempFolder outside;
};

TEST(FolderSinkTest, NoNameLeadsOutsideTheFolder) {
  // Scenario: files and folders written through names that meet a planted link: a link leading outside is
  // an error and nothing outside changes; links inside are followed.
  struct Row {
    std::string Name;
    std::string Error; // "{in}" for the folder; empty: written
    std::string Lands; // where the file lands, under the folder
  };
  const std::vector<Row> rows = {
      {"out/keep", "open {in}/out: link leads outside", ""},
      {"up/keep", "open {in}/up: link leads outside", ""},
      {"file", "open {in}/file: link leads outside", ""},
      {"abs/keep", "", "sub/keep"},
      {"alias/keep", "", "sub/keep"},
      {"alias/../new", "", "new"},
      {"sub/new", "", "sub/new"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.Name);
    PlantedFolder planted;
    FolderSink sink = planted.sink();
    Result<Fd> file = sink.openFile(row.Name, 0644);
    if (row.Error.empty()) {
      ASSERT_TRUE(file) << file.error().text();
      ASSERT_EQ(::write(file.value().get(), "written", 7), 7);
      EXPECT_EQ(readTestFile(planted.temp / ("in/" + row.Lands)), "written");
    } else {
      std::string expected = row.Error;
      expected.replace(expected.find("{in}"), 4, planted.temp / "in");
      EXPECT_EQ(file ? "" : file.error().text(), expected);
    }
    EXPECT_EQ(readTestFile(planted.outside / "keep"), "outside");
  }
}

TEST(FolderSinkTest, FoldersAreNeverMadeThroughALinkOutside) {
  // Scenario: folders made beneath a planted link that leads outside: an error, nothing made outside; a link
  // put in place of a file replaces the link itself.
  PlantedFolder planted;
  FolderSink sink = planted.sink();
  EXPECT_EQ(sink.makeFolders("out/x/y", 0755).text(),
            "mkdir " + (planted.temp / "in/out") + ": link leads outside");
  EXPECT_EQ(sink.makeFolders("up/x", 0755).text(),
            "mkdir " + (planted.temp / "in/up") + ": link leads outside");
  EXPECT_FALSE(linkStatus(planted.outside / "x").ok());
  EXPECT_FALSE(sink.makeFolders("alias/x/y", 0700));
  EXPECT_TRUE(linkStatus(planted.temp / "in/sub/x/y").ok());
  EXPECT_FALSE(sink.makeLink("file", "sub/keep"));
  EXPECT_EQ(readTestFile(planted.temp / "in/file"), "inside");
  EXPECT_EQ(readTestFile(planted.outside / "keep"), "outside");
}

} // namespace
} // namespace brenvolt
