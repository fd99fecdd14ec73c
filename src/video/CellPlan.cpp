#include "video/CellPlan.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "video/PackFormats.h"

namespace plovdek {

namespace {

// A time asked is met by the frame that starts within this much after it,
// so that 5:00 given in seconds finds the frame the clock counts as 5:00.
constexpr double kTimeTolerance = 1e-6;

// A time as h:mm:ss or m:ss, with milliseconds where there are any.
std::string TimeText(double seconds) {
  const auto millis = static_cast<uint64_t>(std::llround(seconds * 1000));
  const uint64_t s = millis / 1000;
  char text[40];
  if (s >= 3600)
    std::snprintf(
        text, sizeof text, "%llu:%02llu:%02llu", static_cast<unsigned long long>(s / 3600),
        static_cast<unsigned long long>(s / 60 % 60), static_cast<unsigned long long>(s % 60));
  else
    std::snprintf(text, sizeof text, "%llu:%02llu", static_cast<unsigned long long>(s / 60),
                  static_cast<unsigned long long>(s % 60));
  std::string result = text;
  if (millis % 1000) {
    std::snprintf(text, sizeof text, ".%03llu", static_cast<unsigned long long>(millis % 1000));
    result += text;
  }
  return result;
}

}  // namespace

CellPlan::CellPlan(std::vector<uint64_t> vobuStartFrames, uint64_t titleFrames,
                   uint8_t frameRateCode)
    : vobuStart_(std::move(vobuStartFrames)),
      titleFrames_(titleFrames),
      frameRateCode_(frameRateCode) {
  if (vobuStart_.empty() || vobuStart_.front() != 0 ||
      !std::is_sorted(vobuStart_.begin(), vobuStart_.end()) || vobuStart_.back() > titleFrames_)
    throw std::logic_error("VOBU start times that do not rise from 0 within the title");
  firstVobu_.assign(1, 0);
}

void CellPlan::CheckRequest(const ChapterRequest& request) {
  double previous = 0;
  size_t chapters = 1;
  for (size_t i = 0; i < request.times.size(); ++i) {
    const double t = request.times[i];
    if (!std::isfinite(t) || t < 0)
      throw CChapterError("The chapter time " + std::to_string(t) + " is not a time of the title.");
    if (i > 0 && t <= previous)
      throw CChapterError("The chapter times must rise: " + TimeText(t) + " follows " +
                          TimeText(previous) + ".");
    if (t > 0) ++chapters;
    previous = t;
  }
  if (!std::isfinite(request.every) || request.every < 0)
    throw CChapterError("The chapter interval " + std::to_string(request.every) +
                        " is not a duration.");
  if (chapters > kMaxChapters)
    throw CChapterError(std::to_string(chapters) + " chapters asked; a title holds at most " +
                        std::to_string(kMaxChapters) + ".");
}

std::vector<double> CellPlan::AskedTimes(const ChapterRequest& request) const {
  const double lastStart = SecondsOf(vobuStart_.back());
  std::vector<double> times;
  for (const double t : request.times)
    if (t > 0) times.push_back(t);  // 0 is the first chapter, always there
  // An interval stops where the last VOBU starts: the title decides how many.
  if (request.every > 0) {
    const double multiples = std::floor(lastStart / request.every);
    if (multiples >= kMaxChapters)
      throw CChapterError("A chapter every " + TimeText(request.every) + " makes " +
                          std::to_string(static_cast<uint64_t>(multiples) + 1) +
                          " chapters asked; a title holds at most " + std::to_string(kMaxChapters) +
                          ".");
    for (double k = 1; k * request.every <= lastStart + kTimeTolerance; ++k)
      times.push_back(k * request.every);
  }
  std::sort(times.begin(), times.end());
  times.erase(std::unique(times.begin(), times.end()), times.end());
  if (times.size() + 1 > kMaxChapters)
    throw CChapterError(std::to_string(times.size() + 1) +
                        " chapters asked; a title holds at most " + std::to_string(kMaxChapters) +
                        ".");
  return times;
}

void CellPlan::PlaceChapters(const ChapterRequest& request, std::vector<std::string>& warnings) {
  CheckRequest(request);
  const std::vector<double> times = AskedTimes(request);
  firstVobu_.assign(1, 0);
  double kept = 0;  // the time that started the last cell
  for (const double t : times) {
    const uint64_t p = FrameAt(t);
    if (p > vobuStart_.back())
      throw CChapterError("The chapter time " + TimeText(t) +
                          " is past the end of the title: the last chapter can start at " +
                          TimeText(SecondsOf(vobuStart_.back())) + ", and the title plays " +
                          TimeText(SecondsOf(titleFrames_)) + ".");
    const auto v = static_cast<size_t>(std::lower_bound(vobuStart_.begin(), vobuStart_.end(), p) -
                                       vobuStart_.begin());
    if (v == firstVobu_.back()) {
      warnings.push_back("The chapters at " + TimeText(kept) + " and " + TimeText(t) +
                         " start in one VOBU, at " + TimeText(SecondsOf(vobuStart_[v])) +
                         ": they make one chapter.");
      continue;
    }
    firstVobu_.push_back(v);
    kept = t;
  }
}

size_t CellPlan::EndVobu(size_t cell) const {
  return cell + 1 < firstVobu_.size() ? firstVobu_[cell + 1] : vobuStart_.size();
}

size_t CellPlan::CellOf(size_t vobu) const {
  if (vobu >= vobuStart_.size()) throw std::out_of_range("VOBU outside the title");
  return static_cast<size_t>(std::upper_bound(firstVobu_.begin(), firstVobu_.end(), vobu) -
                             firstVobu_.begin()) -
         1;
}

uint64_t CellPlan::CellFrames(size_t cell) const {
  const size_t end = EndVobu(cell);
  const uint64_t stop = end < vobuStart_.size() ? vobuStart_[end] : titleFrames_;
  return stop - CellStartFrames(cell);
}

size_t CellPlan::VobuAtFrame(uint64_t p) const {
  return static_cast<size_t>(std::upper_bound(vobuStart_.begin(), vobuStart_.end(), p) -
                             vobuStart_.begin()) -
         1;
}

void CellPlan::CompleteNavigationPack(std::span<uint8_t> pack, std::span<const uint32_t> lbns,
                                      size_t k) const {
  if (lbns.size() != vobuStart_.size()) throw std::logic_error("a plan of another title");
  const size_t cell = CellOf(k);
  const size_t first = FirstVobu(cell);
  const size_t count = EndVobu(cell) - first;
  vob::WriteCellFields(pack, static_cast<uint8_t>(cell + 1),
                       vob::CellElapsedTime(vobuStart_[k] - CellStartFrames(cell), frameRateCode_));
  // No search entry crosses the cell's bounds: beyond them it says "end of cell".
  vob::WriteSearchEntries(pack, vob::ComputeSearchEntries(lbns.subspan(first, count), k - first));
}

uint64_t CellPlan::FramesASecond() const {
  return frameRateCode_ == 3 ? 25 : 30;
}

double CellPlan::SecondsOf(uint64_t frames) const {
  return static_cast<double>(frames) / static_cast<double>(FramesASecond());
}

uint64_t CellPlan::FrameAt(double seconds) const {
  const double frames = seconds * static_cast<double>(FramesASecond()) - kTimeTolerance;
  return frames <= 0 ? 0 : static_cast<uint64_t>(std::ceil(frames));
}

}  // namespace plovdek
