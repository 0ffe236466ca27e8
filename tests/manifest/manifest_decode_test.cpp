/*
 * Checks decodeManifest over a table of documents, then equalFold over pairs of strings. A
 * document's row carries either an expected record or an exact error text, and the error text
 * being empty selects which is checked. Records are compared through describe, which turns them
 * into one line of text, so a mismatch prints both records in full. The two tests meet in the key
 * names: the document rows show letter case and folding at work on whole keys, the pairs show the
 * folding rule alone.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "manifest/manifest.h"
#include "manifest/manifest_case_fold.h"

namespace brenvolt {
namespace {

// Rows that expect an error pass {} for Expected, which then plays no part. A row that expects the
// empty record also passes {}, so only Error tells the two kinds apart.
struct DecodeCase {
  std::string Scenario;
  std::string Body;
  Manifest Expected; ///< compared when Error is empty
  std::string Error; ///< the exact error text, or empty for success
};

// The other fields keep their defaults, so a row using this also checks that the decoder left them
// alone, for instance that a skipped key stored nothing.
Manifest withVersion(std::string version) {
  Manifest manifest;
  manifest.Version = std::move(version);
  return manifest;
}

Manifest withSize(int64_t size) {
  Manifest manifest;
  manifest.Size = size;
  return manifest;
}

// Only fields written here take part in the comparison, so a new Manifest field needs an entry to
// be checked by the document table. Rollout has none; release_rollout_test.cpp checks it.
std::string describe(const Manifest& m) {
  return "Name=" + m.Name + " Version=" + m.Version + " SHA256=" + m.SHA256 +
         " Size=" + std::to_string(m.Size) + " JarURL=" + m.JarURL + " CacheURL=" + m.CacheURL +
         " CacheSHA256=" + m.CacheSHA256 + " LauncherVersion=" + m.LauncherVersion +
         " LauncherURL=" + m.LauncherURL + " LauncherSHA256=" + m.LauncherSHA256 +
         " LauncherSize=" + std::to_string(m.LauncherSize);
}

// The rows also fix which outcome wins when several are possible. Bytes after the first complete
// value are ignored, even if they are no JSON. Within that value, a cut or a grammar fault beats
// an earlier type fault: {"size":"1",} reports the parse error at column 13, not the string in
// "size". A type fault therefore can't be returned as soon as it is met; the value has to be read
// to its end first. Of two type faults, the first is reported.
TEST(ManifestDecode, DocumentsGiveTheirRecordOrTheirError) {
  // Scenario: each document decodes to exactly its record, or fails with exactly its error text.
  Manifest full{"Brenvolt", "1.4.2", "ab12", 4096, "https://h/c.jar", "https://h/cache.zip", "cd34",
                "",         "",      "",     0,    std::nullopt};
  // Letter case is ignored in keys only: the value "AB" must come back in capitals.
  Manifest shaAndJar;
  shaAndJar.SHA256 = "AB";
  shaAndJar.JarURL = "https://h/j.jar";
  // The document spells sha256 with a long s (U+017F, bytes C5 BF), which folds to s. Its cache
  // key comes twice, first with a long s and the value "x", then in capitals with "k". Both name
  // the same field, so the later "k" stays.
  Manifest folded;
  folded.SHA256 = "s";
  folded.CacheSHA256 = "k";
  Manifest unicodeText;
  unicodeText.Name = "Br\xC3\xA9nv\"olt\n\xF0\x9F\x8E\xAE";

  // Numbers in error texts are cut to 32 characters, a minus sign included, before "...": hence
  // "-" and 31 sevens for the 400-digit size. Columns count from 1: in the long bad string, nine
  // characters open the value and 100 letters follow, so the control character is at column 110. A
  // size must be written as a plain integer within int64, so 1e3 is refused although its value is
  // whole. Literals are split after a hex escape where the next letter is a hex digit, as in
  // "\xBD" "b"; joined, the escape would swallow it.
  const std::vector<DecodeCase> cases = {
      {"every key",
       R"({"name":"Brenvolt","version":"1.4.2","sha256":"ab12","size":4096,)"
       R"("jarUrl":"https://h/c.jar","cacheUrl":"https://h/cache.zip","cacheSha256":"cd34"})",
       full, ""},
      {"the launcher's keys, in any letter case",
       R"({"launcherVersion":"1.0.1","LauncherURL":"https://h/B.app.zip","launchersha256":"ef","launcherSize":77})",
       [] {
         // Set by name in a lambda called on the spot, because the helpers above fill one field
         // only. The fields without the launcher prefix stay at their defaults, so a value stored
         // in SHA256 instead of LauncherSHA256 would show.
         Manifest m;
         m.LauncherVersion = "1.0.1";
         m.LauncherURL = "https://h/B.app.zip";
         m.LauncherSHA256 = "ef";
         m.LauncherSize = 77;
         return m;
       }(),
       ""},
      {"launcherSize as text",
       R"({"launcherSize":"77"})",
       {},
       R"(json: cannot decode string into field "launcherSize" of type int64)"},
      {"launcherVersion as a number",
       R"({"launcherVersion":1})",
       {},
       R"(json: cannot decode number 1 into field "launcherVersion" of type string)"},
      {"empty object", "{}", {}, ""},
      {"null body", "null", {}, ""},
      {"white space around", " \t\r\n{\"version\":\"1\"}\n", withVersion("1"), ""},
      {"escapes decoded", R"({"name":"Br\u00e9nv\"olt\n\ud83c\udfae"})", unicodeText, ""},
      {"keys in other letter case", R"({"SHA256":"AB","JarURL":"https://h/j.jar"})", shaAndJar, ""},
      {"long s folds to s", "{\"\xC5\xBFha256\":\"s\",\"cache\xC5\xBFha256\":\"x\",\"CACHESHA256\":\"k\"}",
       folded, ""},
      {"dotted capital I does not fold to i", "{\"s\xC4\xB0ze\":5}", {}, ""},
      {"unknown keys with nested values skipped",
       R"({"extra":{"version":"no","deep":[{"size":"x"},[1,2,{"a":null}]]},"list":[true,"v"],"version":"7"})",
       withVersion("7"), ""},
      {"last occurrence wins", R"({"version":"1","Version":"2","VERSION":"3"})", withVersion("3"), ""},
      {"null never changes a field", R"({"version":"1","version":null,"size":9,"size":null})",
       [] {
         Manifest m;
         m.Version = "1";
         m.Size = 9;
         return m;
       }(),
       ""},
      {"size -1", R"({"size":-1})", withSize(-1), ""},
      {"size at the int64 limits", R"({"size":9223372036854775807})", withSize(INT64_MAX), ""},
      {"size at the int64 minimum", R"({"size":-9223372036854775808})", withSize(INT64_MIN), ""},
      {"trailing second object has no effect", R"({"version":"1"} {"version":"2"})", withVersion("1"), ""},
      {"trailing bytes of any kind have no effect", "{\"version\":\"1\"}\xEF\xBB\xBF,]/* x", withVersion("1"),
       ""},
      {"trailing text after null", "null garbage", {}, ""},
      {"numbers beyond a double under unknown keys skipped",
       "{\"x\":1e400,\"y\":" + std::string(400, '9') + ",\"z\":[-" + std::string(400, '1') +
           ".5,{\"w\":-1E+400}],\"version\":\"1\"}",
       withVersion("1"), ""},
      {"a number too small for a double skipped", R"({"x":1e-400,"version":"1"})", withVersion("1"), ""},
      {"unpaired surrogates under unknown keys skipped", R"({"x":"\ud800","y":["\udc00x"],"version":"1"})",
       withVersion("1"), ""},
      {"unpaired surrogates kept as U+FFFD", R"({"version":"a\ud800b\udc00c\uD83C\uDFAE\ud800\ud800\udc00"})",
       withVersion("a\xEF\xBF\xBD"
                   "b\xEF\xBF\xBD"
                   "c\xF0\x9F\x8E\xAE\xEF\xBF\xBD\xF0\x90\x80\x80"),
       ""},
      {"an escaped backslash is no escape", R"({"version":"\\ud800\\"})", withVersion("\\ud800\\"), ""},
      {"digits inside a string stay", R"({"version":"\"1e400\"","x":"-1e999"})", withVersion("\"1e400\""),
       ""},

      {"size as a fraction",
       R"({"size":12.5})",
       {},
       R"(json: cannot decode number 12.5 into field "size" of type int64)"},
      {"size with an exponent",
       R"({"size":1e3})",
       {},
       R"(json: cannot decode number 1e3 into field "size" of type int64)"},
      {"size as a string of digits",
       R"({"size":"12"})",
       {},
       R"(json: cannot decode string into field "size" of type int64)"},
      {"size 2^63 out of range",
       R"({"size":9223372036854775808})",
       {},
       R"(json: cannot decode number 9223372036854775808 into field "size" of type int64)"},
      {"size below the int64 minimum",
       R"({"size":-9223372036854775809})",
       {},
       R"(json: cannot decode number -9223372036854775809 into field "size" of type int64)"},
      {"size as a huge number",
       R"({"size":123456789012345678901234567890123456789})",
       {},
       R"(json: cannot decode number 12345678901234567890123456789012... into field "size" of type int64)"},
      {"size beyond a double",
       R"({"size":1e400})",
       {},
       R"(json: cannot decode number 1e400 into field "size" of type int64)"},
      {"size of 400 digits",
       "{\"size\":-" + std::string(400, '7') + "}",
       {},
       "json: cannot decode number -" + std::string(31, '7') + "... into field \"size\" of type int64"},
      {"text field as a number beyond a double",
       R"({"version":-2E+309})",
       {},
       R"(json: cannot decode number -2E+309 into field "version" of type string)"},
      {"top-level number beyond a double",
       "1e400",
       {},
       "json: cannot decode number 1e400 into manifest of type object"},
      {"version as the number 2",
       R"({"version":2})",
       {},
       R"(json: cannot decode number 2 into field "version" of type string)"},
      {"text field as a bool",
       R"({"jarUrl":true})",
       {},
       R"(json: cannot decode bool true into field "jarUrl" of type string)"},
      {"text field as an object",
       R"({"SHA256":{"a":1}})",
       {},
       R"(json: cannot decode object into field "sha256" of type string)"},
      {"size as an array",
       R"({"size":[1]})",
       {},
       R"(json: cannot decode array into field "size" of type int64)"},
      {"first of two type faults reported",
       R"({"size":"1","version":2})",
       {},
       R"(json: cannot decode string into field "size" of type int64)"},
      {"top-level array",
       R"([{"version":"1"}])",
       {},
       "json: cannot decode array into manifest of type object"},
      {"top-level string", R"("x")", {}, "json: cannot decode string into manifest of type object"},
      {"top-level number", "12", {}, "json: cannot decode number 12 into manifest of type object"},
      {"top-level false", "false", {}, "json: cannot decode bool false into manifest of type object"},

      {"empty body", "", {}, "EOF"},
      {"white space only", " \r\n\t ", {}, "EOF"},
      {"cut after a comma", R"({"version":"1",)", {}, "unexpected EOF"},
      {"cut inside a string", R"({"version":"1.)", {}, "unexpected EOF"},
      {"cut inside an escape", R"({"version":"\u00)", {}, "unexpected EOF"},
      {"cut inside a literal", R"({"version":nu)", {}, "unexpected EOF"},
      {"cut inside a number", R"({"size":12.)", {}, "unexpected EOF"},
      {"cut in a skipped value", R"({"x":[1,{"y":)", {}, "unexpected EOF"},
      {"cut after a type fault", R"({"size":"1", "version")", {}, "unexpected EOF"},
      {"cut null", "nul", {}, "unexpected EOF"},
      {"cut top-level array", "[1,", {}, "unexpected EOF"},
      {"cut after a number beyond a double", R"({"x":1e400,"version":nu)", {}, "unexpected EOF"},
      {"cut after an unpaired surrogate", R"({"x":"\ud800","version":"1)", {}, "unexpected EOF"},
      {"cut inside an unpaired surrogate", R"({"x":"\ud800)", {}, "unexpected EOF"},
      {"cut inside the second half of a pair", R"({"x":"\ud800\udc)", {}, "unexpected EOF"},
      {"grammar fault just before the cut",
       R"({"version" tr)",
       {},
       R"(json: parse error at line 1, column 14: syntax error while parsing object separator - invalid literal; )"
       R"(last read: '"version" tr'; expected ':')"},

      {"byte-order mark",
       "\xEF\xBB\xBF{}",
       {},
       "json: parse error at line 1, column 1: byte-order mark before the value"},
      {"comment",
       "{/* c */\"version\":\"1\"}",
       {},
       "json: parse error at line 1, column 2: syntax error while parsing object key - invalid literal; "
       "last read: '{/'; expected string literal"},
      {"single quotes",
       "{'version':'1'}",
       {},
       "json: parse error at line 1, column 2: syntax error while parsing object key - invalid literal; "
       "last read: '{''; expected string literal"},
      {"unquoted key",
       "{version:\"1\"}",
       {},
       "json: parse error at line 1, column 2: syntax error while parsing object key - invalid literal; "
       "last read: '{v'; expected string literal"},
      {"trailing comma",
       R"({"version":"1",})",
       {},
       "json: parse error at line 1, column 16: syntax error while parsing object key - unexpected '}'; "
       "expected string literal"},
      {"missing comma",
       R"({"version":"1" "size":1})",
       {},
       "json: parse error at line 1, column 21: syntax error while parsing object - unexpected string "
       "literal; "
       "expected '}'"},
      {"control character in a string",
       "{\"version\":\"1\t\"}",
       {},
       "json: parse error at line 1, column 14: syntax error while parsing value - invalid string: control "
       "character "
       "U+0009 (HT) must be escaped to \\u0009 or \\t; last read: '\"1<U+0009>'"},
      {"grammar fault after a type fault wins",
       R"({"size":"1",})",
       {},
       "json: parse error at line 1, column 13: syntax error while parsing object key - unexpected '}'; "
       "expected string literal"},
      {"long bad string shortened",
       "{\"name\":\"" + std::string(100, 'a') + "\x01\"}",
       {},
       "json: parse error at line 1, column 110: syntax error while parsing value - invalid string: control "
       "character U+0001 (SOH) must be escaped to \\u0001; last read: '..." +
           std::string(32, 'a') + "<U+0001>'"},
      {"number beyond a double run into a sign",
       R"({"x":1e400-5})",
       {},
       "json: parse error at line 1, column 12: syntax error while parsing object - unexpected number "
       "literal; "
       "expected '}'"},
      // The message shows the escape as the library read it.
      {"unpaired surrogate before a broken escape",
       R"({"x":"\ud800\uzzzz"})",
       {},
       "json: parse error at line 1, column 15: syntax error while parsing value - invalid string: '\\u' "
       "must be "
       "followed by 4 hex digits; last read: '\"\\ufffd\\uz'"},
      {"invalid UTF-8 in a string",
       "{\"name\":\"\xFF\"}",
       {},
       "json: parse error at line 1, column 10: syntax error while parsing value - invalid string: "
       "ill-formed "
       "UTF-8 byte; last read: '\"\\xFF'"},
  };

  for (const DecodeCase& c : cases) {
    SCOPED_TRACE(c.Scenario);
    Result<Manifest> decoded = decodeManifest(c.Body);
    if (c.Error.empty()) {
      // An ASSERT ends the whole test, not just this row, because the lines after it read a value
      // that a failed result doesn't have. The streamed text is evaluated only on failure, so
      // error() is called only when there is an error.
      ASSERT_TRUE(decoded.ok()) << decoded.error().text();
      EXPECT_EQ(describe(decoded.value()), describe(c.Expected));
    } else {
      // The reverse guard: if a bad document decodes after all, the message shows the record it
      // gave.
      ASSERT_FALSE(decoded.ok()) << describe(decoded.value());
      // The whole text must match, including the parser's own wording, so a change in that wording
      // fails rows here too.
      EXPECT_EQ(decoded.error().text(), c.Error);
    }
  }
}

