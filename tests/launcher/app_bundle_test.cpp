/*
 * Checks how appBundleOf splits an executable's path into bundle folder, executable name and
 * staging folder, and that bundleExecutable joins the first two back into the same path. The paths
 * are plain table text and no files are made for them.
 */
#include "launcher/app_bundle.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace brenvolt {
namespace {

TEST(AppBundleTest, WhichBundleAnExecutableIsIn) {
  // Scenario: an executable's resolved path names the bundle it runs from, with the staging folder beside
  // it, or no bundle at all.
  struct Case {
    std::string Executable;
    std::string Folder; ///< empty: no bundle
    std::string Name, Staging;
  };
  // An accepted path is absolute and ends in <name>.app/Contents/MacOS/<executable>, matched with
  // exact case and a name before ".app". With nested bundles the innermost one counts. The ".."
  // row fails because the folder just above the last MacOS is "..", not Contents.
  const std::vector<Case> cases = {
      {"/Applications/Brenvolt.app/Contents/MacOS/Brenvolt", "/Applications/Brenvolt.app", "Brenvolt",
       "/Applications/.Brenvolt.app.update"},
      {"/Users/p/Games/My Brenvolt.app/Contents/MacOS/brenvolt", "/Users/p/Games/My Brenvolt.app", "brenvolt",
       "/Users/p/Games/.My Brenvolt.app.update"},
      {"/Brenvolt.app/Contents/MacOS/Brenvolt", "/Brenvolt.app", "Brenvolt", "/.Brenvolt.app.update"},
      {"/a/Outer.app/Contents/MacOS/Inner.app/Contents/MacOS/x", "/a/Outer.app/Contents/MacOS/Inner.app", "x",
       "/a/Outer.app/Contents/MacOS/.Inner.app.update"},
      {"/usr/local/bin/brenvolt", "", "", ""},
      {"/home/p/dist/brenvolt", "", "", ""},
      {"/Applications/Brenvolt.app/Contents/Resources/Brenvolt", "", "", ""},
      {"/Applications/Brenvolt.app/Contents/MacOS/helpers/Brenvolt", "", "", ""},
      {"/Applications/Brenvolt/Contents/MacOS/Brenvolt", "", "", ""},
      {"/Applications/Brenvolt.APP/Contents/MacOS/Brenvolt", "", "", ""},
      {"/Applications/.app/Contents/MacOS/Brenvolt", "", "", ""},
      {"/Applications/Brenvolt.app/contents/macos/Brenvolt", "", "", ""},
      {"/Contents/MacOS/Brenvolt", "", "", ""},
      {"Brenvolt.app/Contents/MacOS/Brenvolt", "", "", ""},
      {"/Applications/Brenvolt.app/Contents/MacOS/../MacOS/Brenvolt", "", "", ""},
      {"/Applications/Brenvolt.app/Contents/MacOS/", "", "", ""},
  };
  for (const Case& c : cases) {
    std::optional<AppBundle> bundle = appBundleOf(c.Executable);
    if (c.Folder.empty()) {
      // The message is built only when the expectation fails, which is when `bundle` holds a value
      // to read.
      EXPECT_FALSE(bundle) << c.Executable << " gave " << bundle->Folder;
      continue;
    }
    // Has to be an ASSERT, since the lines below dereference `bundle`.
    ASSERT_TRUE(bundle) << c.Executable;
    EXPECT_EQ(bundle->Folder, c.Folder) << c.Executable;
    EXPECT_EQ(bundle->ExecutableName, c.Name) << c.Executable;
    EXPECT_EQ(bundle->Staging, c.Staging) << c.Executable;
    EXPECT_EQ(bundleExecutable(*bundle, bundle->Folder), c.Executable);
  }
}

} // namespace
} // namespace brenvolt
