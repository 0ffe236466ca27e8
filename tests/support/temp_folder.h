#pragma once
// Test helpers: a temporary folder removed at the end of the test, and small
// file utilities.

#include <string>
#include <string_view>

namespace brenvolt::testing {

/// A fresh folder under the system's temporary folder, removed with
/// everything in it when the object goes.
class TempFolder {
public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& path() const { return path_; }
  /// path() joined with a relative name.
  std::string operator/(std::string_view name) const;

private:
  std::string path_;
};

/// Writes `content` to `path`, making missing folders, with `mode`.
void writeTestFile(const std::string& path, std::string_view content, unsigned mode = 0644);
/// The whole content of `path`; "<missing>" when it can't be read.
std::string readTestFile(const std::string& path);
/// The permission bits of `path` (following links), or -1.
int modeOf(const std::string& path);

/// The folder of the test support files (stand-ins, servers, fixtures).
std::string supportDir();

} // namespace brenvolt::testing
