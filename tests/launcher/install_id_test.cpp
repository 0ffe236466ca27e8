#include "launcher/install_id.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "system/files.h"
#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::modeOf;
using testing::readTestFile;
using testing::TempFolder;
using testing::writeTestFile;

bool isIdentifier(const std::string& text) {
  return text.size() == 32 && text.find_first_not_of("0123456789abcdef") == std::string::npos;
}

TEST(InstallIdTest, MadeOnceAndKept) {
  // Scenario: the first call writes 32 lowercase hex digits (0644, no line end, nothing left beside it);
  // later calls give the same position, its first 16 digits, and leave the file as it is.
  TempFolder folder;
  const std::string path = folder / "install.id";
  Result<uint64_t> first = installPosition(path);
  ASSERT_TRUE(first.ok()) << first.error().text();
  const std::string identifier = readTestFile(path);
  EXPECT_TRUE(isIdentifier(identifier)) << identifier;
  EXPECT_EQ(modeOf(path), 0644);
  EXPECT_EQ(modeOf(path + ".tmp"), -1);
  EXPECT_EQ(first.value(), std::stoull(identifier.substr(0, 16), nullptr, 16));
  EXPECT_EQ(installPosition(path).value(), first.value());
  EXPECT_EQ(readTestFile(path), identifier);

  TempFolder other;
  EXPECT_NE(installPosition(other / "install.id").value(), first.value()); // 2^-64 to fail
}

TEST(InstallIdTest, ReadsTheDigitsAWriterGave) {
  // Scenario: an identifier written by someone else, with white space at its ends, is taken as it is.
  TempFolder folder;
  const std::string path = folder / "install.id";
  writeTestFile(path, " 8000000000000001ffffffffffffffff\n");
  EXPECT_EQ(installPosition(path).value(), 0x8000000000000001u);
  EXPECT_EQ(readTestFile(path), " 8000000000000001ffffffffffffffff\n");
}

TEST(InstallIdTest, WhatIsNoIdentifierIsReplaced) {
  // Scenario: each malformed or unreadable record is replaced by a new identifier; a link in its place is
  // replaced itself, never written through.
  const std::vector<std::string> malformed = {
      "",
      "8000000000000001FFFFFFFFFFFFFFFF",  // capitals
      "8000000000000001ffffffffffffff",    // 30 digits
      "8000000000000001ffffffffffffffff0", // 33
      "8000000000000001fffffffffffffffg",
      "80000000 00000001ffffffffffffffff",
      std::string(300, '0'), // longer than a record
  };
  for (const std::string& content : malformed) {
    SCOPED_TRACE(content);
    TempFolder folder;
    const std::string path = folder / "install.id";
    writeTestFile(path, content);
    ASSERT_TRUE(installPosition(path).ok());
    EXPECT_TRUE(isIdentifier(readTestFile(path))) << readTestFile(path);
  }

  TempFolder folder;
  const std::string path = folder / "install.id";
  writeTestFile(folder / "elsewhere", "8000000000000001ffffffffffffffff");
  ASSERT_FALSE(makeSymlink(folder / "elsewhere", path));
  ASSERT_TRUE(installPosition(path).ok());
  EXPECT_TRUE(linkStatus(path).ok() && S_ISREG(linkStatus(path).value().st_mode));
  EXPECT_EQ(readTestFile(folder / "elsewhere"), "8000000000000001ffffffffffffffff");
}

TEST(InstallIdTest, NoPlaceForOneIsAnError) {
  // Scenario: with no folder to keep it in, there is no identifier, and the error names the record.
  TempFolder folder;
  Result<uint64_t> position = installPosition(folder / "missing/install.id");
  ASSERT_FALSE(position.ok());
  EXPECT_NE(position.error().text().find("install.id"), std::string::npos) << position.error().text();
}

} // namespace
} // namespace brenvolt
