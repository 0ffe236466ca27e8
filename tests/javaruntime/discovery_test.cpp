/*
 * Checks which java program findBundledJava and findJava settle on, using small file trees built
 * in temporary folders. The first two tests call findBundledJava directly, one with a table of
 * trees and one with unusual roots. The FindJavaTest fixture points findJava at places inside its
 * own temporary folder and replaces PATH; each test then fills some of those places and compares
 * the path returned. PATH, the JAVA_HOME_ variables and the current folder belong to the whole
 * process, so what a test changes there has to be put back.
 */
#include "javaruntime/discovery.h"

#include <unistd.h>

#include <cstdlib>
#include <gtest/gtest.h>

#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::TempFolder;
using testing::writeTestFile;

// `text` is stored in the link as given, so it may be relative to the link's own folder or name
// nothing at all. Writing the .keep file first makes the parent folder, without which symlink
// would fail. A failed ASSERT_EQ leaves only this helper, and the calling test carries on.
void makeLink(const std::string& text, const std::string& path) {
  writeTestFile(path + ".keep", "");
  ASSERT_EQ(::symlink(text.c_str(), path.c_str()), 0) << path;
}

TEST(FindBundledJavaTest, WalkOrderAndMatchRule) {
  // Pre-order, byte order, links never followed, only a folder named exactly "bin".
  struct Case {
    const char* name;
    std::vector<std::string> files;                         // relative paths made as executables
    std::vector<std::pair<std::string, std::string>> links; // text, relative path
    std::string expected;                                   // relative to the root; empty for none
  };
  // Bytes decide the order, so "Jdk" (J is 0x4A) comes before "jdk" (j is 0x6A). In the linked
  // folder row "alink" sorts before "real", so a walk that entered links would answer
  // alink/bin/java instead.
  const std::vector<Case> cases = {
      {"any depth", {"a/b/c/bin/java"}, {}, "a/b/c/bin/java"},
      {"directly under root", {"bin/java"}, {}, "bin/java"},
      {"name in capitals", {"x/bin/JAVA"}, {}, "x/bin/JAVA"},
      {"Bin is not bin", {"x/Bin/java", "x/BIN/java"}, {}, ""},
      {"folder named java is searched", {"bin/java/bin/java"}, {}, "bin/java/bin/java"},
      {"capital sorts first", {"jdk/bin/java", "Jdk/bin/java"}, {}, "Jdk/bin/java"},
      {"byte order of versions", {"rt17/bin/java", "rt11/bin/java"}, {}, "rt11/bin/java"},
      {"pre-order before deeper", {"a/z/bin/java", "b/bin/java"}, {}, "a/z/bin/java"},
      {"dangling link accepted", {}, {{"/nowhere", "bin/java"}}, "bin/java"},
      {"linked folder not entered", {"real/bin/java"}, {{"real", "alink"}}, "real/bin/java"},
      {"only a link to a runtime", {}, {{"/usr", "jdk"}}, ""},
      {"nothing", {"bin/javac", "lib/java"}, {}, ""},
  };
  for (const Case& c : cases) {
    TempFolder temp;
    const std::string root = temp / "jre";
    writeTestFile(root + "/.keep", "");
    for (const std::string& file : c.files) writeTestFile(root + "/" + file, "", 0755);
    for (const auto& [text, path] : c.links) makeLink(text, root + "/" + path);
    EXPECT_EQ(findBundledJava(root), c.expected.empty() ? "" : root + "/" + c.expected) << c.name;
  }
}

TEST(FindBundledJavaTest, RootCases) {
  // A missing root, a root that is a link, and an unreadable folder beneath it.
  TempFolder temp;
  EXPECT_EQ(findBundledJava(temp / "missing"), "");
  writeTestFile(temp / "real/bin/java", "", 0755);
  makeLink(temp / "real", temp / "jre");
  EXPECT_EQ(findBundledJava(temp / "jre"), "");
  // The root itself is tested too: a file whose path ends in bin/java is its own answer.
  EXPECT_EQ(findBundledJava(temp / "real/bin/java"), temp / "real/bin/java");
}

// Builds the five places of findJava in a temporary folder.
class FindJavaTest : public ::testing::Test {
protected:
  void SetUp() override {
    oldPath_ = std::getenv("PATH");
    locations_.JavaHomeTool = testing::supportDir() + "/standins/java_home";
    locations_.FixedPaths.clear();
    for (int i = 1; i <= 6; ++i)
      locations_.FixedPaths.push_back(temp_ / ("fixed" + std::to_string(i) + "/java"));
    locations_.RegisteredRuntimes = temp_ / "JavaVirtualMachines";
    ::setenv("PATH", (temp_ / "emptybin").c_str(), 1);
    // Values inherited from the shell would otherwise let the java_home tool give answers the test
    // never set.
    for (const char* name : {"JAVA_HOME_17", "JAVA_HOME_11", "JAVA_HOME_DEFAULT"}) ::unsetenv(name);
  }
  void TearDown() override {
    ::setenv("PATH", oldPath_.c_str(), 1);
    for (const char* name : {"JAVA_HOME_17", "JAVA_HOME_11", "JAVA_HOME_DEFAULT", "JAVA_HOME_LOG"}) {
      ::unsetenv(name);
    }
  }
  std::string find() { return findJava(temp_ / "install/jre", locations_); }

