/*
 * Turns a failed runProcess into an exception that starts with the program's name; the output of a
 * successful run is dropped.
 */
#include "run_tool.h"

#include <stdexcept>

#include "system/process.h"

namespace brenvolt::testing {

void runTool(const std::string& program, const std::vector<std::string>& arguments) {
  ProcessSpec spec;
  spec.Program = program;
  spec.Arguments = arguments;
  Result<std::string> ran = runProcess(spec);
  if (!ran) throw std::runtime_error(program + ": " + ran.error().text());
}

} // namespace brenvolt::testing
