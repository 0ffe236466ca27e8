// A manifest in a build with the publisher's key: the signature, the expiry
// and the serial, from strings and against nginx.

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "digest/ed25519.h"
#include "fault_server.h"
#include "manifest/manifest_expiry.h"
#include "manifest/manifest_stamp.h"
#include "manifest/signature_address.h"
#include "manifest/signed_manifest.h"
#include "nginx_server.h"
#include "signing_key.h"
#include "system/base64.h"
#include "temp_folder.h"
#include "transfer_test_support.h"

namespace brenvolt {
namespace {

using namespace std::chrono;
using testing::NginxServer;
using testing::TempFolder;
using testing::writeTestFile;

// Takes two digits at a time, so "d75a" gives the bytes 0xd7 and 0x5a. The bound i + 1 < size
// drops an unpaired last digit, and an empty text gives no bytes. A pair that doesn't start like a
// hex number makes std::stoi throw, which fails the test calling it.
std::string fromHex(const std::string& hex) {
  std::string bytes;
  for (size_t i = 0; i + 1 < hex.size(); i += 2)
    bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
  return bytes;
}

// ed25519Verify takes raw bytes here, not base64, and answers with a plain bool. A wrong length is
// therefore expected to give false just as a wrong signature does.
TEST(SignatureTest, Ed25519VerifiesTheReferenceVectors) {
  // Scenario: the published Ed25519 test vectors verify; a changed message, signature or key doesn't.
  const std::string key1 = fromHex("d75a980182b10ab7d54bfed3c964073a0ee172f3daa62325af021a68f707511a");
  const std::string signature1 = fromHex("e5564300c360ac729086e2cc806e828a84877f1eb8e5d974d873e065224901555fb"
                                         "8821590a33bacc61e39701cf9b46bd25bf5f0595bbe"
                                         "24655141438e7a100b");
  const std::string key2 = fromHex("3d4017c3e843895a92b70aa74d1b7ebc9c982ccf2ec4968cc0cd55f12af4660c");
  const std::string signature2 = fromHex("92a009a9f0d4cab8720e820b5f642540a2b27b5416503f8fb3762223ebdb69da085"
                                         "ac1e43e15996e458f3613d0f11d8c387b2eaeb4302a"
                                         "eeb00d291612bb0c00");
  std::string flipped = signature2;
  // Byte 10 lies in the first 32 bytes of the signature, its R half, so the S half stays as
  // published. XOR with 1 is sure to change the byte, whatever its value.
  flipped[10] ^= 1;
  struct Case {
    std::string Key, Message, Signature;
    bool Valid;
  };
  // The false rows start from the valid second vector and spoil one input: the message, a
  // signature bit, the key, then the length of key or signature. substr(1) leaves 31 of 32 key
  // bytes and 63 of 64 signature bytes.
  const std::vector<Case> cases = {
      {key1, "", signature1, true},
      {key2, "\x72", signature2, true},
      {key2, "\x73", signature2, false},
      {key2, "\x72", flipped, false},
      {key1, "\x72", signature2, false},
      {key2.substr(1), "\x72", signature2, false},
      {key2, "\x72", signature2.substr(1), false},
  };
  // The row number identifies a failure because keys, messages and signatures are raw bytes that
  // would print badly.
  for (size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(ed25519Verify(cases[i].Key, cases[i].Message, cases[i].Signature), cases[i].Valid)
        << "row " << i;
  }
}

TEST(SignatureTest, ExpiryTimesNameRealDatesInOneForm) {
  // Scenario: only "YYYY-MM-DDTHH:MM:SSZ" naming a real date and time parses; it formats back the same.
  const std::vector<std::string> good = {"2027-01-31T00:00:00Z", "2024-02-29T23:59:59Z",
                                         "2000-02-29T12:00:00Z", "1970-01-01T00:00:00Z",
                                         "9999-12-31T23:59:59Z"};
  for (const std::string& text : good) {
    std::optional<sys_seconds> time = parseExpiryTime(text);
    // ASSERT rather than EXPECT, since the next line dereferences the optional.
    ASSERT_TRUE(time) << text;
    EXPECT_EQ(formatExpiryTime(*time), text);
  }
  // Checks the value itself, which the round trip above can't: a parser and formatter sharing the
  // same error would still agree. One day is 86400 s, plus one second gives 86401.
  EXPECT_EQ(parseExpiryTime("1970-01-02T00:00:01Z")->time_since_epoch().count(), 86401);
  // 1900 divides by 100 but not by 400, so it has no February 29, while 2000 in the good list has
  // one. The row with the leading plus drops a digit of the seconds and so keeps the valid length
  // of 20 characters; a check of the length alone would let it through. Hour 24 and the leap
  // second 60 are refused too.
  const std::vector<std::string> bad = {
      "2027-02-30T00:00:00Z",   "2023-02-29T00:00:00Z",      "1900-02-29T00:00:00Z",  "2027-13-01T00:00:00Z",
      "2027-00-10T00:00:00Z",   "2027-01-00T00:00:00Z",      "2027-01-31T25:00:00Z",  "2027-01-31T24:00:00Z",
      "2027-01-31T00:60:00Z",   "2027-12-31T23:59:60Z",      "2027-01-31T00:00:00",   "2027-01-31T00:00:00z",
      "2027-01-31 00:00:00Z",   "2027-01-31T00:00:00+00:00", "2027-1-31T00:00:00Z",   " 2027-01-31T00:00:00Z",
      "2027-01-31T00:00:00.0Z", "+2027-01-31T00:00:0Z",      "２027-01-31T00:00:00Z", "",
  };
  for (const std::string& text : bad) EXPECT_FALSE(parseExpiryTime(text)) << text;
}

TEST(SignatureTest, StampFollowsTheManifestKeyRules) {
  // Scenario: "expires" and "serial" match exactly then case-folded, the last wins, null changes nothing,
  // nested keys and other kinds don't count, and a serial is a plain integer from 1 to 2^53.
  struct Case {
    std::string Body;
    std::optional<std::string> Expires;
    // Empty means there is no usable serial. A missing key, a wrong kind, a number out of range
    // and a broken body all look the same here.
    std::optional<uint64_t> Serial;
  };
  // A later value of the wrong kind clears an earlier good one: 7 then "8" leaves nothing, whereas
  // 7 then null leaves 7. The upper bound is inclusive: 9007199254740992 is 2^53 and counts, one
  // more doesn't. Only the first JSON value is read, so a second object after it is ignored, but
  // an object cut off after its serial gives nothing. The long s literal is split in two because a
  // hex escape swallows the hex digits that follow, and the e of "erial" is one.
  const std::vector<Case> cases = {
      {R"({"expires":"E","serial":7})", "E", 7},
      {R"({"EXPIRES":"E","Serial":7})", "E", 7},
      {"{\"\xC5\xBF"
       "erial\":7}",
       std::nullopt, 7}, // the long s folds to s
      {R"({"serial":7,"serial":8})", std::nullopt, 8},
      {R"({"serial":7,"SERIAL":8,"serial":9})", std::nullopt, 9},
      {R"({"serial":7,"serial":null})", std::nullopt, 7},
      {R"({"serial":7,"serial":"8"})", std::nullopt, std::nullopt},
      {R"({"expires":"E","expires":5})", std::nullopt, std::nullopt},
      {R"({"expires":"E","expires":{"a":1}})", std::nullopt, std::nullopt},
      {R"({"expires":"E","expires":["x"]})", std::nullopt, std::nullopt},
      {R"({"inner":{"expires":"E","serial":3}})", std::nullopt, std::nullopt},
      {R"({"inner":[{"serial":3}],"serial":4})", std::nullopt, 4},
      {R"({"serial":0})", std::nullopt, std::nullopt},
      {R"({"serial":-1})", std::nullopt, std::nullopt},
      {R"({"serial":9007199254740992})", std::nullopt, 9007199254740992},
      {R"({"serial":9007199254740993})", std::nullopt, std::nullopt},
      {R"({"serial":99999999999999999999999})", std::nullopt, std::nullopt},
      {R"({"serial":5.0})", std::nullopt, std::nullopt},
      {R"({"serial":5e0})", std::nullopt, std::nullopt},
      {R"({"serial":true})", std::nullopt, std::nullopt},
      {R"({"serial":5} {"serial":6})", std::nullopt, 5},
      {R"([{"serial":5}])", std::nullopt, std::nullopt},
      {R"(null)", std::nullopt, std::nullopt},
      {R"({"serial":5,)", std::nullopt, std::nullopt},
      {"", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    // Decoding returns a stamp and no error even for a broken or empty body, so a caller has to
    // look at the two fields to learn whether they can be used.
    ManifestStamp stamp = decodeManifestStamp(c.Body);
    EXPECT_EQ(stamp.Expires, c.Expires) << c.Body;
    EXPECT_EQ(stamp.Serial, c.Serial) << c.Body;
  }
}

TEST(SignatureTest, SignatureAddressEndsThePathWithSig) {
  // Scenario: ".sig" goes at the end of the manifest address's path, before its query or fragment.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"https://h/version.json", "https://h/version.json.sig"},
      {"https://h/version.json?channel=stable", "https://h/version.json.sig?channel=stable"},
      {"https://h/v/version.json?a=1&b=/x.json", "https://h/v/version.json.sig?a=1&b=/x.json"},
      {"https://h/version.json#top", "https://h/version.json.sig#top"},
      {"https://h:8443/version.json?x#y", "https://h:8443/version.json.sig?x#y"},
      {"https://h/", "https://h/.sig"},
      {"https://h", "https://h/.sig"},
      {"https://h?channel=stable", "https://h/.sig?channel=stable"},
      {"http://user:pw@h/version.json", "http://user:pw@h/version.json.sig"},
  };
  for (const auto& [manifest, signature] : cases)
    EXPECT_EQ(signatureAddress(manifest), signature) << manifest;
}

/// A publisher's key made for the test, and a second one that is not trusted.
class SignedManifestTest : public ::testing::Test {
protected:
  SignedManifestTest()
      : key_(createSigningKey(keys_ / "publisher.pem").value()),
        stranger_(createSigningKey(keys_ / "stranger.pem").value()) {}

