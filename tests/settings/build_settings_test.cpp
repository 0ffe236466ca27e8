// The configure-time checks of the build settings, run as CMake runs them.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "system/files.h"
#include "system/process.h"
#include "temp_folder.h"

namespace brenvolt {
namespace {

using testing::readTestFile;
using testing::TempFolder;

// Outcome of one CMake run. Passed mirrors whether runProcess succeeded. Messages has its line
// breaks and indentation reduced to single spaces, so a phrase that CMake wrapped over several
// lines can still be found by a plain substring search.
struct Checked {
  bool Passed = false;
  std::string Messages; ///< what CMake printed on standard error, lines joined by spaces
};

/// Runs the checks with the five addresses, the version and the bundle identifier at working values,
/// changed by `settings` ("NAME=value").
Checked checkSettings(const std::vector<std::string>& settings) {
  TempFolder folder;
  // BRENVOLT_MANIFEST_PUBLIC_KEY is left out of these values, so a call that doesn't set it runs
  // the script with no key defined.
  std::vector<std::string> arguments = {
      "-DBRENVOLT_MANIFEST_URL=https://updates.studio.test/version.json",
      "-DBRENVOLT_WEB_ADDRESS=https://studio.test",
      "-DBRENVOLT_RUNTIME_URL=https://api.adoptium.net/v3/binary/latest/17/ga/mac/x64/jre/hotspot/normal/"
      "eclipse",
      "-DBRENVOLT_RUNTIME_URL_ARM64=https://api.adoptium.net/v3/binary/latest/17/ga/mac/aarch64/jre/hotspot/"
      "normal/eclipse",
      "-DBRENVOLT_JAVA_DOWNLOAD_PAGE=https://adoptium.net/temurin/releases/?version=17",
      "-DBRENVOLT_VERSION=1.0.0",
      "-DBRENVOLT_BUNDLE_IDENTIFIER=test.studio.launcher"};
  // CMake lets a later -D of the same name win, so appending a setting overrides its working value
  // above and leaves the others alone. In script mode the definitions must stand before -P, which
  // is why the script comes last.
  for (const std::string& setting : settings) arguments.push_back("-D" + setting);
  arguments.insert(arguments.end(), {"-P", std::string(BRENVOLT_SOURCE_DIR) + "/cmake/build_settings.cmake"});
  // The spec below holds only the descriptor's number, so this object must stay open until
  // runProcess has returned.
  Result<Fd> errors = openForWriting(folder / "stderr", 0644);
  EXPECT_TRUE(errors.ok());
  ProcessSpec spec{
      CMAKE_COMMAND, arguments, folder.path(), {}, {}, {OutputTarget::Kind::File, errors.value().get()}};
  Result<std::string> ran = runProcess(spec);
  std::string messages;
  // Each run of spaces and newlines becomes one space, and leading ones are dropped: "\nCMake\n
  // Error" becomes "CMake Error". A trailing newline still leaves one space at the end, so
  // Messages is empty only when CMake printed nothing but blanks.
  bool space = false;
  for (char c : readTestFile(folder / "stderr")) {
    bool blank = c == ' ' || c == '\n';
    if (blank && !space && !messages.empty()) messages += ' ';
    if (!blank) messages += c;
    space = blank;
  }
  return {ran.ok(), messages};
}

// Table-driven: each case starts its own CMake process with a single setting changed, so a refusal
// can only come from that setting.
TEST(BuildSettingsTest, AddressesAndTheKeyAreCheckedWhenConfiguring) {
  // Scenario: each setting a launcher can't use (an address, the key, the version, the bundle
  // identifier) stops the configure step with a message naming it; good values pass.
  const std::string key = "11qYAYKxCrfVS/7TyWQHOg7hcvPapiMlrwIaaPcHURo=";
  // Only the tail of the message, without the name and value. Cases that put the quoted value in
  // front also check that the right setting is named; cases that use the tail alone don't.
  const std::string notAddress = "it must be an absolute http:// or https:// address";
  const std::string badCharacter = "must not hold quotes, backslashes, spaces or control characters";
  const std::string badKey =
      "BRENVOLT_MANIFEST_PUBLIC_KEY must be empty or an Ed25519 public key as base64 of its "
      "32 bytes";
  // Stops in mid-sentence on purpose of the substring search: the advice that follows in the real
  // message may change without touching this test.
  const std::string smallOrder = "BRENVOLT_MANIFEST_PUBLIC_KEY is refused: it is a point of small order, for "
                                 "which anyone can make signatures that verify. Use the public key that";
  const std::string setKey = "BRENVOLT_MANIFEST_PUBLIC_KEY=";
  const std::string badVersion = "it must be one to three numbers joined by dots, such as 1.4.2";
  const std::string badIdentifier =
      "it must be reverse DNS of letters, digits and hyphens joined by dots, such as org.studio.launcher";
  // Setting goes to checkSettings as it stands. Message is a part of the expected text, not the
  // whole of it.
  struct Case {
    std::string Setting;
    std::string Message; ///< empty: passes
  };
  // A key of 32 bytes is 256 bits. In base64, 42 characters carry 252 of them, the 43rd carries
  // the last 4 and has two bits to spare, and "=" fills up to 44. The broken keys each miss one of
  // these rules: substr(1) leaves 43 characters, the one ending in "p=" alters only the 43rd, the
  // one ending in "A" has 44 characters but no padding, and the one with a space keeps the length
  // and swaps a single character.
  const std::vector<Case> cases = {
      {"BRENVOLT_MANIFEST_PUBLIC_KEY=", ""},
      {"BRENVOLT_MANIFEST_PUBLIC_KEY=" + key, ""},
      {"BRENVOLT_MANIFEST_URL=http://127.0.0.1:8080/version.json", ""},
      {"BRENVOLT_MANIFEST_PUBLIC_KEY=" + key.substr(1), badKey},
      {"BRENVOLT_MANIFEST_PUBLIC_KEY=" + key.substr(0, 42) + "p=", badKey}, // unused bits set
      {"BRENVOLT_MANIFEST_PUBLIC_KEY=" + key.substr(0, 43) + "A", badKey},  // no padding
      {"BRENVOLT_MANIFEST_PUBLIC_KEY=" + std::string(64, 'a'), badKey},     // hex
      {"BRENVOLT_MANIFEST_PUBLIC_KEY=" + key.substr(0, 20) + " " + key.substr(21), badKey},
      {setKey + "PUAXw+hDiVqStwqnTRt+vJyYLM8uxJaMwM1V8Sr0Zgw=", ""},
      // The eight points of small order, and the identity with the sign bit set.
      {setKey + "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", smallOrder},
      {setKey + "7P///////////////////////////////////////38=", smallOrder},
      {setKey + "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=", smallOrder},
      {setKey + "AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAIA=", smallOrder},
      {setKey + "JuiVj8KyJ7BFw/SJ8u+Y8NXfrAXTxjM5sTgCiG1T/AU=", smallOrder},
      {setKey + "JuiVj8KyJ7BFw/SJ8u+Y8NXfrAXTxjM5sTgCiG1T/IU=", smallOrder},
      {setKey + "xxdqcD1N2E+6PAt2DRBnDyogU/osOczGTsf9d5KsA3o=", smallOrder},
      {setKey + "xxdqcD1N2E+6PAt2DRBnDyogU/osOczGTsf9d5KsA/o=", smallOrder},
      {setKey + "AQAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAIA=", smallOrder},
      {setKey + "7f///////////////////////////////////////38=",
       "BRENVOLT_MANIFEST_PUBLIC_KEY is refused: it is not in canonical form (its y coordinate is 2^255 - 19 "
       "or "
       "more)"},
      {setKey + "AgAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA=",
       "BRENVOLT_MANIFEST_PUBLIC_KEY is refused: it is not a point on the curve"},
      {"BRENVOLT_MANIFEST_URL=updates.studio.test/version.json", "BRENVOLT_MANIFEST_URL is"},
      {"BRENVOLT_WEB_ADDRESS=ftp://studio.test",
       "BRENVOLT_WEB_ADDRESS is \"ftp://studio.test\": " + notAddress},
      {"BRENVOLT_RUNTIME_URL=https://", notAddress},
      {"BRENVOLT_RUNTIME_URL_ARM64=https://", "BRENVOLT_RUNTIME_URL_ARM64 is \"https://\": " + notAddress},
      {"BRENVOLT_RUNTIME_URL_ARM64=", "BRENVOLT_RUNTIME_URL_ARM64 is \"\": " + notAddress},
      {"BRENVOLT_JAVA_DOWNLOAD_PAGE=/releases", notAddress},
      {"BRENVOLT_MANIFEST_URL=https://studio.test/v\"ersion.json", "BRENVOLT_MANIFEST_URL " + badCharacter},
      {"BRENVOLT_WEB_ADDRESS=https://studio.test/a\\b", "BRENVOLT_WEB_ADDRESS " + badCharacter},
      {"BRENVOLT_RUNTIME_URL=https://studio.test/a b", "BRENVOLT_RUNTIME_URL " + badCharacter},
      {"BRENVOLT_RUNTIME_URL_ARM64=https://studio.test/j\"re", "BRENVOLT_RUNTIME_URL_ARM64 " + badCharacter},
      {"BRENVOLT_JAVA_DOWNLOAD_PAGE=https://studio.test/\tx", "BRENVOLT_JAVA_DOWNLOAD_PAGE " + badCharacter},
      {"BRENVOLT_MANIFEST_URL=https://studio.test/x'", "BRENVOLT_MANIFEST_URL " + badCharacter},
      {"BRENVOLT_VERSION=2", ""},
      {"BRENVOLT_VERSION=2.10.3", ""},
      {"BRENVOLT_VERSION=2.1.0.4", "BRENVOLT_VERSION is \"2.1.0.4\": " + badVersion},
      {"BRENVOLT_VERSION=1.0-beta", "BRENVOLT_VERSION is \"1.0-beta\": " + badVersion},
      {"BRENVOLT_VERSION=", badVersion},
      {"BRENVOLT_BUNDLE_IDENTIFIER=org.studio-x.Launcher2", ""},
      {"BRENVOLT_BUNDLE_IDENTIFIER=launcher", "BRENVOLT_BUNDLE_IDENTIFIER is \"launcher\": " + badIdentifier},
      {"BRENVOLT_BUNDLE_IDENTIFIER=org.studio.my launcher", badIdentifier},
      {"BRENVOLT_BUNDLE_IDENTIFIER=org..studio", badIdentifier},
  };
  for (const Case& c : cases) {
    Checked checked = checkSettings({c.Setting});
    // An empty Message means the run must succeed, any other that it must fail. EXPECT rather than
    // ASSERT lets the remaining cases run after a mismatch, and the setting is printed to tell
    // which one it was.
    EXPECT_EQ(checked.Passed, c.Message.empty()) << c.Setting << "\n" << checked.Messages;
    if (!c.Message.empty()) {
      EXPECT_NE(checked.Messages.find(c.Message), std::string::npos) << checked.Messages;
    }
    // Holds for accepted and refused settings alike. The working manifest address lies under
    // .test, so the warning about .example addresses has no cause to appear here.
    EXPECT_EQ(checked.Messages.find("CMake Warning"), std::string::npos) << checked.Messages;
  }
}

// The three addresses cover a host beneath .example, the bare host "example" and a host followed
// by a port, so the check has to look at the host alone and not at the end of the address or its
// port.
TEST(BuildSettingsTest, ExampleManifestAddressWarns) {
  // Scenario: a manifest address under .example passes with a warning that it can never reach an update
  // server.
  for (const char* address : {"https://updates.brenvolt.example/version.json", "https://example/v.json",
                              "http://a.example:8443/v.json"}) {
    Checked checked = checkSettings({std::string("BRENVOLT_MANIFEST_URL=") + address});
    // A warning doesn't end a CMake script, so the run still counts as passed although it wrote to
    // standard error.
    EXPECT_TRUE(checked.Passed);
    EXPECT_NE(checked.Messages.find("CMake Warning"), std::string::npos) << address;
    EXPECT_NE(checked.Messages.find("a .example address can never reach an update server"), std::string::npos)
        << checked.Messages;
  }
  // The counterpart: "example.org" starts with the word but isn't under .example. Comparing with
  // the empty string rules out any other output on standard error too, not just this warning.
  EXPECT_EQ(checkSettings({"BRENVOLT_MANIFEST_URL=https://example.org/v.json"}).Messages, "");
}

} // namespace
} // namespace brenvolt
