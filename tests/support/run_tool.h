#pragma once
// Running a helper program from a test (javac, jar, tar, python3...).

#include <string>
#include <vector>

namespace brenvolt::testing {

/// Runs `program` (a path or a name on PATH) and throws with its error when
/// it fails to start or exits non-zero.
void runTool(const std::string& program, const std::vector<std::string>& arguments);

} // namespace brenvolt::testing
