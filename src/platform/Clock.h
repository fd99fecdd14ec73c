// Local time and the standard time zone, from the C library.
#pragma once

#include <cstdint>
#include <ctime>

namespace plovdek {

struct LocalTime {
  int year = 0;   // e.g. 2026
  int month = 0;  // 1 to 12
  int day = 0;
  int hour = 0;
  int minute = 0;
  int second = 0;
  int centiseconds = 0;
  // Offset of standard time (daylight saving not applied) east of UTC, in minutes.
  int zoneMinutes = 0;
};

// The local time at `when`, with the standard zone offset.
LocalTime ToLocalTime(std::time_t when, int centiseconds = 0);
// The local time now.
LocalTime LocalTimeNow();
// Offset of standard time from UTC in minutes, east positive.
int StandardZoneOffsetMinutes();

}  // namespace plovdek
