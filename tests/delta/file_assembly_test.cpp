// A file assembled from a previous version, its tail and ranges fetched from
// the fault server's /file/ paths: what it writes, and the plans and answers
// it refuses without touching the target.

#include "delta/file_assembly.h"

#include <gtest/gtest.h>

#include "digest/file_digest.h"
#include "fault_server.h"
#include "numbered_bytes.h"
#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::FaultServer;
using testing::numberedBytes;
using testing::readTestFile;
using testing::TempFolder;
using testing::writeTestFile;

TEST(FileAssemblyTest, PiecesFromEachSourceOrTheTargetStaysAsItWas) {
  // Each row assembles the file from its sources; a refusal leaves the target as it was, no temporary file.
  FaultServer server;
  TempFolder temp;
  const std::string content = numberedBytes();
  writeTestFile(temp / "new", content);
  // The previous version holds bytes [1000, 2500) of the new one at its start.
  writeTestFile(temp / "previous", content.substr(1000, 1500) + "older");
  const std::string target = temp / "target";
  const std::string digest = fileSHA256(temp / "new").value();
  HttpClient client;

  using Source = PieceSource;
  const std::vector<FilePiece> plan = {{Source::Fetched, {0, 1000}, 0, {}},
                                       {Source::Previous, {1000, 1500}, 0, {}},
                                       {Source::Fetched, {2500, 1500}, 0, {}},
                                       {Source::Tail, {4000, 1000}, 0, {}}};
  struct Case {
    std::string name;
    std::string options; ///< of the file's answers
    std::vector<FilePiece> pieces;
    std::string digest;
    std::string expected; ///< the error text ("{url}": the file's address), empty when the file is written
  };
  const std::vector<Case> cases = {
      {"every source", "", plan, digest, ""},
      {"only the server",
       "",
       {{Source::Fetched, {0, 4000}, 0, {}}, {Source::Tail, {4000, 1000}, 0, {}}},
       digest,
       ""},
      {"a previous piece past that file's end",
       "",
       {{Source::Fetched, {0, 1000}, 0, {}},
        {Source::Previous, {1000, 1500}, 100, {}},
        {Source::Fetched, {2500, 2500}, 0, {}}},
       digest,
       "the plan does not fit the files"},
      {"a tail piece before the tail",
       "",
       {{Source::Fetched, {0, 3500}, 0, {}}, {Source::Tail, {3500, 1500}, 0, {}}},
       digest,
       "the plan does not fit the files"},
      {"a plan short of the file's end",
       "",
       {{Source::Fetched, {0, 4000}, 0, {}}},
       digest,
       "the plan does not fit the files"},
      {"a server refusing the ranges", "&after=416", plan, digest, "HTTP 416 for a range request"},
      {"a short answer",
       "&short=1",
       {{Source::Fetched, {0, 4000}, 0, {}}, {Source::Tail, {4000, 1000}, 0, {}}},
       digest,
       "Get \"{url}\": transfer closed with 1 bytes remaining to read"},
      {"a digest mismatch", "", plan, std::string(64, '0'),
       "SHA-256 mismatch (got " + digest + ", expected " + std::string(64, '0') + ")"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeTestFile(target, "as it was");
    const std::string url =
        server.url("/file/" + std::to_string(&c - cases.data()) + "?source=" + temp / "new" + c.options);
    Result<FileTail> tail = fetchTail(client, url, 1000);
    ASSERT_TRUE(tail) << tail.error().text();
    const ExpectedFile expectedFile{.Digest = c.digest, .MostBytes = -1};
    Result<std::optional<WholeFileAnswer>> assembled =
        assembleFile(client, url, tail.value(), c.pieces, temp / "previous", target, expectedFile, {});
    const Error failure = assembled ? Error() : assembled.error();
    if (assembled) {
      EXPECT_FALSE(assembled.value()) << "the ranges were answered with the whole file";
    }
    std::string expected = c.expected;
    if (size_t at = expected.find("{url}"); at != std::string::npos) expected.replace(at, 5, url);
    EXPECT_EQ(failure.text(), expected);
    EXPECT_EQ(readTestFile(target), expected.empty() ? content : "as it was");
    EXPECT_EQ(readTestFile(target + ".tmp"), "<missing>");
  }
}

} // namespace
} // namespace brenvolt
