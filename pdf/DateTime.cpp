/*
 * Reads the current local time into a TDateTime and formats it as a PDF date string or as a
 * readable timestamp with milliseconds.
 */
#include "photoleaf/pdf/DateTime.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace pdf {

TDateTime TDateTime::Now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t seconds = system_clock::to_time_t(now);
  std::tm local{};
  // tm_year counts from 1900 and tm_mon from 0, hence the offsets below.
  localtime_r(&seconds, &local);
  TDateTime t;
  t.year = local.tm_year + 1900;
  t.month = local.tm_mon + 1;
  t.day = local.tm_mday;
  t.hour = local.tm_hour;
  t.minute = local.tm_min;
  t.second = local.tm_sec;
  t.weekday = local.tm_wday;
  // The milliseconds are the remainder of the epoch time in milliseconds.
  t.millisecond =
      static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return t;
}

std::string FormatPdfDate(const TDateTime& t) {
  char buffer[32];
  // No time-zone offset is written after the seconds.
  std::snprintf(buffer, sizeof buffer, "D:%04d%02d%02d%02d%02d%02d", t.year, t.month, t.day, t.hour,
                t.minute, t.second);
  return buffer;
}

std::string FormatIdentifierTime(const TDateTime& t) {
  std::tm tm{};
  tm.tm_wday = t.weekday;
  char dayName[64] = "";
  // Only tm_wday is set, which is all %a reads; the name follows the current C locale.
  std::strftime(dayName, sizeof dayName, "%a", &tm);
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%s %02d-%02d-%04d %02d:%02d:%02d.%03d", dayName, t.day,
                t.month, t.year, t.hour, t.minute, t.second, t.millisecond);
  return buffer;
}

}  // namespace pdf
