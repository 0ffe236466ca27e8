#include "system/error.h"

#include <cstring>

namespace brenvolt {

struct Error::State {
  std::string Text;
  Error Cause;
};

Error::Error(std::string text) : state_(std::make_shared<State>(State{std::move(text), Error()})) {}

Error::Error(std::string text, Error cause)
    : state_(std::make_shared<State>(State{std::move(text), std::move(cause)})) {}

const std::string& Error::text() const noexcept {
  static const std::string none;
  return state_ ? state_->Text : none;
}

const Error& Error::cause() const noexcept {
  static const Error none;
  return state_ ? state_->Cause : none;
}

Error systemError(std::string_view op, std::string_view path, int errnum) {
  std::string text(op);
  text += ' ';
  text += path;
  text += ": ";
  text += std::strerror(errnum);
  return Error(std::move(text));
}

} // namespace brenvolt
