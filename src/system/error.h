#pragma once
// Errors as values: a one-line text, optionally keeping the error it wraps.

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace brenvolt {

/// A failure with a one-line text, or no failure at all (the default).
/// Converts to true when it holds a failure.
class Error {
public:
  Error() = default;
  explicit Error(std::string text);
  /// A new error whose text is `text`; `cause` is kept so callers can look
  /// beneath it (the text usually already ends with the cause's text).
  Error(std::string text, Error cause);

  explicit operator bool() const noexcept { return static_cast<bool>(state_); }
  /// The one-line text; empty when there is no failure.
  const std::string& text() const noexcept;
  /// The wrapped error, or an empty error.
  const Error& cause() const noexcept;

private:
  struct State;
  std::shared_ptr<const State> state_;
};

/// "op path: reason" for a failed system call, from an errno value.
Error systemError(std::string_view op, std::string_view path, int errnum);

/// A value, or the error that prevented it.
template <class T> class Result {
public:
  Result(T value) : value_(std::move(value)) {}
  Result(Error error) : error_(std::move(error)) {}

  bool ok() const noexcept { return !error_; }
  explicit operator bool() const noexcept { return ok(); }
  T& value() & { return value_; }
  const T& value() const & { return value_; }
  T&& value() && { return std::move(value_); }
  const Error& error() const noexcept { return error_; }

private:
  T value_{};
  Error error_;
};

} // namespace brenvolt
