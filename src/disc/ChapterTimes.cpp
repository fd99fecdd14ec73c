#include "disc/ChapterTimes.h"

#include <charconv>
#include <cmath>

namespace plovdek::disc {

namespace {

// The text in single quotes, for a message.
std::string Quoted(std::string_view text) {
  std::string quoted(1, '\'');
  quoted += text;
  quoted += '\'';
  return quoted;
}

// A decimal number of digits with an optional fraction; no sign, no exponent.
bool ParseNumber(std::string_view text, double& value) {
  if (text.empty() || text.front() == '.' || text.back() == '.') return false;
  for (char c : text)
    if ((c < '0' || c > '9') && c != '.') return false;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size() && std::isfinite(value);
}

// Minutes or seconds of a clock time: two digits below 60 (a leading field
// may have one digit and, for the first field, any count).
bool ParseClockField(std::string_view text, bool first, bool last, double& value) {
  if (!ParseNumber(text, value)) return false;
  if (!last && text.find('.') != std::string_view::npos) return false;
  if (first) return true;
  const size_t whole = text.find('.') == std::string_view::npos ? text.size() : text.find('.');
  return whole == 2 && value < 60;
}

}  // namespace

bool ParseTime(std::string_view text, double& seconds) {
  if (text.empty()) return false;
  if (text.find(':') != std::string_view::npos) {
    double total = 0;
    size_t fields = 0;
    while (true) {
      const size_t colon = text.find(':');
      const std::string_view field = text.substr(0, colon);
      double value = 0;
      if (!ParseClockField(field, fields == 0, colon == std::string_view::npos, value))
        return false;
      total = total * 60 + value;
      ++fields;
      if (colon == std::string_view::npos) break;
      text.remove_prefix(colon + 1);
    }
    if (fields > 3) return false;
    seconds = total;
    return true;
  }
  double scale = 1;
  switch (text.back()) {
    case 'h':
      scale = 3600;
      break;
    case 'm':
      scale = 60;
      break;
    case 's':
      scale = 1;
      break;
    default:
      scale = 0;
  }
  if (scale != 0) text.remove_suffix(1);
  double value = 0;
  if (!ParseNumber(text, value)) return false;
  seconds = value * (scale != 0 ? scale : 1);
  return true;
}

bool ParseChapterList(std::string_view list, std::vector<double>& times, std::string& error,
                      std::string_view source) {
  times.clear();
  size_t chapters = 1;
  double previous = 0;
  for (size_t index = 0;; ++index) {
    const size_t comma = list.find(',');
    const std::string_view item = list.substr(0, comma);
    double t = 0;
    if (!ParseTime(item, t)) {
      error = Quoted(item) + " in " + std::string(source) +
              " is not a time (e.g. 300, 5m, 2:30, 0:05:00.5)";
      return false;
    }
    if (!(index == 0 && t == 0)) {
      if (index > 0 && t <= previous) {
        error = "the " + std::string(source) + " times must rise: " + Quoted(item) +
                " comes after a later time";
        return false;
      }
      if (t > 0) {
        times.push_back(t);
        ++chapters;
      }
    }
    previous = t;
    if (comma == std::string_view::npos) break;
    list.remove_prefix(comma + 1);
  }
  if (chapters > kMaxChapters) {
    error = std::string(source) + " gives " + std::to_string(chapters) +
            " chapters (the first at 0 included); a title holds at most " +
            std::to_string(kMaxChapters);
    return false;
  }
  return true;
}

bool ParseChapterInterval(std::string_view text, double& seconds, std::string& error,
                          std::string_view source) {
  if (!ParseTime(text, seconds) || seconds <= 0) {
    error = Quoted(text) + " in " + std::string(source) +
            " is not a duration above 0 (e.g. 300, 5m, 2:30)";
    return false;
  }
  return true;
}

}  // namespace plovdek::disc
