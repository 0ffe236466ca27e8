#include "archive/gzip_reader.h"

#include <tuple>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "archive/copy_chunk.h"

namespace brenvolt {
namespace {

// zlib's window bits for a gzip wrapper only (no zlib or raw streams).
constexpr int kGzipWindowBits = 15 + 16;

} // namespace

GzipReader::GzipReader() : input_(kCopyChunkSize), output_(kCopyChunkSize) {}

GzipReader::~GzipReader() {
  if (streamReady_) inflateEnd(&stream_);
  if (fd_ >= 0) ::close(fd_);
}

Error GzipReader::fail(std::string_view reason) {
  fault_ = Error("gunzip " + path_ + ": " + std::string(reason));
  return fault_;
}

bool GzipReader::refill() {
  for (;;) {
    ssize_t count = ::read(fd_, input_.data(), input_.size());
    if (count > 0) {
      stream_.next_in = input_.data();
      stream_.avail_in = static_cast<uInt>(count);
      return true;
    }
    if (count == 0) {
      inputEnded_ = true;
      return false;
    }
    if (errno != EINTR) {
      fault_ = systemError("read", path_, errno);
      return false;
    }
  }
}

Error GzipReader::open(const std::string& path) {
  path_ = path;
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd_ < 0) return systemError("open", path, errno);
  if (inflateInit2(&stream_, kGzipWindowBits) != Z_OK) return fail("out of memory");
  streamReady_ = true;
  inflateGetHeader(&stream_, &header_);

  // With no room for output, inflate reads the header and stops before the
  // data, so a damaged stream past the header shows only when it is read.
  unsigned char none = 0;
  while (header_.done != 1) {
    if (stream_.avail_in == 0 && !refill()) return fault_ ? fault_ : fail("unexpected end of data");
    stream_.next_out = &none;
    stream_.avail_out = 0;
    int status = inflate(&stream_, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      // A member with no data ends within the same call.
      inflateReset(&stream_);
      memberEnded_ = true;
      break;
    }
    if (status != Z_OK && status != Z_BUF_ERROR) {
      return fail(stream_.msg != nullptr ? stream_.msg : "not in gzip format");
    }
  }
  return {};
}

void GzipReader::decode() {
  while (stream_.avail_out > 0) {
    if (stream_.avail_in == 0 && !inputEnded_ && !refill() && fault_) return;
    if (stream_.avail_in == 0) {
      // The file may end only where a member has ended.
      if (memberEnded_) {
        finished_ = true;
      } else {
        std::ignore = fail("unexpected end of data"); // kept as the reader's fault
      }
      return;
    }
    memberEnded_ = false;
    int status = inflate(&stream_, Z_NO_FLUSH);
    if (status == Z_STREAM_END) {
      // Another member may follow; its header is read by the same stream.
      inflateReset(&stream_);
      memberEnded_ = true;
    } else if (status != Z_OK) {
      std::ignore = fail(stream_.msg != nullptr ? stream_.msg : "invalid compressed data"); // kept as the fault
      return;
    }
  }
}

Result<std::string_view> GzipReader::read() {
  if (fault_) return fault_;
  if (finished_) return std::string_view();
  stream_.next_out = output_.data();
  stream_.avail_out = static_cast<uInt>(output_.size());
  decode();
  size_t produced = output_.size() - stream_.avail_out;
  if (produced == 0 && fault_) return fault_;
  return std::string_view(reinterpret_cast<const char*>(output_.data()), produced);
}

} // namespace brenvolt
