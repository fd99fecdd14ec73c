#include "BuildProgress.h"

#include <algorithm>

#include "plovdek.h"

namespace plovdek::cli {

namespace {

// Each stage's work for a byte of the inputs, relative to multiplexing's,
// from the stages' times on builds of 10 and 20 minutes: the audio stage
// reads the audio once, the multiplexer both inputs; navigation and the
// title scan touch a few sectors of each unit; the split moves the title's
// later parts, the image copies it all.
constexpr double kAudioPacketsWork = 1.0;
constexpr double kMultiplexWork = 1.0;
constexpr double kNavigationWork = 0.02;
constexpr double kTitleScanWork = 0.01;
constexpr double kSplitWork = 0.05;
constexpr double kImageWork = 0.5;
// A title VOB above this many bytes is split into parts (1 GB less a
// little: the packs add a few percent to the inputs' bytes).
constexpr uint64_t kSplitAbove = 980'000'000;
// A stage that comes unplanned.
constexpr double kUnplannedWork = 0.05;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

}  // namespace

std::vector<PlannedStage> PlanStages(const BuildShape& shape) {
  const auto bytes = static_cast<double>(shape.videoBytes + shape.audioBytes);
  std::vector<PlannedStage> plan;
  if (shape.audioBytes)
    plan.push_back(
        {PLOVDEK_STAGE_AUDIO, kAudioPacketsWork * static_cast<double>(shape.audioBytes)});
  plan.push_back({PLOVDEK_STAGE_MULTIPLEX, kMultiplexWork * bytes});
  plan.push_back({PLOVDEK_STAGE_NAVIGATION, kNavigationWork * bytes});
  plan.push_back({PLOVDEK_STAGE_TITLE_SCAN, kTitleScanWork * bytes});
  if (shape.videoBytes + shape.audioBytes > kSplitAbove)
    plan.push_back({PLOVDEK_STAGE_SPLIT, kSplitWork * bytes});
  if (shape.image) plan.push_back({PLOVDEK_STAGE_IMAGE, kImageWork * bytes});
  // Empty inputs still make a build of stages.
  for (PlannedStage& s : plan) s.weight = std::max(s.weight, 1.0);
  return plan;
}

BuildProgress::BuildProgress(std::vector<PlannedStage> plan, Clock::time_point start)
    : plan_(std::move(plan)), start_(start) {}

void BuildProgress::Report(int stage, int percent, Clock::time_point now) {
  percent = std::clamp(percent, 0, 100);
  if (began_.empty() || began_.back().first != stage) {
    began_.emplace_back(stage, now);
    const auto planned = std::find_if(plan_.begin(), plan_.end(),
                                      [&](const PlannedStage& s) { return s.stage == stage; });
    if (planned == plan_.end()) {
      const auto after = std::find_if(plan_.begin(), plan_.end(),
                                      [&](const PlannedStage& s) { return s.stage > stage; });
      double total = 0;
      for (const PlannedStage& s : plan_) total += s.weight;
      plan_.insert(after, {stage, std::max(kUnplannedWork * total, 1.0)});
    }
  }
  stage_ = stage;
  stagePercent_ = percent;
  done_ = std::max(done_, Done());
}

double BuildProgress::Done() const {
  double total = 0, done = 0;
  for (const PlannedStage& s : plan_) {
    total += s.weight;
    if (s.stage < stage_) done += s.weight;
    if (s.stage == stage_) done += s.weight * stagePercent_ / 100;
  }
  return total > 0 ? done / total : 0;
}

int BuildProgress::Percent() const {
  return static_cast<int>(done_ * 100);
}

double BuildProgress::SecondsLeft(Clock::time_point now) const {
  if (began_.empty() || done_ < kLeastDoneForEstimate) return -1;
  // The time of the work itself, the reading of the inputs left aside.
  const double worked = Seconds(now - began_.front().second);
  if (worked < kLeastSecondsForEstimate) return -1;
  return worked * (1 - done_) / done_;
}

// A stage met again (a disc of several titles packs the audio and
// multiplexes each title in turn) adds its time to its first entry.
std::vector<StageTime> BuildProgress::StageTimes(Clock::time_point end) const {
  std::vector<StageTime> times;
  auto add = [&times](int stage, double seconds) {
    for (StageTime& t : times)
      if (t.stage == stage) {
        t.seconds += seconds;
        return;
      }
    times.push_back({stage, seconds});
  };
  Clock::time_point from = start_;
  int stage = 0;
  for (const auto& [next, at] : began_) {
    add(stage, Seconds(at - from));
    stage = next;
    from = at;
  }
  add(stage, Seconds(end - from));
  return times;
}

}  // namespace plovdek::cli