  // The result is base64 text of 88 letters for the 64 signature bytes, with no line feed at its
  // end. Tests that write signature files add one themselves.
  std::string signatureOf(const std::string& body, const SigningKey& key) const {
    return key.sign(body).value();
  }

  // The time is fixed at midnight UTC on 2026-06-01, so the outcomes don't depend on the day the
  // tests run. The default recorded serial 0 lies below the smallest valid serial, 1, and so turns
  // no valid manifest away.
  ManifestTrust trust(uint64_t recorded = 0) const {
    return ManifestTrust{key_.publicKeyText(), recorded, sys_days(2026y / 6 / 1)};
  }

  // Must stay declared before the two keys: members are built in declaration order, and both keys
  // are created at paths inside this folder.
  TempFolder keys_;
  // Its public half is what trust() hands out, so signatures by this key are the ones expected to
  // verify.
  SigningKey key_;
  // A working key that trust() never names. Its signatures are well formed, which separates "does
  // not match" from "is malformed".
  SigningKey stranger_;
};

TEST_F(SignedManifestTest, EachRefusalHasItsReason) {
  // Scenario: a body and signature file, checked at 2026-06-01 against a recorded serial, give the
  // manifest or exactly one refusal.
  const std::string good = R"({"version":"2","expires":"2026-06-01T00:00:01Z","serial":5})";
  // The body expires one second after the time in trust(), the closest expiry still accepted, and
  // its serial 5 serves both the equal and the lower serial rows.
  const std::string sig = signatureOf(good, key_);
  struct Case {
    std::string Name, Body, SignatureFile;
    uint64_t Recorded;
    // Compared with the whole error text, so a refusal for another reason fails the row as well.
    std::string Refusal; ///< empty: accepted
  };
  // Signs the body with the trusted key, so that the row gets past the signature check and reaches
  // the expiry, serial or field check it is about. A plain mismatch would otherwise hide those
  // refusals. The name and refusal are left for row() to fill in.
  auto signedBody = [&](const std::string& body) { return Case{"", body, signatureOf(body, key_), 0, ""}; };
  // Overwrites the name, refusal and recorded serial of the case it is given, so the 0 and ""
  // inside the braces below are only placeholders. The recorded serial that counts is the last
  // argument of row(): 5 in "equal serial", 6 in "lower serial".
  auto row = [](std::string name, Case c, std::string refusal, uint64_t recorded = 0) {
    c.Name = std::move(name);
    c.Refusal = std::move(refusal);
    c.Recorded = recorded;
    return c;
  };
  std::string lineBroken = sig;
  // Position 44 is the middle of the 88 letters and falls between two groups of four, so the
  // base64 on both sides is intact and the line feed alone is at fault. White space is tolerated
  // around the signature, not within it.
  lineBroken.insert(44, "\n");
  // 64, 65 and 66 bytes all encode to 88 letters and differ only in padding, so the number of
  // letters can't prove the length; the decoded size has to be 64. The row of 64 letters s decoded
  // has that size, reaches the verification and gets "does not match" instead of "malformed".
  // Dropping four letters of a good signature leaves 84, which is 61 bytes. The 5000 spaces are
  // refused although trimming them would leave a good signature, because the file's size limit
  // counts them.
  const std::vector<Case> cases = {
      row("good", {"", good, sig, 0, ""}, ""),
      row("white space around", {"", good, " \r\n\t" + sig + "\n\n", 0, ""}, ""),
      row("equal serial", {"", good, sig, 0, ""}, "", 5),
      row("lower serial", {"", good, sig, 0, ""}, "manifest serial 5 is older than 6", 6),
      row("changed byte", {"", R"({"version":"3","expires":"2026-06-01T00:00:01Z","serial":5})", sig, 0, ""},
          "manifest signature does not match"),
      row("bytes after the value", {"", good + "\n", sig, 0, ""}, "manifest signature does not match"),
      row("another key", {"", good, signatureOf(good, stranger_), 0, ""},
          "manifest signature does not match"),
      row("line break inside", {"", good, lineBroken, 0, ""}, "manifest signature is malformed"),
      row("short", {"", good, sig.substr(4), 0, ""}, "manifest signature is malformed"),
      row("URL alphabet", {"", good, std::string(86, '-') + "==", 0, ""}, "manifest signature is malformed"),
      row("empty", {"", good, "", 0, ""}, "manifest signature is malformed"),
      row("hex", {"", good, std::string(128, 'a'), 0, ""}, "manifest signature is malformed"),
      row("twice", {"", good, sig + sig, 0, ""}, "manifest signature is malformed"),
      row("65 bytes in 88 letters", {"", good, encodeBase64(std::string(65, 's')), 0, ""},
          "manifest signature is malformed"),
      row("66 bytes in 88 letters", {"", good, encodeBase64(std::string(66, 's')), 0, ""},
          "manifest signature is malformed"),
      row("64 bytes that are no signature", {"", good, encodeBase64(std::string(64, 's')), 0, ""},
          "manifest signature does not match"),
      row("over 4 KiB of white space", {"", good, sig + std::string(5000, ' '), 0, ""},
          "manifest signature is malformed"),
      row("no expires", signedBody(R"({"serial":5})"), "manifest has no valid expires"),
      row("February 30", signedBody(R"({"expires":"2027-02-30T00:00:00Z","serial":5})"),
          "manifest has no valid expires"),
      row("expires a number", signedBody(R"({"expires":20270101,"serial":5})"),
          "manifest has no valid expires"),
      row("expired now", signedBody(R"({"expires":"2026-06-01T00:00:00Z","serial":5})"),
          "manifest expired at 2026-06-01T00:00:00Z"),
      row("expired long ago", signedBody(R"({"Expires":"1999-12-31T23:59:59Z","serial":5})"),
          "manifest expired at 1999-12-31T23:59:59Z"),
      row("no serial", signedBody(R"({"expires":"2030-01-01T00:00:00Z"})"), "manifest has no valid serial"),
      row("serial zero", signedBody(R"({"expires":"2030-01-01T00:00:00Z","serial":0})"),
          "manifest has no valid serial"),
      row("serial a string", signedBody(R"({"expires":"2030-01-01T00:00:00Z","serial":"5"})"),
          "manifest has no valid serial"),
      row("undecodable", signedBody(R"({"version":2,"expires":"2030-01-01T00:00:00Z","serial":5})"),
          R"(json: cannot decode number 2 into field "version" of type string)"),
      row("all four launcher keys",
          signedBody(R"({"version":"2","expires":"2026-06-01T00:00:01Z","serial":5,"launcherVersion":"1.1",)"
                     R"("launcherUrl":"https://h/a.zip","launcherSha256":"ab","launcherSize":10})"),
          ""),
      row("launcher without its size",
          signedBody(R"({"expires":"2030-01-01T00:00:00Z","serial":5,"launcherVersion":"1.1",)"
                     R"("launcherUrl":"https://h/a.zip","launcherSha256":"ab"})"),
          "manifest announces a launcher but has no launcherSize"),
      row("launcher size alone",
          signedBody(R"({"expires":"2030-01-01T00:00:00Z","serial":5,"LAUNCHERSIZE":3})"),
          "manifest announces a launcher but has no launcherVersion"),
      row("launcher digest empty",
          signedBody(R"({"expires":"2030-01-01T00:00:00Z","serial":5,"launcherVersion":"1.1",)"
                     R"("launcherUrl":"https://h/a.zip","launcherSha256":"","launcherSize":10})"),
          "manifest announces a launcher but has no launcherSha256"),
  };
  for (const Case& c : cases) {
    Result<SignedManifest> accepted = acceptSignedManifest(c.Body, c.SignatureFile, trust(c.Recorded));
    // An accepted manifest has an empty error text, so this one comparison covers acceptance and
    // refusal alike.
    EXPECT_EQ(accepted.error().text(), c.Refusal) << c.Name;
    // The failed EXPECT above doesn't stop the loop, so ok() is asked again before value() is
    // read. The accepted rows share version 2, serial 5 and the same expiry, which is why the
    // expected values can be constants; a new accepted row must keep to them.
    if (c.Refusal.empty() && accepted.ok()) {
      EXPECT_EQ(accepted.value().Serial, 5u) << c.Name;
      EXPECT_EQ(accepted.value().Record.Version, "2") << c.Name;
      EXPECT_EQ(accepted.value().Expires, "2026-06-01T00:00:01Z") << c.Name;
    }
  }
}

TEST_F(SignedManifestTest, ExpiryComparesInWholeSecondsUpToTheYear9999) {
  // Scenario: a manifest expiring at any valid time up to 9999-12-31T23:59:59Z is taken before that time
  // and refused from it on, far past the year 2262 where the clock's nanoseconds overflow.
  struct Case {
    // Both texts use the manifest's own time form. Now goes through parseExpiryTime, so it has to
    // be a valid time as well.
    std::string Expires, Now;
    bool Taken;
  };
  // A signed 64-bit count of nanoseconds since 1970 ends within the second 2262-04-11T23:47:16Z.
  // That second still fits and 23:47:17 is the first that doesn't, hence the two neighbouring
  // rows. The later years check that the comparison doesn't wrap into the past, and the pairs one
  // second apart that the expiry second itself already counts as expired.
  const std::vector<Case> cases = {
      {"9999-12-31T23:59:59Z", "2026-06-01T00:00:00Z", true},
      {"2400-02-29T00:00:00Z", "2026-06-01T00:00:00Z", true},
      {"2700-01-01T00:00:00Z", "2026-06-01T00:00:00Z", true},
      {"2262-04-11T23:47:17Z", "2026-06-01T00:00:00Z", true},
      {"2262-04-11T23:47:16Z", "2026-06-01T00:00:00Z", true},
      {"2026-06-01T00:00:01Z", "2026-06-01T00:00:00Z", true},
      {"2026-06-01T00:00:00Z", "2026-06-01T00:00:00Z", false},
      {"9999-12-31T23:59:59Z", "9999-12-31T23:59:58Z", true},
      {"9999-12-31T23:59:59Z", "9999-12-31T23:59:59Z", false},
      {"2400-02-29T00:00:00Z", "2400-02-28T23:59:59Z", true},
      {"2400-02-29T00:00:00Z", "2400-02-29T00:00:01Z", false},
      {"2700-01-01T00:00:00Z", "2699-12-31T23:59:59Z", true},
      {"2700-01-01T00:00:00Z", "2700-01-01T00:00:00Z", false},
      {"1970-01-01T00:00:00Z", "9999-12-31T23:59:59Z", false},
  };
  for (const Case& c : cases) {
    const std::string body = R"({"version":"2","expires":")" + c.Expires + R"(","serial":5})";
    ManifestTrust at = trust();
    // Replaces the fixed time of trust() while keeping its key and its recorded serial 0, so the
    // expiry alone decides the row.
    at.Now = parseExpiryTime(c.Now).value();
    Result<SignedManifest> accepted = acceptSignedManifest(body, signatureOf(body, key_), at);
    EXPECT_EQ(accepted.error().text(), c.Taken ? "" : "manifest expired at " + c.Expires)
        << c.Expires << " at " << c.Now;
    if (accepted.ok()) {
      // Formatting the parsed time back shows that ExpiresAt holds the full date; an overflowed
      // value would print another one.
      EXPECT_EQ(formatExpiryTime(accepted.value().ExpiresAt), c.Expires);
    }
  }
}

TEST_F(SignedManifestTest, AMalformedKeyRefusesEverything) {
  // Scenario: a key that is not base64 of 32 bytes verifies nothing.
  const std::string body = R"({"expires":"2030-01-01T00:00:00Z","serial":5})";
  // "abc" is too short for a padded base64 group, and the 31 bytes are valid base64 but one byte
  // short of a key.
  for (const std::string& publicKey :
       {std::string("abc"), encodeBase64(std::string(31, 'k')), std::string()}) {
    ManifestTrust bad = trust();
    bad.PublicKey = publicKey;
    // The signature is a good one by key_, so nothing but the key text can be the cause of the
    // refusal.
    EXPECT_EQ(acceptSignedManifest(body, signatureOf(body, key_), bad).error().text(),
              "manifest public key is malformed");
  }
}

TEST_F(SignedManifestTest, AWeakKeyRefusesEverythingWithItsReason) {
  // Scenario: with a small-order key anyone can forge a signature (the identity key takes R = identity,
  // S = 0 for every message); such keys, and bytes that are no point, refuse every manifest with the reason.
  const std::string body = R"({"version":"2","expires":"2030-01-01T00:00:00Z","serial":5})";
  const std::string identity = decodeBase64("AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=").value();
  // A signature is R followed by S, 32 bytes each, which makes this the 64 bytes that the size
  // check wants.
  const std::string forged = identity + std::string(32, '\0');
  // Shows that the bare verification accepts this pair. The refusals below must therefore come
  // from the check that acceptSignedManifest makes of the key; without this line the test could
  // pass merely because the signature was bad.
  ASSERT_TRUE(ed25519Verify(identity, body, forged));
  const std::string smallOrder =
      "manifest public key is refused: it is a point of small order, for which anyone "
      "can make signatures that verify";
  struct Case {
    std::string Key, Refusal;
  };
  const std::vector<Case> cases = {
      {"AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", smallOrder},
      {"7P///////////////////////////////////////38=", smallOrder},
      {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", smallOrder},
      {"AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAIA=", smallOrder},
      {"JuiVj8KyJ7BFw/SJ8u+Y8NXfrAXTxjM5sTgCiG1T/AU=", smallOrder},
      {"JuiVj8KyJ7BFw/SJ8u+Y8NXfrAXTxjM5sTgCiG1T/IU=", smallOrder},
      {"xxdqcD1N2E+6PAt2DRBnDyogU/osOczGTsf9d5KsA3o=", smallOrder},
      {"xxdqcD1N2E+6PAt2DRBnDyogU/osOczGTsf9d5KsA/o=", smallOrder},
      {"7v///////////////////////////////////////38=",
       "manifest public key is refused: it is not in canonical form (its y coordinate is 2^255 - 19 or "
       "more)"},
      {"AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
       "manifest public key is refused: it is not a point on the curve"},
  };
  // The same signature goes with all the keys, though it was made for the identity key. That is
  // enough, because the key is judged before the signature: the expected texts speak of the key
  // and never of a mismatch.
  for (const Case& c : cases) {
    ManifestTrust weak = trust();
    weak.PublicKey = c.Key;
    EXPECT_EQ(acceptSignedManifest(body, encodeBase64(forged), weak).error().text(), c.Refusal) << c.Key;
  }
}

TEST_F(SignedManifestTest, FetchesTheSignatureBesideTheManifest) {
  // Scenario: against nginx the signature comes from URL + ".sig"; a gzip-encoded manifest is verified over
  // its decoded bytes; a missing manifest asks for no signature; a missing or oversized signature is refused.
  testing::ScopedEnvironment environment;
  testing::useTestEnvironment(environment);
  TempFolder root;
  // The spaces and the line feed belong to the signed bytes. They also give gzip something to
  // shrink, so verifying the encoded bytes instead of the decoded ones would fail.
  const std::string body =
      R"({"version":"7","expires":"2030-01-01T00:00:00Z","serial":5})" + std::string(2000, ' ') + "\n";
  for (const char* name : {"version.json", "packed.json", "unsigned.json", "big.json"}) {
    writeTestFile(root / name, body);
    writeTestFile(root / (std::string(name) + ".sig"), signatureOf(body, key_) + "\n");
  }
  // Leaves a manifest without its signature, so that the second request gets a 404 while the first
  // succeeds.
  std::remove((root / "unsigned.json.sig").c_str());
  // 88 letters and 4009 line feeds make 4097 bytes, one more than 4 KiB. The signature in front is
  // good, so the size is the only reason to refuse it.
  writeTestFile(root / "big.json.sig", signatureOf(body, key_) + std::string(4097 - 88, '\n'));
  // Compression is turned on for the one manifest alone; its signature and the other files travel
  // as they are.
  NginxServer server(root.path(), "location = /packed.json { gzip on; gzip_types *; gzip_min_length 1; }\n");
  HttpClient client(HttpOptions{seconds(20)});

  struct Case {
    // Holds the manifest's version when the fetch succeeds and the error text when it fails. The
    // prefix "could not get manifest signature" tells a failed second request from a failed first
    // one, which shows as the bare "HTTP 404".
    std::string Path, Outcome;
  };
  const std::vector<Case> cases = {
      {"/version.json", "7"},
      {"/version.json?channel=stable", "7"},
      {"/packed.json", "7"},
      {"/unsigned.json", "could not get manifest signature: HTTP 404"},
      {"/big.json", "manifest signature is malformed"},
      {"/missing.json", "HTTP 404"},
  };
  for (const Case& c : cases) {
    Result<SignedManifest> fetched = fetchSignedManifest(client, server.url(c.Path), trust());
    EXPECT_EQ(fetched.ok() ? fetched.value().Record.Version : fetched.error().text(), c.Outcome) << c.Path;
  }
  // Five manifests are found and bring two requests each, the missing one brings a single request:
  // 5 * 2 + 1 = 11. A new row in the table changes this number.
  const std::string log = server.accessLog(11);
  EXPECT_EQ(log.find("/missing.json.sig"), std::string::npos) << log;
  // 89 bytes are the 88 letters and the line feed written after them. The query has to follow
  // ".sig", as signatureAddress builds it.
  EXPECT_NE(log.find("\"GET /version.json.sig?channel=stable HTTP/1.1\" 200 89 "), std::string::npos) << log;
  EXPECT_NE(log.find("\"GET /version.json.sig HTTP/1.1\" 200 89 ua=\"-\" ae=\"gzip\" cc=\"no-cache\""),
            std::string::npos)
      << log;
  // The packed manifest really travelled compressed: fewer bytes than its length went out.
  const size_t packed = log.find("\"GET /packed.json HTTP/1.1\" 200 ");
  EXPECT_LT(std::stoul(log.substr(packed + 33)), body.size()) << log;
}

// After 1.2 s for the manifest about 0.8 s of the limit is left, less than the 1.2 s the signature
// needs. A fresh limit for the second request would let the fetch succeed after 2.4 s.
TEST_F(SignedManifestTest, TheManifestAndItsSignatureShareOneLimit) {
  // Scenario: with a 2 s limit, the manifest and its signature each come after 1.2 s: either alone would
  // do, but the pair takes longer than one limit, so the signature is given up on.
  testing::ScopedEnvironment environment;
  testing::useTestEnvironment(environment);
  TempFolder root;
  const std::string body = R"({"version":"7","expires":"2030-01-01T00:00:00Z","serial":5})";
  writeTestFile(root / "version.json", body);
  writeTestFile(root / "version.json.sig", signatureOf(body, key_) + "\n");
  testing::FaultServer faults;
  HttpClient client(HttpOptions{seconds(2)});
  // The / binds tighter than the +, so the file's full path is built first and then appended to
  // the delay of 1200 ms. The signature's address keeps that prefix and is delayed just as long.
  const std::string url = faults.url("/late/1200" + root / "version.json");

  Result<SignedManifest> fetched = fetchSignedManifest(client, url, trust());
  ASSERT_FALSE(fetched.ok());
  // The text names the signature's address, which shows that the manifest itself had arrived, and
  // it quotes the whole limit of 2s rather than the part that was left.
  EXPECT_EQ(fetched.error().text(), "could not get manifest signature: Get \"" + url +
                                        ".sig\": time limit of 2s exceeded while awaiting the response head");
}

} // namespace
} // namespace brenvolt