// Simple folding maps one code point to one code point, but the byte lengths may differ: the
// Kelvin sign takes three bytes and equals the one-byte "k". Equal length is therefore no
// precondition for equality. ß stays unequal to "ss" because that would need one code point to
// become two.
TEST(ManifestDecode, CaseFoldingCoversScriptsBeyondLatin) {
  // Scenario: simple case folding equates letters of Latin-1, Latin Extended, Greek and Cyrillic, and
  // leaves different letters and invalid bytes unequal.
  struct FoldCase {
    std::string A, B;
    bool Equal;
  };
  // Invalid bytes equal only the same bytes. C1 B3 would give 0x73, the letter s, if its bits were
  // simply put together; UTF-8 forbids this overlong form, so it must not match a real s, yet it
  // still matches itself.
  const std::vector<FoldCase> cases = {
      {"jarUrl", "JARURL", true},
      {"\xC3\x80\xC3\x9E", "\xC3\xA0\xC3\xBE", true}, // ÀÞ àþ
      {"\xC4\x80\xC5\xBD", "\xC4\x81\xC5\xBE", true}, // ĀŽ āž
      {"\xCE\xA3\xCE\xA9", "\xCF\x82\xCF\x89", true}, // ΣΩ ςω (final sigma)
      {"\xD0\x96\xD0\x81", "\xD0\xB6\xD1\x91", true}, // ЖЁ жё
      {"\xE2\x84\xAB", "\xC3\xA5", true},             // Angstrom sign, å
      {"\xE2\x84\xAA", "k", true},                    // Kelvin sign
      {"\xC3\x9F", "ss", false},                      // ß has only a full folding
      {"a", "b", false},
      {"sha", "sha256", false},
      {"\xFF", "\xFF", true},
      {"\xFF", "\xFE", false},
      {"\xC1\xB3ha256", "sha256", false}, // an overlong s is no s
      {"\xC1\xB3", "\xC1\xB3", true},
  };
  for (const FoldCase& c : cases) {
    SCOPED_TRACE(c.A + " / " + c.B);
    EXPECT_EQ(equalFold(c.A, c.B), c.Equal);
  }
}

} // namespace
} // namespace brenvolt
