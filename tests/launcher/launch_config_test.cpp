/*
 * Pins the values that shippedLaunchConfig and the default-constructed HttpOptions and
 * JavaLocations carry, so that a changed default shows up as a failing test. Addresses are
 * compared with the build's settings constants, and only the parts that hold for every build are
 * spelled out.
 */
#include "launcher/launch_config.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "http/http_client.h"
#include "settings/settings.h"

namespace brenvolt {
namespace {

using namespace std::chrono_literals;

TEST(LaunchConfigTest, ShippedDefaults) {
  // Scenario: the shipped launcher takes the build's addresses and the real macOS places, limits and window.
  const LaunchConfig config = shippedLaunchConfig();
  EXPECT_EQ(config.ManifestURL, settings::kManifestURL);
  EXPECT_EQ(config.WebAddress, settings::kWebAddress);
  EXPECT_EQ(config.RuntimeURL, settings::kRuntimeURL);
  EXPECT_EQ(config.JavaDownloadPage, settings::kJavaDownloadPage);
  // Whatever server a studio builds for, these paths are fixed.
  EXPECT_TRUE(std::string_view(settings::kManifestURL).ends_with("/version.json")) << settings::kManifestURL;
  EXPECT_TRUE(std::string_view(settings::kRuntimeURL).starts_with("https://")) << settings::kRuntimeURL;
  EXPECT_TRUE(std::string_view(settings::kRuntimeURL)
                  .ends_with("/v3/binary/latest/17/ga/mac/x64/jre/hotspot/normal/eclipse"))
      << settings::kRuntimeURL;

  EXPECT_EQ(config.ExchangeLimit, 300s);
  EXPECT_EQ(config.EarlyExitWindow, 8s);
  // HttpOptions has its own exchange limit, which must equal the 300 seconds of the launch
  // configuration.
  const HttpOptions http;
  EXPECT_EQ(http.ExchangeLimit, 300s);
  EXPECT_EQ(http.ConnectLimit, 30s);
  EXPECT_EQ(http.TLSHandshakeLimit, 10s);

  const JavaLocations defaults;
  // The same checks run on the shipped configuration and on a plain JavaLocations, so neither can
  // drift from the other.
  for (const JavaLocations* java : {&config.Java, &defaults}) {
    EXPECT_EQ(java->JavaHomeTool, "/usr/libexec/java_home");
    // Vector equality covers order as well, and order decides which runtime wins: under each
    // Homebrew prefix 17 comes before 11, and the unversioned one is last.
    EXPECT_EQ(java->FixedPaths, (std::vector<std::string>{
                                    "/opt/homebrew/opt/openjdk@17/bin/java",
                                    "/opt/homebrew/opt/openjdk@11/bin/java",
                                    "/opt/homebrew/opt/openjdk/bin/java",
                                    "/usr/local/opt/openjdk@17/bin/java",
                                    "/usr/local/opt/openjdk@11/bin/java",
                                    "/usr/local/opt/openjdk/bin/java",
                                }));
    EXPECT_EQ(java->RegisteredRuntimes, "/Library/Java/JavaVirtualMachines");
  }
}

} // namespace
} // namespace brenvolt
