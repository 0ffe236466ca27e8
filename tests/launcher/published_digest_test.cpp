/*
 * Checks the three steps of verifying a download against a digest published beside it: reading the
 * digest out of a text, working out its address from the redirects, and fetching and comparing it.
 * The first two are tested on plain strings, the last with an HttpClient against a local nginx
 * server that serves files from a temporary folder.
 */
#include "launcher/published_digest.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "nginx_server.h"
#include "temp_folder.h"
#include "transfer_test_support.h"

namespace brenvolt {
namespace {

using testing::NginxServer;
using testing::ScopedEnvironment;
using testing::TempFolder;
using testing::writeTestFile;

const std::string kDigest = "a948904f2f0f479b8f8197694b30184b0d2ed1c1cd2a1ec0fb85d299a192a447";
// The same digest as kDigest in capitals: parsing keeps the case, while the comparison in
// checkPublishedDigest ignores it.
const std::string kUpperDigest = "A948904F2F0F479B8F8197694B30184B0D2ED1C1CD2A1EC0FB85D299A192A447";

TEST(PublishedDigestTest, ParseTakesTheFirstTokenWhenItIs64HexCharacters) {
  // Scenario: sha256sum lines in their forms, and texts that hold no digest.
  struct Row {
    std::string Scenario;
    std::string Text;
    std::string Digest;
  };
  // White space alone ends the token. A digest followed directly by "*name" is therefore one token
  // of 69 characters and is refused, and a byte-order mark counts as three extra bytes at the
  // front.
  const std::vector<Row> rows = {
      {"sha256sum line", kDigest + "  OpenJDK17U-jre_x64_mac_hotspot.tar.gz\n", kDigest},
      {"binary-mode mark", kDigest + " *OpenJDK17U-jre.tar.gz\n", kDigest},
      {"digest alone without a line feed", kDigest, kDigest},
      {"uppercase kept as written", kUpperDigest + "\n", kUpperDigest},
      {"leading blank lines and blanks", "\n\r\n \t\n" + kDigest + "\tname\n", kDigest},
      {"63 characters", kDigest.substr(1) + "  name\n", ""},
      {"65 characters", kDigest + "0  name\n", ""},
      {"a non-hex character", "g" + kDigest.substr(1) + "\n", ""},
      {"name first", "name  " + kDigest + "\n", ""},
      {"digest run into the name", kDigest + "*name\n", ""},
      {"byte-order mark", "\xEF\xBB\xBF" + kDigest + "\n", ""},
      {"empty", "", ""},
      {"blanks only", " \n\t\r\n", ""},
  };
  for (const Row& row : rows) EXPECT_EQ(parsePublishedDigest(row.Text), row.Digest) << row.Scenario;
}

TEST(PublishedDigestTest, TheAssetIsTheFirstRedirectsAddress) {
  // Scenario: a direct answer, one redirect, and a redirect on to storage.
  using Addresses = std::vector<std::string>;
  EXPECT_EQ(publishedDigestURL(Addresses{}), "");
  EXPECT_EQ(publishedDigestURL(Addresses{"https://api/x"}), "https://api/x.sha256.txt");
  EXPECT_EQ(publishedDigestURL(Addresses{"https://api/x", "https://gh/a.tar.gz"}),
            "https://gh/a.tar.gz.sha256.txt");
  // The storage address is not used. With its query, the suffix would end up behind "sig=1"
  // instead of the file name.
  EXPECT_EQ(publishedDigestURL(Addresses{"https://api/x", "https://gh/a.tar.gz", "https://store/a?sig=1"}),
            "https://gh/a.tar.gz.sha256.txt");
}

TEST(PublishedDigestTest, CheckFetchesOverHTTPSAndCompares) {
  // Scenario: the published digest against the actual one, from a real server, and each way the check fails.
  TempFolder site;
  ScopedEnvironment environment;
  useTestEnvironment(environment);
  writeTestFile(site / "upper.sha256.txt", "\n" + kUpperDigest + "  a.tar.gz\n");
  writeTestFile(site / "other.sha256.txt", std::string(64, 'a') + "  a.tar.gz\n");
  // 4031 line feeds, 64 digits and a final line feed make exactly 4096 bytes, the longest text
  // accepted. The next file has one line feed more, so only its length can be the reason it is
  // refused.
  writeTestFile(site / "at-limit.sha256.txt", std::string(4096 - 65, '\n') + kDigest + "\n");
  writeTestFile(site / "too-long.sha256.txt", std::string(4097 - 65, '\n') + kDigest + "\n");
  // The first token here is "sha256:", so the digest after it is not looked at.
  writeTestFile(site / "bad.sha256.txt", "sha256: " + kDigest + "\n");
  NginxServer nginx(site.path());
  struct Row {
    std::string URL;
    std::string Error;
  };
  // An empty Error means the check passed. The last two rows are refused for their address, before
  // any request.
  const std::vector<Row> rows = {
      {nginx.url("/upper.sha256.txt"), ""},
      {nginx.url("/at-limit.sha256.txt"), ""},
      {nginx.url("/other.sha256.txt"),
       "SHA-256 mismatch (got " + kDigest + ", expected " + std::string(64, 'a') + ")"},
      {nginx.url("/too-long.sha256.txt"), "could not get the published digest: published digest at " +
                                              nginx.url("/too-long.sha256.txt") + " is too long"},
      {nginx.url("/bad.sha256.txt"), "published digest at " + nginx.url("/bad.sha256.txt") + " is malformed"},
      {nginx.url("/missing.sha256.txt"),
       "could not get the published digest: HTTP 404 getting " + nginx.url("/missing.sha256.txt")},
      {nginx.httpURL("/upper.sha256.txt"),
       "no HTTPS address for the published digest (" + nginx.httpURL("/upper.sha256.txt") + ")"},
      {"", "no HTTPS address for the published digest ()"},
  };
  HttpClient client;
  for (const Row& row : rows)
    EXPECT_EQ(checkPublishedDigest(client, row.URL, kDigest).text(), row.Error) << row.URL;
  // The plain-HTTP address was never asked for.
  const std::string log = nginx.accessLog(6);
  // Equal first and last positions mean the path was logged no more than once, and the HTTPS row
  // accounts for that one. The 6 above is the number of rows with an HTTPS address.
  EXPECT_EQ(log.find("GET /upper.sha256.txt"), log.rfind("GET /upper.sha256.txt")) << log;
}

} // namespace
} // namespace brenvolt
