#pragma once
// The local header of an entry whose data is unchanged but whose build wrote
// it with a new time: many build tools stamp every entry with the build's
// time, so the new local header differs from the previous one only in its
// MS-DOS time and date and in the times of its extended-timestamp field.

#include <optional>
#include <string>

#include "archive/zip_directory.h"

namespace brenvolt {

/// The bytes of the local header that `record` (a new central record) most
/// likely has, rebuilt from the previous entry's local header `local` and
/// central record `previous`: the same bytes, with the new record's time and
/// date and, in the extended-timestamp field, its modification time. It is
/// a guess that only the whole file's digest confirms; nothing when the
/// previous entry does not follow the pattern it assumes (its local header
/// repeats its central record's name, version, flags, method, time, date and
/// modification time; the two central records differ at most in these times).
std::optional<std::string> restampedLocalHeader(const ZipLocalHeader& local, const ZipRecord& previous,
                                                const ZipRecord& record);

} // namespace brenvolt
