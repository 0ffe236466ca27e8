#pragma once
// The launcher's command line: a lone --version or --help answers and
// ends; any other argument list (none, or what Finder adds, such as
// "-psn_0_NNNN") is ignored and starts the launch sequence.

#include <string>
#include <vector>

namespace brenvolt {

enum class LauncherRequest { Launch, ShowVersion, ShowHelp };

/// What `arguments` (without the program's name) ask for.
LauncherRequest launcherRequest(const std::vector<std::string>& arguments);

/// What `brenvolt --version` prints for `version`, without the line feed.
std::string versionLine(const std::string& version);

/// The short usage text, ending in a line feed.
std::string usageText();

/// Answers `request` (not Launch) on standard output and gives the exit
/// status, 0.
int answerRequest(LauncherRequest request);

} // namespace brenvolt
