// How the pieces a rebuild fetches are grouped into range requests: by
// count, by the Range field's length, and by the bytes a slow link gets
// within one exchange.

#include <gtest/gtest.h>

#include "delta/file_assembly.h"

namespace brenvolt {
namespace {

using namespace std::chrono_literals;

FilePiece server(int64_t start, int64_t length) { return {PieceSource::Fetched, {start, length}, 0, {}}; }
FilePiece copy(int64_t start, int64_t length) { return {PieceSource::Previous, {start, length}, 0, {}}; }

TEST(RangeGroupingTest, RequestsCarryWhatTheFloorRateGetsInOneExchange) {
  // At 1000 bytes a second and a 1-second exchange limit, each request asks for at most 1000 bytes.
  HttpOptions options;
  options.FloorRate = 1000;
  options.ExchangeLimit = 1000ms;
  using Requests = std::vector<std::vector<ByteRange>>;
  struct Case {
    const char* name;
    std::vector<FilePiece> pieces;
    Requests expected; // empty: refused
  };
  const std::vector<Case> cases = {
      {"two pieces in one request",
       {server(0, 300), copy(300, 5000), server(5300, 700)},
       Requests{{{0, 300}, {5300, 700}}}},
      {"a long piece split across requests",
       {server(0, 300), copy(300, 100), server(400, 1900)},
       Requests{{{0, 300}, {400, 700}}, {{1100, 1000}}, {{2100, 200}}}},
      {"more than three requests carry", {server(0, 2500), copy(2500, 10), server(2510, 501)}, {}},
  };
  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    Result<Requests> requests = rangeRequestsFor(test.pieces, options);
    if (test.expected.empty()) {
      ASSERT_FALSE(requests);
      EXPECT_EQ(requests.error().text(), "the plan asks for too many ranges");
      continue;
    }
    ASSERT_TRUE(requests) << requests.error().text();
    EXPECT_EQ(requests.value(), test.expected);
  }

  // Without a floor rate only the count and the field's length bound a request.
  options.FloorRate = 0;
  Result<Requests> unbounded =
      rangeRequestsFor({server(0, 2500), copy(2500, 10), server(2510, 501)}, options);
  ASSERT_TRUE(unbounded);
  EXPECT_EQ(unbounded.value(), (Requests{{{0, 2500}, {2510, 501}}}));
}

} // namespace
} // namespace brenvolt
