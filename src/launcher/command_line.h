#pragma once
// The launcher's command line: none starts the launch sequence; --version
// and --help answer and end; anything else is refused with the usage text.

#include <string>
#include <vector>

namespace brenvolt {

enum class LauncherRequest { Launch, ShowVersion, ShowHelp, Refuse };

/// What `arguments` (without the program's name) ask for.
LauncherRequest launcherRequest(const std::vector<std::string>& arguments);

/// What `brenvolt --version` prints for `version`, without the line feed.
std::string versionLine(const std::string& version);

/// The short usage text, ending in a line feed.
std::string usageText();

/// Answers `request` (not Launch) on standard output, or on standard error
/// when refused, and gives the exit status: 0, or 2 when refused.
int answerRequest(LauncherRequest request, const std::vector<std::string>& arguments);

} // namespace brenvolt
