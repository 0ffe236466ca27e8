#pragma once
// A file descriptor that closes itself.

#include <string>
#include <utility>

#include "system/error.h"

namespace brenvolt {

/// Owns one open file descriptor (or none, -1) and closes it when it goes.
class Fd {
public:
  Fd() = default;
  explicit Fd(int fd) : fd_(fd) {}
  Fd(Fd&& other) noexcept : fd_(other.release()) {}
  Fd& operator=(Fd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() { reset(); }

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  /// Gives up ownership without closing.
  int release() noexcept { return std::exchange(fd_, -1); }
  /// Closes the descriptor held, if any, and takes `fd`.
  void reset(int fd = -1) noexcept;
  /// Closes the descriptor held, for a caller that must know whether that
  /// worked (a close can report a write that failed); `path` names the file
  /// in the error. Holds none afterwards either way.
  Error close(const std::string& path);

private:
  int fd_ = -1;
};

} // namespace brenvolt
