#include "launcher/game_launch.h"

#include <gtest/gtest.h>

namespace brenvolt {
namespace {

TEST(GameArgumentsTest, BothPlatforms) {
  // macOS JVMs get the dock name as fifth argument; other JVMs would refuse it.
  const std::vector<std::string> mac = {"-Xmx1024m",
                                        "-Xss2m",
                                        "-XX:+DisableAttachMechanism",
                                        "--add-opens=java.desktop/sun.awt=ALL-UNNAMED",
                                        "-Xdock:name=Brenvolt",
                                        "-jar",
                                        "/h/Brenvolt/Brenvolt-Client.jar"};
  EXPECT_EQ(gameArguments("/h/Brenvolt/Brenvolt-Client.jar", true), mac);
  std::vector<std::string> other = mac;
  other.erase(other.begin() + 4);
  EXPECT_EQ(gameArguments("/h/Brenvolt/Brenvolt-Client.jar", false), other);
}

} // namespace
} // namespace brenvolt
