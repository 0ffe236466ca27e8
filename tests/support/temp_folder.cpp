/*
 * Gives tests a scratch folder and small file helpers. Failures to set up or write throw, while
 * readTestFile and modeOf return a marker value, so a test can also check that a file is absent.
 */
#include "temp_folder.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <stdexcept>

#include "system/files.h"
#include "system/paths.h"

namespace brenvolt::testing {

TempFolder::TempFolder() {
  Result<std::string> made = makeTemporaryFolder("brenvolt-test-");
  if (!made) throw std::runtime_error(made.error().text());
  path_ = made.value();
}

TempFolder::~TempFolder() {
  // Tests may leave folders without write or search permission behind.
  std::string command = "chmod -R u+rwx '" + path_ + "' 2>/dev/null";
  // A failed chmod is passed over, as the removal is tried either way.
  if (std::system(command.c_str()) != 0) {
  }
  (void)removeTree(path_);
}

std::string TempFolder::operator/(std::string_view name) const { return joinPath({path_, name}); }

void writeTestFile(const std::string& path, std::string_view content, unsigned mode) {
  if (Error error = makeFolders(parentPath(path), 0755)) throw std::runtime_error(error.text());
  // The umask can narrow the mode of a newly created file (0666 under 022 becomes 0644), so the
  // chmod afterwards sets it exactly.
  if (Error error = writeFile(path, content, mode)) throw std::runtime_error(error.text());
  ::chmod(path.c_str(), mode);
}

std::string readTestFile(const std::string& path) {
  std::string content;
  // readFile returns an Error, so true means failure.
  if (readFile(path, content)) return "<missing>";
  return content;
}

int modeOf(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) return -1;
  // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100644 becomes
  // 0644.
  return static_cast<int>(status.st_mode & 07777);
}

std::string supportDir() { return BRENVOLT_TEST_SUPPORT_DIR; }

} // namespace brenvolt::testing
