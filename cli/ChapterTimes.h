// The chapter options of the command-line tool: a list of start times
// (--chapters 0,5:00,12:30.5) and an interval (--chapter-every 5m). A time
// is seconds ("300", "12.5"), a number with a unit ("90s", "5m", "1.5h"), or
// minutes and seconds or hours, minutes and seconds ("2:30", "0:05:00.000").
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace plovdek::cli {

// A title holds at most this many chapters, the first at 0 included.
inline constexpr size_t kMaxChapters = 99;

// One time in seconds; false when the text is no time.
bool ParseTime(std::string_view text, double& seconds);
// The times of a comma-separated list, rising; a time 0 that starts the list
// is left out (the first chapter is always there). On false, error says why.
bool ParseChapterList(std::string_view list, std::vector<double>& times, std::string& error);
// A duration above 0 for --chapter-every.
bool ParseChapterInterval(std::string_view text, double& seconds, std::string& error);

}  // namespace plovdek::cli
