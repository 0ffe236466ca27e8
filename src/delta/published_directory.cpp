#include "delta/published_directory.h"

#include <zlib.h>

#include <memory>

#include "archive/zip_directory_file.h"
#include "digest/file_digest.h"
#include "http/address_suffix.h"
#include "http/gzip_decoder.h"
#include "http/limited_body.h"
#include "system/pending_file.h"

namespace brenvolt {

namespace {

/// The gzip `packed` unpacked, refused past `mostBytes` or when it is not
/// exactly whole gzip members.
Result<std::string> gunzip(const std::string& packed, size_t mostBytes) {
  GzipDecoder decoder;
  // One call with room for one byte more than allowed: the decoder then
  // never stops with output left over.
  std::unique_ptr<char[]> output(new char[mostBytes + 1]);
  GzipDecoder::Step step = decoder.decode(packed.data(), packed.size(), output.get(), mostBytes + 1);
  if (step.Failure) return Error("the published directory is damaged: " + step.Failure.text());
  if (step.Produced > mostBytes) return Error("the published directory is too large");
  if (packed.empty() || step.Consumed != packed.size() || !decoder.complete())
    return Error("the published directory is cut short");
  return std::string(output.get(), step.Produced);
}

/// The comment in the header of the gzip `packed`, empty when it has none.
std::string gzipComment(std::string_view packed) {
  constexpr size_t kExtra = 4, kName = 8, kComment = 16, kFixedHeader = 10;
  auto byte = [&packed](size_t at) { return static_cast<size_t>(static_cast<unsigned char>(packed[at])); };
  if (packed.size() < kFixedHeader) return {};
  const size_t flags = byte(3);
  size_t at = kFixedHeader;
  if ((flags & kExtra) != 0) {
    if (packed.size() < at + 2) return {};
    at += 2 + (byte(at) | byte(at + 1) << 8);
  }
  // Zero-terminated fields: the name first, then the comment.
  auto field = [&packed, &at]() {
    const size_t end = at < packed.size() ? packed.find('\0', at) : std::string_view::npos;
    const std::string_view text =
        end == std::string_view::npos ? std::string_view() : packed.substr(at, end - at);
    at = end == std::string_view::npos ? packed.size() : end + 1;
    return text;
  };
  if ((flags & kName) != 0) field();
  return (flags & kComment) != 0 ? std::string(field()) : std::string();
}

/// `bytes` as one gzip member with `comment` in its header, compressed as
/// far as zlib goes.
Result<std::string> gzipped(const std::string& bytes, const std::string& comment) {
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip wrapper rather than zlib's own.
  if (deflateInit2(&stream, Z_BEST_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 9, Z_DEFAULT_STRATEGY) != Z_OK)
    return Error("gzip: the compressor is unavailable");
  gz_header header{};
  header.os = 255; // unknown: the same bytes wherever the tool runs
  header.comment = reinterpret_cast<Bytef*>(const_cast<char*>(comment.c_str()));
  if (deflateSetHeader(&stream, &header) != Z_OK) {
    deflateEnd(&stream);
    return Error("gzip: the header could not be set");
  }
  std::string packed(deflateBound(&stream, bytes.size()) + comment.size() + 1, '\0');
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
  stream.avail_in = static_cast<uInt>(bytes.size());
  stream.next_out = reinterpret_cast<Bytef*>(packed.data());
  stream.avail_out = static_cast<uInt>(packed.size());
  const int status = deflate(&stream, Z_FINISH);
  packed.resize(stream.total_out);
  deflateEnd(&stream);
  if (status != Z_STREAM_END) return Error("gzip: the directory could not be compressed");
  return packed;
}

/// The gzip comment that names the file whose SHA-256 is `fileDigest`.
constexpr std::string_view kCommentPrefix = "sha256 ";

} // namespace

Error writePublishedDirectory(const std::string& zipPath, const std::string& fileDigest) {
  Result<std::string> bytes = zipDirectoryBytes(zipPath);
  if (!bytes) return bytes.error();
  Result<std::string> packed = gzipped(bytes.value(), std::string(kCommentPrefix) + fileDigest);
  if (!packed) return packed.error();
  return replaceFileContent(zipPath + std::string(kPublishedDirectorySuffix), packed.value(), 0644);
}

std::string publishedDirectoryAddress(std::string_view url) {
  return addressWithSuffix(url, kPublishedDirectorySuffix);
}

Result<std::optional<PublishedDirectory>> fetchPublishedDirectory(HttpClient& client, const std::string& url,
                                                                  size_t mostBytes) {
  Result<SmallDocument> document = fetchSmallDocument(client, publishedDirectoryAddress(url), {}, mostBytes);
  if (!document) return document.error();
  if (document.value().Status == 404) return std::optional<PublishedDirectory>();
  if (document.value().Status != 200)
    return Error("HTTP " + std::to_string(document.value().Status) + " for the published directory");
  if (document.value().TooLong) return Error("the published directory is too large");
  Result<std::string> bytes = gunzip(document.value().Text, mostBytes);
  if (!bytes) return bytes.error();
  const std::string comment = gzipComment(document.value().Text);
  return std::optional<PublishedDirectory>(
      PublishedDirectory{std::move(bytes.value()), static_cast<int64_t>(document.value().Text.size()),
                         comment.starts_with(kCommentPrefix) ? comment.substr(kCommentPrefix.size()) : ""});
}

bool publishedDirectoryFits(const PublishedDirectory& published, const std::string& fileDigest,
                            int64_t fileSize, int64_t directoryStart, std::string_view known) {
  return sameDigest(published.FileDigest, fileDigest) && directoryStart >= 0 &&
         published.Bytes.size() == static_cast<uint64_t>(fileSize - directoryStart) &&
         published.Bytes.ends_with(known);
}

} // namespace brenvolt
