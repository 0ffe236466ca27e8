#pragma once
// Errors as values: a one-line text, optionally keeping the error it wraps,
// and a Result that holds a value or an error, never both.

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>

namespace brenvolt {

/// A failure with a one-line text, or no failure at all (the default).
/// Converts to true when it holds a failure. An error that is ignored on
/// purpose is written `std::ignore = ...;` with the reason beside it.
class [[nodiscard]] Error {
public:
  /// What kind of failure it is, for callers that decide by it.
  enum class Kind {
    Other,
    System,     ///< a system call failed; systemCode() gives its errno
    EndOfInput, ///< the input ended before what was being read was complete
  };

  Error() = default;
  explicit Error(std::string text, Kind kind = Kind::Other, int systemCode = 0);
  /// A new error whose text is `text`; `cause` is kept so callers can look
  /// beneath it (the text usually already ends with the cause's text).
  Error(std::string text, Error cause);

  explicit operator bool() const noexcept { return static_cast<bool>(state_); }
  /// The one-line text; empty when there is no failure.
  const std::string& text() const noexcept;
  /// The wrapped error, or an empty error.
  const Error& cause() const noexcept;
  Kind kind() const noexcept;
  /// The errno of a failed system call; 0 for other errors.
  int systemCode() const noexcept;
  /// A system call failed because the path (or a folder on it) is missing.
  bool isNotFound() const noexcept;

private:
  struct State;
  std::shared_ptr<const State> state_;
};

/// "op path: reason" for a failed system call, from an errno value.
Error systemError(std::string_view op, std::string_view path, int errnum);

/// Stops the program for a fault in our own code (never for outside input).
[[noreturn]] void programmingError(std::string_view what);

/// A value, or the error that prevented it.
template <class T> class [[nodiscard]] Result {
public:
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}
  /// `error` must hold a failure.
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {
    if (!std::get<1>(state_)) programmingError("a Result made from an error that holds no failure");
  }

  bool ok() const noexcept { return state_.index() == 0; }
  explicit operator bool() const noexcept { return ok(); }
  /// The value; asking a failed Result for it stops the program.
  T& value() & { return std::get<0>(checked()); }
  const T& value() const& { return std::get<0>(checked()); }
  T&& value() && { return std::get<0>(std::move(checked())); }
  /// The error; empty when there is a value.
  const Error& error() const noexcept {
    static const Error none;
    return ok() ? none : std::get<1>(state_);
  }

private:
  std::variant<T, Error>& checked() {
    if (!ok()) programmingError("value() of a failed Result: " + std::get<1>(state_).text());
    return state_;
  }
  const std::variant<T, Error>& checked() const {
    if (!ok()) programmingError("value() of a failed Result: " + std::get<1>(state_).text());
    return state_;
  }

  std::variant<T, Error> state_;
};

} // namespace brenvolt
