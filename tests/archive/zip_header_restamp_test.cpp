// Local headers rebuilt for entries that a new build only re-stamped: the
// previous header with the new time, checked against what real zip writers
// make.

#include "archive/zip_header_restamp.h"

#include <gtest/gtest.h>

#include <functional>

#include "archive/zip_layout.h"
#include "run_tool.h"
#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::readTestFile;
using testing::runTool;
using testing::TempFolder;

/// Info-ZIP's zip (extended timestamps with access times, Unix owners; no
/// folder entries, whose access time the zipping itself moves), and Python's
/// zipfile (no extra fields), each run on the same files stamped with `time`
/// (seconds since 1970).
const std::vector<std::pair<std::string, std::string>> kWriters = {
    {"zip", "cd \"$1\" && touch -d @\"$3\" a.txt dir/b.bin dir/c.bin && rm -f \"$2\" && "
            "zip -q -r -D \"$2\" a.txt dir"},
    {"python", "cd \"$1\" && touch -d @\"$3\" a.txt dir/b.bin dir/c.bin && python3 -c '"
               "import sys, zipfile\n"
               "with zipfile.ZipFile(sys.argv[1], \"w\", zipfile.ZIP_DEFLATED) as z:\n"
               "    for name in (\"a.txt\", \"dir/b.bin\", \"dir/c.bin\"): z.write(name)\n"
               "' \"$2\""},
};

TEST(ZipHeaderRestampTest, RebuildsWhatRealWritersMakeOneDayLater) {
  // Scenario: the same files zipped again a day later by each writer: every rebuilt header is the new one.
  for (const auto& [writer, script] : kWriters) {
    SCOPED_TRACE(writer);
    TempFolder temp;
    testing::writeTestFile(temp / "files/a.txt", "some text, some text, some text");
    testing::writeTestFile(temp / "files/dir/b.bin", std::string(5000, 'b'));
    testing::writeTestFile(temp / "files/dir/c.bin", "c");
    runTool("sh", {"-c", script, "sh", temp / "files", temp / "1.zip", "1700000000"});
    runTool("sh", {"-c", script, "sh", temp / "files", temp / "2.zip", "1700086402"});
    Result<ZipLayout> previous = readZipFileLayout(temp / "1.zip", true);
    Result<ZipLayout> next = readZipFileLayout(temp / "2.zip", true);
    ASSERT_TRUE(previous && next);
    const std::string nextBytes = readTestFile(temp / "2.zip");
    ASSERT_EQ(next.value().Records.size(), 3u);
    for (size_t i = 0; i < next.value().Records.size(); ++i) {
      const ZipRecord& record = next.value().Records[i];
      ASSERT_EQ(record.Name, previous.value().Records[i].Name);
      ASSERT_NE(record.ModDate, previous.value().Records[i].ModDate);
      std::optional<std::string> rebuilt =
          restampedLocalHeader(previous.value().LocalHeaders[i], previous.value().Records[i], record);
      ASSERT_TRUE(rebuilt) << record.Name;
      EXPECT_EQ(*rebuilt, nextBytes.substr(record.LocalHeaderOffset, next.value().LocalHeaders[i].Length))
          << record.Name;
    }
  }
}

/// An extended-timestamp field holding `times` (the first the modification time).
std::string timestamps(std::vector<uint32_t> times) {
  std::string field = {'U', 'T', static_cast<char>(1 + 4 * times.size()), '\0',
                       static_cast<char>(times.size() == 1 ? 1 : 3)};
  for (uint32_t time : times) {
    for (int shift = 0; shift < 32; shift += 8) field += static_cast<char>(time >> shift & 0xFF);
  }
  return field;
}

TEST(ZipHeaderRestampTest, NoGuessWhereThePreviousEntryDoesNotFollowThePattern) {
  // Scenario: each way the previous entry or the new record departs from a re-stamp gives no header.
  ZipRecord previous;
  previous.Name = "a.txt";
  previous.VersionNeeded = 20;
  previous.Method = 8;
  previous.ModTime = 100;
  previous.ModDate = 200;
  previous.Extra = timestamps({1000});
  ZipLocalHeader local{20, 0, 8, 100, 200, "a.txt", timestamps({1000, 1000}), 0};
  ZipRecord record = previous;
  record.ModTime = 300;
  record.Extra = timestamps({2000});
  ASSERT_TRUE(restampedLocalHeader(local, previous, record));

  struct Row {
    std::string Scenario;
    std::function<void(ZipLocalHeader&, ZipRecord&, ZipRecord&)> Change;
  };
  const std::vector<Row> rows = {
      {"the previous local header has another time than its record",
       [](ZipLocalHeader& l, ZipRecord&, ZipRecord&) { l.ModTime = 101; }},
      {"the previous local header has another modification time than its record",
       [](ZipLocalHeader& l, ZipRecord&, ZipRecord&) {
         l.Extra = timestamps({999, 1000});
       }},
      {"the new record has another name",
       [](ZipLocalHeader&, ZipRecord&, ZipRecord& r) { r.Name = "b.txt"; }},
      {"the new record has other flags", [](ZipLocalHeader&, ZipRecord&, ZipRecord& r) { r.Flags = 8; }},
      {"the new record has another extra field beside the time",
       [](ZipLocalHeader&, ZipRecord&, ZipRecord& r) { r.Extra += std::string("\x01\x02\x00\x00", 4); }},
      {"the new record has no extended timestamp",
       [](ZipLocalHeader&, ZipRecord&, ZipRecord& r) { r.Extra.clear(); }},
      {"the previous local extra fields are malformed",
       [](ZipLocalHeader& l, ZipRecord&, ZipRecord&) { l.Extra += "UT"; }},
  };
  for (const Row& row : rows) {
    ZipLocalHeader changedLocal = local;
    ZipRecord changedPrevious = previous;
    ZipRecord changedRecord = record;
    row.Change(changedLocal, changedPrevious, changedRecord);
    EXPECT_FALSE(restampedLocalHeader(changedLocal, changedPrevious, changedRecord)) << row.Scenario;
  }
}

} // namespace
} // namespace brenvolt
