#include "subtitles/SubRipLines.h"

#include <cstdio>
#include <vector>

namespace plovdek {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
constexpr std::string_view kTimeArrow = "-->";
constexpr int kTimeFields = 8;
constexpr int kMinutesPerHour = 60;
constexpr int kSecondsPerMinute = 60;
constexpr int kMillisecondsPerSecond = 1000;

std::vector<std::string_view> SplitLines(std::string_view text) {
  if (text.starts_with(kByteOrderMark)) text.remove_prefix(kByteOrderMark.size());
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool IsBlank(std::string_view line) {
  return line.find_first_not_of(" \t") == std::string_view::npos;
}

bool IsNumber(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  return !line.empty() && line.find_first_not_of("0123456789") == std::string_view::npos;
}

bool IsClock(int minutes, int seconds, int milliseconds) {
  return minutes >= 0 && minutes < kMinutesPerHour && seconds >= 0 && seconds < kSecondsPerMinute &&
         milliseconds >= 0 && milliseconds < kMillisecondsPerSecond;
}

bool IsTimeLine(std::string_view line) {
  std::string text(line);
  int h1, m1, s1, ms1, h2, m2, s2, ms2;
  if (std::sscanf(text.c_str(), "%d:%d:%d%*1[,.]%d --> %d:%d:%d%*1[,.]%d", &h1, &m1, &s1, &ms1, &h2,
                  &m2, &s2, &ms2) != kTimeFields) {
    return false;
  }
  return h1 >= 0 && h2 >= 0 && IsClock(m1, s1, ms1) && IsClock(m2, s2, ms2);
}

// The fault of a block that begins with `first`, then `second` (or nothing).
std::optional<std::string> BlockFault(std::string_view first, std::string_view second) {
  if (IsNumber(first)) {
    if (IsTimeLine(second)) return std::nullopt;
    return "broken time line \"" + std::string(second) + "\" after cue number " +
           std::string(first);
  }
  if (IsTimeLine(first)) return std::nullopt;
  if (first.find(kTimeArrow) != std::string_view::npos) {
    return "broken time line \"" + std::string(first) + "\"";
  }
  if (IsTimeLine(second)) return "broken cue number \"" + std::string(first) + "\"";
  return std::nullopt;
}

// How many continuation bytes follow a UTF-8 lead byte; -1 for a byte that
// cannot lead (a continuation byte, an overlong two-byte lead, 0xF5 and up).
int FollowingBytes(unsigned char lead) {
  if (lead < 0x80) return 0;
  if (lead >= 0xC2 && lead <= 0xDF) return 1;
  if ((lead & 0xF0) == 0xE0) return 2;
  if (lead >= 0xF0 && lead <= 0xF4) return 3;
  return -1;
}

}  // namespace

std::optional<LineFault> FindBrokenCue(std::string_view text) {
  std::vector<std::string_view> lines = SplitLines(text);
  bool blockStart = true;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (IsBlank(lines[i])) {
      blockStart = true;
      continue;
    }
    if (!blockStart) continue;
    blockStart = false;
    std::string_view second = i + 1 < lines.size() ? lines[i + 1] : std::string_view();
    std::optional<std::string> fault = BlockFault(lines[i], second);
    if (!fault) continue;
    // A broken time line after a good number is the second line of the block.
    bool atSecond = IsNumber(lines[i]);
    return LineFault{static_cast<int>(i + (atSecond ? 2 : 1)), *fault};
  }
  return std::nullopt;
}

bool IsUtf8(std::string_view bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    int follow = FollowingBytes(static_cast<unsigned char>(bytes[i]));
    if (follow < 0 || i + follow >= bytes.size()) return false;
    for (int k = 1; k <= follow; ++k) {
      if ((static_cast<unsigned char>(bytes[i + k]) & 0xC0) != 0x80) return false;
    }
    i += follow + 1;
  }
  return true;
}

}  // namespace plovdek
