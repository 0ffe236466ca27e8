/*
 * Implements errors as a shared pointer to an immutable state, where a null pointer means no
 * failure. Copies of an error share that state, and a wrapped error sits inside it, forming a
 * chain that ends at an empty error. The accessors answer with neutral defaults when there is no
 * state.
 */
#include "system/error.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace brenvolt {

struct Error::State {
  std::string Text;
  Error Cause;
  Kind ErrorKind = Kind::Other;
  int SystemCode = 0;
};

Error::Error(std::string text, Kind kind, int systemCode)
    : state_(std::make_shared<State>(State{std::move(text), Error(), kind, systemCode})) {}

// The wrapper doesn't take over the cause's kind or errno: isNotFound() is false here even when
// the cause's is true.
Error::Error(std::string text, Error cause)
    : state_(std::make_shared<State>(State{std::move(text), std::move(cause), Kind::Other, 0})) {}

const std::string& Error::text() const noexcept {
  static const std::string none;
  return state_ ? state_->Text : none;
}

const Error& Error::cause() const noexcept {
  static const Error none;
  return state_ ? state_->Cause : none;
}

Error::Kind Error::kind() const noexcept { return state_ ? state_->ErrorKind : Kind::Other; }

int Error::systemCode() const noexcept { return state_ ? state_->SystemCode : 0; }

bool Error::isNotFound() const noexcept { return systemCode() == ENOENT; }

// Taking errnum as an argument keeps the reason intact if building the text changes errno.
Error systemError(std::string_view op, std::string_view path, int errnum) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += std::strerror(errnum);
  return Error(std::move(text), Error::Kind::System, errnum);
}

void programmingError(std::string_view what) {
  std::string line = "brenvolt: programming error: ";
  line += what;
  line += '\n';
  // Straight to the descriptor: nothing else of the process is trusted here.
  (void)!::write(STDERR_FILENO, line.data(), line.size());
  std::abort();
}

} // namespace brenvolt
