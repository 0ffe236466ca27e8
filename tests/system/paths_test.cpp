#include "system/paths.h"

#include <gtest/gtest.h>

namespace brenvolt {
namespace {

TEST(PathsTest, CleanPath) {
  // Cleaning is textual: runs of "/", ".", ".." and trailing "/".
  struct Case {
    const char* input;
    const char* expected;
  };
  const Case cases[] = {
      {"", "."},    {"/", "/"},           {"a//b", "a/b"},   {"a/./b/", "a/b"}, {"/a/b/../c", "/a/c"},
      {"/..", "/"}, {"/../x", "/x"},      {"a/../..", ".."}, {"../x", "../x"},  {"a/../../x", "../x"},
      {"./", "."},  {"a/b\\c", "a/b\\c"},
  };
  for (const Case& c : cases) EXPECT_EQ(cleanPath(c.input), c.expected) << c.input;
}

TEST(PathsTest, JoinPath) {
  // Joining drops empty parts and keeps a leading "/" of a later part beneath the first.
  EXPECT_EQ(joinPath({"/home/p", "Brenvolt"}), "/home/p/Brenvolt");
  EXPECT_EQ(joinPath({"/dest", "/etc/x"}), "/dest/etc/x");
  EXPECT_EQ(joinPath({"/dest", ""}), "/dest");
  EXPECT_EQ(joinPath({"/dest", "a/../b"}), "/dest/b");
  EXPECT_EQ(joinPath({"", ""}), "");
  EXPECT_EQ(joinPath({"/jdk\n", "bin", "java"}), "/jdk\n/bin/java");
}

TEST(PathsTest, BaseAndParent) {
  // The last element and what comes before it.
  EXPECT_EQ(baseName("/a/b/c/"), "c");
  EXPECT_EQ(baseName("c"), "c");
  EXPECT_EQ(parentPath("/a/b/c"), "/a/b");
  EXPECT_EQ(parentPath("/a"), "/");
  EXPECT_EQ(parentPath("a"), ".");
}

TEST(PathsTest, IsWithinComparesWholeElementsByteForByte) {
  // Confinement: the folder itself passes; siblings and other letter case do not.
  struct Case {
    const char* path;
    bool within;
  };
  const Case cases[] = {
      {"/x/Cache", true},    {"/x/Cache/a", true},   {"/x/Cache/../Cache/a", true},
      {"/x/cache/a", false}, {"/x/Cache2/a", false}, {"/x/Cache/../a", false},
      {"/x", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isWithin(c.path, "/x/Cache"), c.within) << c.path;
  EXPECT_TRUE(isWithin("/anything", "/"));
}

} // namespace
} // namespace brenvolt
