#include "messages/desktop.h"

#include <cstdlib>

#include <tuple>

#include "messages/console.h"
#include "system/process.h"

namespace brenvolt {

namespace {

// Text placed inside an AppleScript string literal. Double quotes become
// single quotes, as the player sees them; a backslash is escaped so that
// text from the update server can't end the literal early; a NUL byte, which
// can't travel in a program's argument, shows as on the console.
std::string scriptLiteral(std::string_view text, bool lineFeedsToSpaces) {
  std::string literal;
  for (char c : visibleNUL(text)) {
    if (c == '"') {
      literal += '\'';
    } else if (c == '\\') {
      literal += "\\\\";
    } else if (c == '\n' && lineFeedsToSpaces) {
      literal += ' ';
    } else {
      literal += c;
    }
  }
  return literal;
}

const char* const kJavaDialogScript =
    "button returned of (display dialog \"Java 17 is required to play Brenvolt. Would you like Brenvolt to "
    "automatically download and install Java 17 (~45 MB)?\" with title \"Brenvolt Setup\" buttons "
    "{\"Cancel\", \"Install Java 17\"} default button \"Install Java 17\")";

ProcessSpec scriptRun(const std::string& script) {
  ProcessSpec spec;
  spec.Program = "osascript";
  spec.Arguments = {"-e", script};
  return spec;
}

void runScript(const std::string& script) {
  std::ignore = runProcess(scriptRun(script)); // a desktop that can't show it changes nothing else
}

} // namespace

std::string notificationScript(std::string_view text) {
  return "display notification \"" + scriptLiteral(text, false) + "\" with title \"Brenvolt\"";
}

std::string alertScript(std::string_view message) {
  return "display alert \"Brenvolt\" message \"" + scriptLiteral(message, true) + "\" as critical";
}

void notifyMac(std::string_view text) { runScript(notificationScript(text)); }

bool askToInstallJava() {
  ProcessSpec spec = scriptRun(kJavaDialogScript);
  spec.Output.Where = OutputTarget::Kind::Capture;
  Result<std::string> answer = runProcess(spec);
  return answer && answer.value().find("Install Java 17") != std::string::npos;
}

void fatal(std::string_view message) {
  consoleLine("\nERROR: " + std::string(message));
  runScript(alertScript(message));
  std::_Exit(1);
}

} // namespace brenvolt
