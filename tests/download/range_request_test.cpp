// Range requests against the fault server's /file/ paths: the tail of a
// file, answers carrying several ranges, and the answers that are refused.

#include "download/range_request.h"

#include <gtest/gtest.h>

#include "fault_server.h"
#include "numbered_bytes.h"
#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::FaultServer;
using testing::numberedBytes;
using testing::TempFolder;
using testing::writeTestFile;

/// Reads `ranges` of the file at `url` through one RangeAnswer; the bytes,
/// or the first failure's text prefixed with "error: ".
std::string readRanges(HttpClient& client, const std::string& url, const WholeBody& file,
                       const std::vector<ByteRange>& ranges) {
  Result<RangeAnswer> answer = RangeAnswer::request(client, url, file, ranges);
  if (!answer) return "error: " + answer.error().text();
  std::string bytes;
  for (const ByteRange& range : ranges) {
    Error error = answer.value().read(range, [&bytes](const char* data, size_t size) {
      bytes.append(data, size);
      return Error();
    });
    if (error) return "error: " + error.text();
  }
  if (Error error = answer.value().finish()) return "error: " + error.text();
  return bytes;
}

TEST(RangeRequestTest, TailThenRangesAreCheckedAgainstWhatWasAsked) {
  // The tail names the file's length and validator; each answer for ranges is taken only when it is exactly
  // what was asked.
  FaultServer server;
  TempFolder temp;
  const std::string content = numberedBytes();
  writeTestFile(temp / "file", content);
  HttpClient client;
  const std::string source = "source=" + temp / "file";

  Result<FileTail> tail = fetchTail(client, server.url("/file/tail?" + source), 1000);
  ASSERT_TRUE(tail) << tail.error().text();
  EXPECT_EQ(tail.value().File.Length, 5000);
  EXPECT_EQ(tail.value().File.Validator, "\"v1\"");
  EXPECT_EQ(tail.value().Start, 4000);
  EXPECT_EQ(tail.value().Bytes, content.substr(4000));

  struct Case {
    std::string options;
    std::vector<ByteRange> ranges;
    std::string expected; // the bytes, or "error: ..."
  };
  const std::vector<ByteRange> three = {{10, 5}, {100, 20}, {4990, 10}};
  const std::string threeBytes = content.substr(10, 5) + content.substr(100, 20) + content.substr(4990, 10);
  const std::vector<Case> cases = {
      {"", three, threeBytes},
      {"", {{200, 300}}, content.substr(200, 300)},
      {"&parts=reorder", three, "error: a part of the multipart answer is not the range asked"},
      {"&parts=overlap", three, "error: a part of the multipart answer is not the range asked"},
      {"&parts=boundary", three, "error: the multipart answer has a wrong boundary"},
      {"&ranges=ignore", three, "error: the server answered a range request with the whole file"},
      {"&lie=start", {{200, 300}}, "error: the answer is not the range asked"},
      {"&lie=length", {{200, 300}}, "error: the answer is not the range asked"},
      {"&after=416", three, "error: HTTP 416 for a range request"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.options);
    // A first request on each path makes the "after" answers count from the ranges.
    const std::string url = server.url("/file/ranges?" + source + test.options);
    std::ignore = client.get(url);
    EXPECT_EQ(readRanges(client, url, tail.value().File, test.ranges), test.expected);
  }
}

TEST(RangeRequestTest, ChangedValidatorAndBadTailsAreRefused) {
  // A file that changed since its tail was read, and tails that are not what was asked, are refused.
  FaultServer server;
  TempFolder temp;
  writeTestFile(temp / "file", numberedBytes());
  writeTestFile(temp / "other", numberedBytes() + "more");
  HttpClient client;
  const std::string source = "source=" + temp / "file";

  const std::string changing = server.url("/file/changing?" + source + "&next=" + temp / "other");
  Result<FileTail> tail = fetchTail(client, changing, 1000);
  ASSERT_TRUE(tail) << tail.error().text();
  EXPECT_EQ(readRanges(client, changing, tail.value().File, {{0, 10}, {20, 10}}),
            "error: the server answered a range request with the whole file");

  struct Case {
    std::string options;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"&ranges=ignore", "the server answered a range request with the whole file"},
      {"&validator=weak", "the server names no strong validator for the file"},
      {"&validator=none", "the server names no strong validator for the file"},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.options);
    Result<FileTail> refused = fetchTail(client, server.url("/file/bad?" + source + test.options), 1000);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().text(), test.expected);
  }
}

} // namespace
} // namespace brenvolt