  TempFolder temp_;
  JavaLocations locations_;
  std::string oldPath_;
};

// Places are filled from the last to the first and nothing is removed, so the answer changes only
// because the newly filled place ranks higher.
TEST_F(FindJavaTest, PlacesInOrder) {
  // Each place wins over every later one; removing it reveals the next.
  writeTestFile(temp_ / "JavaVirtualMachines/jdk-17.jdk/Contents/Home/bin/java", "", 0755);
  writeTestFile(temp_ / "JavaVirtualMachines/jdk-11.jdk/Contents/Home/bin/java", "", 0755);
  EXPECT_EQ(find(), temp_ / "JavaVirtualMachines/jdk-11.jdk/Contents/Home/bin/java");

  writeTestFile(temp_ / "fixed4/java", "");
  writeTestFile(temp_ / "fixed6/java", "");
  EXPECT_EQ(find(), temp_ / "fixed4/java");

  writeTestFile(temp_ / "pathbin/java", "", 0755);
  ::setenv("PATH", (temp_ / "missing:" + temp_ / "pathbin").c_str(), 1);
  EXPECT_EQ(find(), temp_ / "pathbin/java");

  writeTestFile(temp_ / "home11/bin/java", "", 0755);
  ::setenv("JAVA_HOME_11", (temp_ / "home11").c_str(), 1);
  EXPECT_EQ(find(), temp_ / "home11/bin/java");

  writeTestFile(temp_ / "install/jre/jdk/Contents/Home/bin/java", "", 0755);
  EXPECT_EQ(find(), temp_ / "install/jre/jdk/Contents/Home/bin/java");
}

TEST_F(FindJavaTest, JavaHomeToolRequestsAndTrimming) {
  // "17" first, then "11", then no argument; the answer's line end is trimmed.
  ::setenv("JAVA_HOME_LOG", (temp_ / "tool.log").c_str(), 1);
  ::setenv("JAVA_HOME_17", (temp_ / "no-bin-java").c_str(), 1);
  // JAVA_HOME_17 names a folder that was never made and JAVA_HOME_11 is unset, so only the third
  // request, without arguments, leads to a java file.
  writeTestFile(temp_ / "default/bin/java", "");
  ::setenv("JAVA_HOME_DEFAULT", (temp_ / "default").c_str(), 1);
  EXPECT_EQ(find(), temp_ / "default/bin/java");
  EXPECT_EQ(testing::readTestFile(temp_ / "tool.log"), "-v|17|\n-v|11|\n|\n");
}

TEST_F(FindJavaTest, PassedOverPlaces) {
  // A relative PATH match ends that step; a dangling fixed path is passed over; nothing gives empty.
  writeTestFile(temp_ / "cwdbin/java", "", 0755);
  writeTestFile(temp_ / "pathbin/java", "", 0755);
  char* old = ::getcwd(nullptr, 0);
  // The PATH set next begins with an empty entry, which means the current folder, so cwdbin/java
  // is met first as a relative match and pathbin/java is not reached.
  ASSERT_EQ(::chdir((temp_ / "cwdbin").c_str()), 0);
  ::setenv("PATH", (":" + temp_ / "pathbin").c_str(), 1);
  writeTestFile(temp_ / "fixed1/.keep", "");
  makeLink(temp_ / "nowhere", temp_ / "fixed1/java");
  EXPECT_EQ(find(), "");
  writeTestFile(temp_ / "fixed2/java", "");
  EXPECT_EQ(find(), temp_ / "fixed2/java");
  ASSERT_EQ(::chdir(old), 0);
  std::free(old);
  ::setenv("PATH", (temp_ / "emptybin").c_str(), 1);
  locations_.JavaHomeTool = temp_ / "no-such-tool";
  EXPECT_EQ(find(), temp_ / "fixed2/java");
}

TEST_F(FindJavaTest, RegisteredRuntimesTakeAnyEntry) {
  // Entries of every kind count, in byte order; a missing folder gives nothing.
  EXPECT_EQ(find(), "");
  // A dot (0x2E) sorts before "a" (0x61), and .hidden needs no .jdk ending to count.
  writeTestFile(temp_ / "JavaVirtualMachines/.hidden/Contents/Home/bin/java", "");
  writeTestFile(temp_ / "JavaVirtualMachines/a.jdk/Contents/Home/bin/java", "");
  EXPECT_EQ(find(), temp_ / "JavaVirtualMachines/.hidden/Contents/Home/bin/java");
}

} // namespace
} // namespace brenvolt
