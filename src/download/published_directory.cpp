#include "download/published_directory.h"

#include <memory>

#include "http/address_suffix.h"
#include "http/gzip_decoder.h"
#include "http/limited_body.h"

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

} // namespace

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
  return std::optional<PublishedDirectory>(
      PublishedDirectory{std::move(bytes.value()), static_cast<int64_t>(document.value().Text.size())});
}

} // namespace brenvolt
