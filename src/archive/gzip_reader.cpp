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
}

Error GzipReader::fail(std::string_view reason) {
  fault_ = Error("gunzip " + path_ + ": " + std::string(reason));
  return fault_;
}

bool GzipReader::refill() {
  for (;;) {
    ssize_t count = ::read(fd_.get(), input_.data(), input_.size());
    if (count > 0) {
      next_ = input_.data();
      available_ = static_cast<size_t>(count);
      fileOffset_ += static_cast<uint64_t>(count);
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

bool GzipReader::readHeader() {
  // Z_BLOCK stops zlib right after the header, before the first block, with
  // no bits of the data held back.
  unsigned char none = 0;
  stream_.next_in = const_cast<unsigned char*>(next_);
  stream_.avail_in = static_cast<uInt>(available_);
  stream_.next_out = &none;
  stream_.avail_out = 0;
  int status = inflate(&stream_, Z_BLOCK);
  next_ = stream_.next_in;
  available_ = stream_.avail_in;
  if (status != Z_OK && status != Z_BUF_ERROR) {
    std::ignore = fail(stream_.msg != nullptr ? stream_.msg : "not in gzip format"); // kept as the fault
    return false;
  }
  if (header_.done != 1) return false;
  phase_ = Phase::Data;
  data_.reset(RawInflate::Trailer::Gzip);
  return true;
}

void GzipReader::readData(unsigned char*& output, size_t& room) {
  if (!data_.decode(next_, available_, output, room)) {
    std::ignore = fail(memberFault()); // kept as the reader's fault
    return;
  }
  if (data_.finished()) {
    // Another member may follow; its header is read by the same stream.
    inflateReset(&stream_);
    inflateGetHeader(&stream_, &header_);
    phase_ = Phase::Header;
    memberOffset_ = fileOffset_ - available_;
    memberEnded_ = true;
  }
}

std::string GzipReader::memberFault() {
  // Decoding the member again with zlib costs time only on a damaged
  // archive, and names what is wrong in zlib's words ("invalid block
  // type", "incorrect data check", ...).
  z_stream stream{};
  if (inflateInit2(&stream, kGzipWindowBits) != Z_OK) return "out of memory";
  std::vector<unsigned char> input(kCopyChunkSize);
  std::vector<unsigned char> output(kCopyChunkSize);
  std::string reason = "invalid compressed data";
  uint64_t offset = memberOffset_;
  for (int status = Z_OK; status == Z_OK;) {
    ssize_t count = ::pread(fd_.get(), input.data(), input.size(), static_cast<off_t>(offset));
    if (count <= 0) break;
    offset += static_cast<uint64_t>(count);
    stream.next_in = input.data();
    stream.avail_in = static_cast<uInt>(count);
    while (status == Z_OK && stream.avail_in > 0) {
      stream.next_out = output.data();
      stream.avail_out = static_cast<uInt>(output.size());
      status = inflate(&stream, Z_NO_FLUSH);
    }
    if (status != Z_OK && status != Z_STREAM_END && stream.msg != nullptr) reason = stream.msg;
  }
  inflateEnd(&stream);
  return reason;
}

Error GzipReader::open(const std::string& path) {
  path_ = path;
  fd_.reset(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd_.valid()) return systemError("open", path, errno);
  if (inflateInit2(&stream_, kGzipWindowBits) != Z_OK) return fail("out of memory");
  streamReady_ = true;
  inflateGetHeader(&stream_, &header_);

  // Only the header is read here, so a damaged stream past it shows only
  // when it is read.
  while (!readHeader()) {
    if (fault_) return fault_;
    if (available_ == 0 && !refill()) return fault_ ? fault_ : fail("unexpected end of data");
  }
  return {};
}

void GzipReader::decode(unsigned char*& output, size_t& room) {
  while (room > 0) {
    if (available_ == 0 && !inputEnded_ && !refill() && fault_) return;
    if (available_ == 0 && phase_ == Phase::Header) {
      // The file may end only where a member has ended.
      if (memberEnded_) {
        finished_ = true;
      } else {
        std::ignore = fail("unexpected end of data"); // kept as the reader's fault
      }
      return;
    }
    if (available_ > 0) memberEnded_ = false;
    if (phase_ == Phase::Header) {
      readHeader();
    } else {
      // With the file at its end, ISA-L may still hold decoded bytes; once
      // it gives nothing more, the member was cut short.
      size_t roomBefore = room;
      readData(output, room);
      if (!fault_ && available_ == 0 && inputEnded_ && phase_ == Phase::Data && room == roomBefore) {
        std::ignore = fail("unexpected end of data"); // kept as the reader's fault
      }
    }
    if (fault_) return;
  }
}

Result<std::string_view> GzipReader::read() {
  if (fault_) return fault_;
  if (finished_) return std::string_view();
  unsigned char* output = output_.data();
  size_t room = output_.size();
  decode(output, room);
  size_t produced = output_.size() - room;
  if (produced == 0 && fault_) return fault_;
  return std::string_view(reinterpret_cast<const char*>(output_.data()), produced);
}

} // namespace brenvolt
