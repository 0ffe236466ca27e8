#pragma once
// Handing the run over to the launcher that replaced this one, and that
// launcher learning whom it replaced.

#include <optional>
#include <string>
#include <vector>

#include "system/error.h"

namespace brenvolt {

/// Replaces this process with the program at `executable`, given
/// `arguments` and, in its environment, the version it replaces. Returns
/// only when that fails.
Error startReplacingLauncher(const std::string& executable, const std::vector<std::string>& arguments,
                             const std::string& replacedVersion);

/// The version a launcher that started this one replaced, taken out of the
/// environment so that nothing this run starts sees it; none in any other run.
std::optional<std::string> takeReplacedVersion();

} // namespace brenvolt
