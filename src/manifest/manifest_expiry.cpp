/*
 * Converts between a fixed-width UTC text and a count of seconds. Parsing checks the shape against
 * a pattern, then reads numbers at fixed offsets, then checks their ranges; a failed check gives
 * nullopt.
 */
#include "manifest/manifest_expiry.h"

#include <cstdio>

namespace brenvolt {

namespace {

constexpr std::string_view kPattern = "dddd-dd-ddTdd:dd:ddZ";

/// The decimal number of the `count` digits at `at`.
int digitsAt(std::string_view text, size_t at, size_t count) {
  // Relies on the caller having matched the pattern, as nothing is checked here. At most four
  // digits are read, so int can't overflow.
  int value = 0;
  for (size_t i = at; i < at + count; ++i) value = value * 10 + (text[i] - '0');
  return value;
}

} // namespace

std::optional<std::chrono::sys_seconds> parseExpiryTime(std::string_view text) {
  using namespace std::chrono;
  if (text.size() != kPattern.size()) return std::nullopt;
  for (size_t i = 0; i < text.size(); ++i) {
    bool fits = kPattern[i] == 'd' ? text[i] >= '0' && text[i] <= '9' : text[i] == kPattern[i];
    if (!fits) return std::nullopt;
  }
  const year_month_day date{year{digitsAt(text, 0, 4)}, month{static_cast<unsigned>(digitsAt(text, 5, 2))},
                            day{static_cast<unsigned>(digitsAt(text, 8, 2))}};
  const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
  // Without ok(), sys_days would carry February 30 over into March.
  if (!date.ok() || hour > 23 || minute > 59 || second > 59) return std::nullopt;
  return sys_days(date) + hours(hour) + minutes(minute) + seconds(second);
}

std::string formatExpiryTime(std::chrono::sys_seconds time) {
  using namespace std::chrono;
  // Rounds down, not towards zero, so one second before 1970 gives 1969-12-31 and 23:59:59, not a
  // negative time of day.
  const sys_days day = floor<days>(time);
  const year_month_day date(day);
  const hh_mm_ss clock(time - day);
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()));
  return text;
}

} // namespace brenvolt
