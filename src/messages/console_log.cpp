#include "messages/console_log.h"

#include <mutex>
#include <tuple>

#include "system/fd.h"
#include "system/files.h"

namespace brenvolt {

namespace {

// The lines of this run: kept in memory until the log starts, then written
// to it as each one ends.
class ConsoleTranscript {
public:
  void record(std::string_view text) {
    std::lock_guard<std::mutex> guard(mutex_);
    for (char c : text) {
      if (c == '\r') {
        open_.clear(); // the line is being rewritten
      } else if (c == '\n') {
        open_ += c;
        endLine();
      } else {
        open_ += c;
      }
    }
  }

  Error start(const std::string& path) {
    std::lock_guard<std::mutex> guard(mutex_);
    const std::string fresh = path + ".new";
    // Made anew, never through a link planted at its name.
    Result<Fd> opened = createAnew(fresh, 0644);
    if (!opened) return opened.error();
    Fd file = std::move(opened).value();
    Error error = writeAll(file.get(), early_.data(), early_.size(), fresh);
    if (!error) error = renameOver(fresh, path);
    if (error) {
      std::ignore = removeItem(fresh); // the earlier run's log stays as it was
      return error;
    }
    early_.clear();
    early_.shrink_to_fit();
    file_ = std::move(file);
    path_ = path;
    return {};
  }

private:
  void endLine() {
    if (file_.valid()) {
      // A log that can't be written costs only the log.
      std::ignore = writeAll(file_.get(), open_.data(), open_.size(), path_);
    } else {
      early_ += open_;
    }
    open_.clear();
  }

  std::mutex mutex_;
  std::string open_;  ///< the line not yet ended
  std::string early_; ///< the lines ended before the log started
  Fd file_;
  std::string path_;
};

ConsoleTranscript& transcript() {
  static ConsoleTranscript instance;
  return instance;
}

} // namespace

Error startConsoleLog(const std::string& path) { return transcript().start(path); }

void recordConsoleText(std::string_view text) { transcript().record(text); }

} // namespace brenvolt
