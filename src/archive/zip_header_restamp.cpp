#include "archive/zip_header_restamp.h"

#include <cstdint>

#include "archive/zip_format.h"

namespace brenvolt {

namespace {

/// Where the times of the extended-timestamp field lie in `extra`: the
/// offset of its first time and how many times it holds (0 without a
/// modification time). Nothing when the fields are malformed.
struct TimesPlace {
  size_t At = 0;
  size_t Count = 0;
};

std::optional<TimesPlace> timesIn(const std::string& extra) {
  TimesPlace place;
  for (size_t at = 0; at < extra.size();) {
    if (extra.size() - at < 4) return std::nullopt;
    const uint16_t id = little16(extra, at);
    const size_t length = little16(extra, at + 2);
    if (length > extra.size() - at - 4) return std::nullopt;
    if (id == kZipTimestampField && place.Count == 0 && length >= 5 &&
        (static_cast<unsigned char>(extra[at + 4]) & kZipHasModificationTime) != 0) {
      place = {at + 5, (length - 1) / 4};
    }
    at += 4 + length;
  }
  return place;
}

/// `extra` with its extended timestamp's times that equal `from` set to `to`.
std::string withTimes(std::string extra, const TimesPlace& place, uint32_t from, uint32_t to) {
  for (size_t i = 0; i < place.Count; ++i) {
    const size_t at = place.At + 4 * i;
    if (little32(extra, at) != from) continue;
    std::string value;
    putLittle32(value, to);
    extra.replace(at, 4, value);
  }
  return extra;
}

/// The modification time of the extended timestamp at `place` in `extra`.
uint32_t modificationTime(const std::string& extra, const TimesPlace& place) {
  return little32(extra, place.At);
}

/// The local extra fields of the new entry: the previous ones with the
/// modification time (and each other time that equalled it) moved on, when
/// the central records agree on everything else.
std::optional<std::string> restampedExtra(const std::string& localExtra, const ZipRecord& previous,
                                          const ZipRecord& record) {
  const std::optional<TimesPlace> local = timesIn(localExtra);
  const std::optional<TimesPlace> before = timesIn(previous.Extra);
  const std::optional<TimesPlace> after = timesIn(record.Extra);
  if (!local || !before || !after || before->Count != after->Count || before->At != after->At ||
      (local->Count == 0) != (before->Count == 0)) {
    return std::nullopt;
  }
  if (before->Count == 0) return previous.Extra == record.Extra ? std::optional(localExtra) : std::nullopt;
  const uint32_t oldTime = modificationTime(previous.Extra, *before);
  const uint32_t newTime = modificationTime(record.Extra, *after);
  if (modificationTime(localExtra, *local) != oldTime ||
      withTimes(previous.Extra, *before, oldTime, newTime) != record.Extra) {
    return std::nullopt;
  }
  return withTimes(localExtra, *local, oldTime, newTime);
}

} // namespace

std::optional<std::string> restampedLocalHeader(const ZipLocalHeader& local, const ZipRecord& previous,
                                                const ZipRecord& record) {
  const bool sameFields = local.VersionNeeded == record.VersionNeeded && local.Flags == record.Flags &&
                          local.Method == record.Method && local.Name == record.Name &&
                          local.Name.size() <= 0xFFFF;
  const bool stampedAlike = local.ModTime == previous.ModTime && local.ModDate == previous.ModDate;
  if (!sameFields || !stampedAlike) return std::nullopt;
  std::optional<std::string> extra = restampedExtra(local.Extra, previous, record);
  if (!extra || extra->size() > 0xFFFF) return std::nullopt;

  std::string header;
  header.reserve(kZipLocalHeaderSize + local.Name.size() + extra->size());
  putLittle32(header, kZipLocalSignature);
  for (uint16_t value : {local.VersionNeeded, local.Flags, local.Method, record.ModTime, record.ModDate})
    putLittle16(header, value);
  for (uint32_t value : {local.CRC, local.CompressedSize, local.Size}) putLittle32(header, value);
  putLittle16(header, static_cast<uint16_t>(local.Name.size()));
  putLittle16(header, static_cast<uint16_t>(extra->size()));
  return header + local.Name + *extra;
}

} // namespace brenvolt
