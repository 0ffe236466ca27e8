/*
 * Serves ranges of the new file out of Tail, which grows downwards on demand. A range that starts
 * earlier first extends Tail, with the published directory or else a range request, and the answer
 * is then cut from it. Tail is a reference, so the caller's object keeps the added bytes.
 */
#include "delta/new_file_bytes.h"

#include <optional>
#include <utility>

#include "archive/zip_layout.h"
#include "delta/published_directory.h"

namespace brenvolt {

Result<std::string> NewFileBytes::operator()(const ByteRange& range) {
  if (range.Start < Tail.Start) {
    if (range.end() != Tail.Start) return Error("only the bytes before the tail can be fetched");
    if (!takePublished(range.Start)) {
      if (Error error = fetchBeforeTail(range)) return error;
    }
  }
  return Tail.Bytes.substr(static_cast<size_t>(range.Start - Tail.Start), static_cast<size_t>(range.Length));
}

bool NewFileBytes::takePublished(int64_t start) {
  if (AskedPublished) return false;
  // Set before the request, so a failed try counts too.
  AskedPublished = true;
  Result<std::optional<PublishedDirectory>> published =
      fetchPublishedDirectory(Client, URL, kMostFetchedDirectory);
  // Whatever is wrong with it, the directory is fetched by range instead.
  if (!published || !published.value() ||
      !publishedDirectoryFits(*published.value(), Digest, Tail.File.Length, start, Tail.Bytes))
    return false;
  // Replaces the tail rather than preceding it: the published bytes run to the end of the file and
  // were just checked to end with the current tail.
  Tail.Bytes = std::move(published.value()->Bytes);
  Tail.Start = start;
  return true;
}

Error NewFileBytes::fetchBeforeTail(const ByteRange& before) {
  Result<RangeAnswer> answer = RangeAnswer::request(Client, URL, Tail.File, {before});
  if (!answer) return answer.error();
  std::string fetched;
  fetched.reserve(static_cast<size_t>(before.Length) + Tail.Bytes.size());
  Error error = answer.value().read(before, [&fetched](const char* data, size_t size) {
    fetched.append(data, size);
    return Error();
  });
  if (!error) error = answer.value().finish();
  if (error) return error;
  // Reached only after a complete answer, so a failure leaves Tail unchanged.
  Tail.Bytes.insert(0, fetched);
  Tail.Start = before.Start;
  return {};
}

} // namespace brenvolt
