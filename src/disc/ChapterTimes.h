// Chapter times as a person writes them, on the command line (--chapters
// 0,5:00,12:30.5, --chapter-every 5m) and in a disc description (chapters =
// "0,5:00", chapter_every = "5m"): a list of start times and an interval. A time
// is seconds ("300", "12.5"), a number with a unit ("90s", "5m", "1.5h"), or
// minutes and seconds or hours, minutes and seconds ("2:30", "0:05:00.000").
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "video/CellPlan.h"

namespace plovdek::disc {

// A title holds at most this many chapters, the first at 0 included.
inline constexpr size_t kMaxChapters = CellPlan::kMaxChapters;

// One time in seconds; false when the text is no time.
bool ParseTime(std::string_view text, double& seconds);
// The times of a comma-separated list, rising; a time 0 that starts the list
// is left out (the first chapter is always there). On false, error says why,
// naming the list as `source` (the option or the key that gave it).
bool ParseChapterList(std::string_view list, std::vector<double>& times, std::string& error,
                      std::string_view source = "--chapters");
// A duration above 0 for --chapter-every (or the key `source`).
bool ParseChapterInterval(std::string_view text, double& seconds, std::string& error,
                          std::string_view source = "--chapter-every");

}  // namespace plovdek::disc
