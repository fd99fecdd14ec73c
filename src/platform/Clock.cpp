#include "platform/Clock.h"

#include <sys/time.h>

#include <mutex>

namespace plovdek {

int StandardZoneOffsetMinutes() {
  // tzset() fills the C library's `timezone` (seconds west of UTC, standard
  // time); guard the read against another thread calling tzset meanwhile.
  static std::mutex lock;
  std::lock_guard<std::mutex> guard(lock);
  ::tzset();
  return static_cast<int>(-::timezone / 60);
}

LocalTime ToLocalTime(std::time_t when, int centiseconds) {
  std::tm tm{};
  ::localtime_r(&when, &tm);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.centiseconds = centiseconds;
  t.zoneMinutes = StandardZoneOffsetMinutes();
  return t;
}

LocalTime LocalTimeNow() {
  struct timeval tv;
  ::gettimeofday(&tv, nullptr);
  return ToLocalTime(tv.tv_sec, static_cast<int>(tv.tv_usec / 10000));
}

}  // namespace plovdek
