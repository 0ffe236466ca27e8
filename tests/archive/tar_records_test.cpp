#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "archive/tar_numbers.h"
#include "archive/tar_pax.h"

namespace brenvolt {
namespace {

using namespace std::string_literals;

TEST(TarRecordsTest, ReadsHeaderNumbersInOctalOrBase256) {
  // Scenario: numeric header fields as writers fill them, and fields that
  // no writer makes, which must be refused rather than misread.
  const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
      {"0000644\0"s, 0644},
      {"    644 "s, 0644},
      {"00000000017\0"s, 017},
      {"77777777777 "s, 077777777777},
      {std::string(12, '\0'), 0},
      {"        "s, 0},
      {"0000000012x\0"s, std::nullopt},
      {"12 3\0"s, std::nullopt},
      {"\0"
       "12"s,
       std::nullopt},
      {"-1"s, std::nullopt},
      {"\x80\0\0\0\0\0\0\x01\0\0\0\0"s, int64_t{1} << 32},
      {"\x80\x7f\xff\xff\xff\xff\xff\xff\xff\0\0\0"s, std::nullopt},
      {"\x80\0\0\0\x7f\xff\xff\xff\xff\xff\xff\xff"s, INT64_MAX},
      {std::string(12, '\xff'), std::nullopt},
      {"\x81\0\0\0\0\0\0\0\0\0\0\x01"s, std::nullopt},
  };
  for (const auto& [field, value] : cases) EXPECT_EQ(parseHeaderNumber(field), value) << field;
}

struct PaxCase {
  std::string Data;
  bool Valid;
  std::optional<std::string> Path;
  std::optional<std::string> LinkPath;
  std::optional<int64_t> Size;
};

TEST(TarRecordsTest, AppliesPaxRecordsOrRefusesTheHeader) {
  // Scenario: the records that change an entry are applied in order, an
  // empty value removes one, unknown keys pass; any record that breaks the
  // "LENGTH KEY=VALUE\n" form refuses the whole header.
  const std::vector<PaxCase> cases = {
      {"12 path=abc\n", true, "abc", {}, {}},
      {"12 path=abc\n16 linkpath=t/u\n11 size=42\n", true, "abc", "t/u", 42},
      {"12 path=abc\n8 path=\n", true, {}, {}, {}},
      {"12 path=abc\n12 path=xyz\n", true, "xyz", {}, {}},
      {"30 mtime=1577836800.123456789\n13 uname=Ann\n", true, {}, {}, {}},
      {"12 path=a=b\n", true, "a=b", {}, {}},
      {"12 path=abc\n\0\0\0\0"s, true, "abc", {}, {}},
      {"", true, {}, {}, {}},
      {"11 path=abc\n", false, {}, {}, {}},
      {"13 path=abc\n", false, {}, {}, {}},
      {"12 path=abcd", false, {}, {}, {}},
      {"12 pathXabc\n", false, {}, {}, {}},
      {"7 =abc\n", false, {}, {}, {}},
      {"x path=abc\n", false, {}, {}, {}},
      {"12path=abc\n", false, {}, {}, {}},
      {"12 path=a\0c\n"s, false, {}, {}, {}},
      {"12 size=-42\n", false, {}, {}, {}},
      {"99999999999999999999 path=a\n", false, {}, {}, {}},
      {"12 path=abc\nrest", false, {}, {}, {}},
      {"25 GNU.sparse.numbytes=5\n", false, {}, {}, {}},
      {"23 GNU.sparse.offset=1\n23 GNU.sparse.offset=2\n", false, {}, {}, {}},
      {"21 GNU.sparse.map=1,\n", false, {}, {}, {}},
  };
  for (const PaxCase& row : cases) {
    SCOPED_TRACE(row.Data);
    PaxAttributes attributes;
    Error error = addPaxRecords(row.Data, attributes);
    EXPECT_EQ(error.text(), row.Valid ? "" : "pax record not valid");
    // The same data arriving one byte at a time reads the same.
    PaxAttributes streamed;
    PaxRecords records(streamed);
    Error streamError;
    for (char byte : row.Data) {
      if (!streamError) streamError = records.feed(std::string_view(&byte, 1));
    }
    if (!streamError) streamError = records.finish();
    EXPECT_EQ(streamError.text(), error.text());
    if (!row.Valid) continue;
    EXPECT_EQ(attributes.Path, row.Path);
    EXPECT_EQ(attributes.LinkPath, row.LinkPath);
    EXPECT_EQ(attributes.Size, row.Size);
    EXPECT_EQ(streamed.Path, row.Path);
    EXPECT_EQ(streamed.LinkPath, row.LinkPath);
    EXPECT_EQ(streamed.Size, row.Size);
  }
}

TEST(TarRecordsTest, PassesOverUnusedRecordsAndBoundsUsedOnes) {
  // Scenario: records of unused kinds may be of any size, and keys longer
  // than any used one are passed over; a used record beyond its bound is
  // refused with its key.
  const std::string longValue(3 << 20, 'c');
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"3145745 comment=" + longValue + "\n12 path=abc\n", ""},
      {"54 SCHILY.xattr.user.a.very.long.attribute.name=value\n12 path=abc\n", ""},
      {"44 size=" + std::string(33, '0') + "42\n12 path=abc\n", "pax record size larger than 32 bytes"},
      {"1048591 path=" + std::string((1 << 20) + 1, 'p') + "\n", "pax record path larger than 1048576 bytes"},
  };
  for (const auto& [data, expected] : cases) {
    SCOPED_TRACE(data.substr(0, 60));
    PaxAttributes attributes;
    EXPECT_EQ(addPaxRecords(data, attributes).text(), expected);
    if (expected.empty()) {
      EXPECT_EQ(attributes.Path, "abc");
    }
  }
}

} // namespace
} // namespace brenvolt
