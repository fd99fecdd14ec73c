// The tool's progress of a whole build: one percentage over the stages, the
// time left, each stage's time, and how the line and the JSON objects show it.
#include "BuildProgress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "ProgressDisplay.h"
#include "plovdek.h"

namespace plovdek::cli {
namespace {

using std::chrono::milliseconds;
using std::chrono::seconds;

std::vector<int> Stages(const std::vector<PlannedStage>& plan) {
  std::vector<int> stages;
  for (const PlannedStage& s : plan) stages.push_back(s.stage);
  return stages;
}

TEST(BuildProgress, TheStagesABuildGoesThrough) {
  struct Case {
    const char* name;
    BuildShape shape;
    std::vector<int> stages;
  };
  const Case cases[] = {
      {"without audio",
       {1000000, 0, false},
       {PLOVDEK_STAGE_MULTIPLEX, PLOVDEK_STAGE_NAVIGATION, PLOVDEK_STAGE_TITLE_SCAN}},
      {"audio and image",
       {1000000, 100000, true},
       {PLOVDEK_STAGE_AUDIO, PLOVDEK_STAGE_MULTIPLEX, PLOVDEK_STAGE_NAVIGATION,
        PLOVDEK_STAGE_TITLE_SCAN, PLOVDEK_STAGE_IMAGE}},
      {"a title of parts",
       {1200000000, 67000000, true},
       {PLOVDEK_STAGE_AUDIO, PLOVDEK_STAGE_MULTIPLEX, PLOVDEK_STAGE_NAVIGATION,
        PLOVDEK_STAGE_TITLE_SCAN, PLOVDEK_STAGE_SPLIT, PLOVDEK_STAGE_IMAGE}},
  };
  for (const Case& c : cases) EXPECT_EQ(Stages(PlanStages(c.shape)), c.stages) << c.name;
}

// The multiplexer, which reads both inputs, is the largest share; the image
// copies the title and comes next.
TEST(BuildProgress, SharesFollowTheWork) {
  const std::vector<PlannedStage> plan = PlanStages({600000000, 100000000, true});
  auto weight = [&](int stage) {
    for (const PlannedStage& s : plan)
      if (s.stage == stage) return s.weight;
    return 0.0;
  };
  EXPECT_GT(weight(PLOVDEK_STAGE_MULTIPLEX), weight(PLOVDEK_STAGE_IMAGE));
  EXPECT_GT(weight(PLOVDEK_STAGE_IMAGE), weight(PLOVDEK_STAGE_AUDIO));
  EXPECT_GT(weight(PLOVDEK_STAGE_AUDIO), weight(PLOVDEK_STAGE_NAVIGATION));
}

// Stages of weights 1, 2 and 1: the build's percentage goes through each.
TEST(BuildProgress, OnePercentageForTheWholeBuild) {
  const Clock::time_point t0{};
  BuildProgress p(
      {{PLOVDEK_STAGE_AUDIO, 1}, {PLOVDEK_STAGE_MULTIPLEX, 2}, {PLOVDEK_STAGE_IMAGE, 1}}, t0);
  EXPECT_EQ(p.Percent(), 0);
  const struct {
    int stage, percent, whole;
  } steps[] = {
      {PLOVDEK_STAGE_AUDIO, 0, 0},       {PLOVDEK_STAGE_AUDIO, 100, 25},
      {PLOVDEK_STAGE_MULTIPLEX, 50, 50}, {PLOVDEK_STAGE_MULTIPLEX, 100, 75},
      {PLOVDEK_STAGE_IMAGE, 40, 85},     {PLOVDEK_STAGE_IMAGE, 100, 100},
  };
  for (const auto& s : steps) {
    p.Report(s.stage, s.percent, t0);
    EXPECT_EQ(p.Percent(), s.whole) << s.stage << " " << s.percent;
  }
}

// A planned stage that does not come counts as done once a later one does;
// a stage that was not planned takes a share without the percentage falling.
TEST(BuildProgress, StagesThatDoNotComeAndStagesThatWereNotPlanned) {
  const Clock::time_point t0{};
  BuildProgress skipped(
      {{PLOVDEK_STAGE_MULTIPLEX, 1}, {PLOVDEK_STAGE_SPLIT, 1}, {PLOVDEK_STAGE_IMAGE, 2}}, t0);
  skipped.Report(PLOVDEK_STAGE_MULTIPLEX, 100, t0);
  EXPECT_EQ(skipped.Percent(), 25);
  skipped.Report(PLOVDEK_STAGE_IMAGE, 0, t0);
  EXPECT_EQ(skipped.Percent(), 50);

  BuildProgress unplanned({{PLOVDEK_STAGE_MULTIPLEX, 1}, {PLOVDEK_STAGE_IMAGE, 1}}, t0);
  unplanned.Report(PLOVDEK_STAGE_MULTIPLEX, 100, t0);
  EXPECT_EQ(unplanned.Percent(), 50);
  unplanned.Report(PLOVDEK_STAGE_SPLIT, 0, t0);
  EXPECT_EQ(unplanned.Percent(), 50);  // held, though the split's share is now before it
  unplanned.Report(PLOVDEK_STAGE_SPLIT, 100, t0);
  unplanned.Report(PLOVDEK_STAGE_IMAGE, 100, t0);
  EXPECT_EQ(unplanned.Percent(), 100);
  // Out-of-range percentages are held to 0-100.
  unplanned.Report(PLOVDEK_STAGE_IMAGE, 250, t0);
  EXPECT_EQ(unplanned.stagePercent(), 100);
}

// The time left goes as the work so far: the reading of the inputs before
// the first report is left out, and too little done tells nothing.
TEST(BuildProgress, TimeLeftFromTheWorkSoFar) {
  const Clock::time_point t0{};
  const Clock::time_point work = t0 + seconds(30);  // inputs read for 30 s
  BuildProgress p({{PLOVDEK_STAGE_MULTIPLEX, 1}}, t0);
  EXPECT_LT(p.SecondsLeft(work), 0);
  p.Report(PLOVDEK_STAGE_MULTIPLEX, 0, work);
  EXPECT_LT(p.SecondsLeft(work + seconds(5)), 0);
  p.Report(PLOVDEK_STAGE_MULTIPLEX, 25, work + seconds(10));
  EXPECT_DOUBLE_EQ(p.SecondsLeft(work + seconds(10)), 30);
  p.Report(PLOVDEK_STAGE_MULTIPLEX, 50, work + seconds(20));
  EXPECT_DOUBLE_EQ(p.SecondsLeft(work + seconds(20)), 20);
  // Less than the least share or the least time: not yet told.
  BuildProgress early({{PLOVDEK_STAGE_MULTIPLEX, 1}}, t0);
  early.Report(PLOVDEK_STAGE_MULTIPLEX, 0, t0);
  early.Report(PLOVDEK_STAGE_MULTIPLEX, 50, t0 + milliseconds(100));
  EXPECT_LT(early.SecondsLeft(t0 + milliseconds(100)), 0);
}

TEST(BuildProgress, EachStagesTime) {
  const Clock::time_point t0{};
  BuildProgress p(PlanStages({1000, 100, true}), t0);
  p.Report(PLOVDEK_STAGE_AUDIO, 0, t0 + milliseconds(200));
  p.Report(PLOVDEK_STAGE_AUDIO, 100, t0 + milliseconds(700));
  p.Report(PLOVDEK_STAGE_MULTIPLEX, 0, t0 + milliseconds(1000));
  p.Report(PLOVDEK_STAGE_IMAGE, 0, t0 + milliseconds(4000));
  const std::vector<StageTime> times = p.StageTimes(t0 + milliseconds(4500));
  ASSERT_EQ(times.size(), 4u);
  const StageTime expected[] = {{0, 0.2},
                                {PLOVDEK_STAGE_AUDIO, 0.8},
                                {PLOVDEK_STAGE_MULTIPLEX, 3.0},
                                {PLOVDEK_STAGE_IMAGE, 0.5}};
  for (size_t i = 0; i < times.size(); ++i) {
    EXPECT_EQ(times[i].stage, expected[i].stage);
    EXPECT_NEAR(times[i].seconds, expected[i].seconds, 1e-9);
  }
}

// Two titles pack their audio and multiplex in turn: each stage is one entry.
TEST(BuildProgress, AStageMetAgainAddsToItsTime) {
  const Clock::time_point t0{};
  BuildProgress p(PlanStages({1000, 100, true}), t0);
  p.Report(PLOVDEK_STAGE_AUDIO, 0, t0 + milliseconds(100));
  p.Report(PLOVDEK_STAGE_MULTIPLEX, 0, t0 + milliseconds(300));
  p.Report(PLOVDEK_STAGE_AUDIO, 0, t0 + milliseconds(1300));
  p.Report(PLOVDEK_STAGE_MULTIPLEX, 0, t0 + milliseconds(1400));
  const std::vector<StageTime> times = p.StageTimes(t0 + milliseconds(2400));
  ASSERT_EQ(times.size(), 3u);
  EXPECT_EQ(times[1].stage, PLOVDEK_STAGE_AUDIO);
  EXPECT_NEAR(times[1].seconds, 0.3, 1e-9);
  EXPECT_EQ(times[2].stage, PLOVDEK_STAGE_MULTIPLEX);
  EXPECT_NEAR(times[2].seconds, 2.0, 1e-9);
}

// What the display writes, to the line's and the JSON's streams.
class Display : public testing::Test {
 protected:
  void SetUp() override {
    terminal_ = open_memstream(&terminalText_, &terminalSize_);
    json_ = open_memstream(&jsonText_, &jsonSize_);
    out_ = open_memstream(&outText_, &outSize_);
  }
  void TearDown() override {
    for (std::FILE* f : {terminal_, json_, out_}) std::fclose(f);
    for (char* text : {terminalText_, jsonText_, outText_}) std::free(text);
  }
  std::string Terminal() {
    return (std::fflush(terminal_), std::string(terminalText_, terminalSize_));
  }
  std::string Json() { return (std::fflush(json_), std::string(jsonText_, jsonSize_)); }
  std::string Out() { return (std::fflush(out_), std::string(outText_, outSize_)); }

  std::FILE *terminal_ = nullptr, *json_ = nullptr, *out_ = nullptr;
  char *terminalText_ = nullptr, *jsonText_ = nullptr, *outText_ = nullptr;
  size_t terminalSize_ = 0, jsonSize_ = 0, outSize_ = 0;
  const Clock::time_point t0_{};
  BuildProgress progress_{{{PLOVDEK_STAGE_MULTIPLEX, 1}, {PLOVDEK_STAGE_IMAGE, 1}}, t0_};
};

// The line is redrawn in place; a line printed meanwhile goes above it, a
// closing notice after it, once it is ended with the build's time.
TEST_F(Display, OneLineRedrawnInPlace) {
  ProgressDisplay d(ProgressKind::kLine, progress_, terminal_, json_);
  d.Report(PLOVDEK_STAGE_MULTIPLEX, 0, t0_);
  const std::string first = "[                              ]   0%             multiplexing";
  EXPECT_EQ(Terminal(), "\r" + first);
  d.Report(PLOVDEK_STAGE_MULTIPLEX, 0, t0_);  // nothing new: nothing drawn
  EXPECT_EQ(Terminal(), "\r" + first);
  d.Report(PLOVDEK_STAGE_MULTIPLEX, 100, t0_ + seconds(10));
  const std::string second = "[###############               ]  50%  0:10 left  multiplexing";
  EXPECT_EQ(Terminal(), "\r" + first + "\r" + second);
  d.Hold(out_, "plovdek: built");
  EXPECT_EQ(Out(), "");
  d.Print(terminal_, "plovdek: warning: w");
  const std::string blank(second.size(), ' ');
  EXPECT_EQ(Terminal(), "\r" + first + "\r" + second + "\r" + blank + "\r" +
                            "plovdek: warning: w\n\r" + second);
  d.Report(PLOVDEK_STAGE_IMAGE, 100, t0_ + seconds(20));
  d.Finish(true, t0_ + seconds(65));
  // The last drawing, padded over the longer one before it, then ended.
  const std::string text = Terminal();
  const std::string last = text.substr(text.rfind('\r') + 1);
  const std::string built = "[##############################] 100%  built in 1:05";
  EXPECT_EQ(last.substr(0, built.size()), built);
  EXPECT_EQ(last.find_first_not_of(' ', built.size()), last.size() - 1) << last;
  EXPECT_EQ(last.back(), '\n');
  EXPECT_EQ(Out(), "plovdek: built\n");
  EXPECT_EQ(Json(), "");
}

// Without a line drawn a notice goes out at once; an error or a question
// ends the line where it is, and what was held goes out first.
TEST_F(Display, NoticesWithoutALineAndStops) {
  ProgressDisplay none(ProgressKind::kNone, progress_, terminal_, json_);
  none.Report(PLOVDEK_STAGE_MULTIPLEX, 50, t0_);
  none.Hold(out_, "plovdek: a");
  EXPECT_EQ(Out(), "plovdek: a\n");
  EXPECT_EQ(Terminal(), "");

  ProgressDisplay line(ProgressKind::kLine, progress_, terminal_, json_);
  line.Report(PLOVDEK_STAGE_MULTIPLEX, 60, t0_);
  line.Hold(out_, "plovdek: b");
  line.Stop();
  EXPECT_EQ(Terminal().back(), '\n');
  EXPECT_EQ(Out(), "plovdek: a\nplovdek: b\n");
  const size_t drawn = Terminal().size();
  line.Finish(false, t0_);  // nothing more on a line already ended
  EXPECT_EQ(Terminal().size(), drawn);
}

TEST_F(Display, JsonObjectsForEachReportAndDone) {
  ProgressDisplay d(ProgressKind::kJson, progress_, terminal_, json_);
  d.Report(PLOVDEK_STAGE_MULTIPLEX, 0, t0_);
  d.Report(PLOVDEK_STAGE_MULTIPLEX, 0, t0_);  // the same again: no object
  d.Report(PLOVDEK_STAGE_MULTIPLEX, 100, t0_ + seconds(4));
  d.Report(PLOVDEK_STAGE_IMAGE, 100, t0_ + seconds(8));
  d.Hold(out_, "plovdek: built");
  d.Finish(true, t0_ + seconds(8));
  EXPECT_EQ(Json(),
            "{\"stage\":\"multiplex\",\"stage_percent\":0,\"percent\":0,\"seconds_left\":null}\n"
            "{\"stage\":\"multiplex\",\"stage_percent\":100,\"percent\":50,\"seconds_left\":4}\n"
            "{\"stage\":\"image\",\"stage_percent\":100,\"percent\":100,\"seconds_left\":0}\n"
            "{\"stage\":\"done\",\"stage_percent\":100,\"percent\":100,\"seconds_left\":0}\n");
  EXPECT_EQ(Terminal(), "");
  EXPECT_EQ(Out(), "plovdek: built\n");
}

TEST_F(Display, NoDoneObjectForABuildThatFailed) {
  ProgressDisplay d(ProgressKind::kJson, progress_, terminal_, json_);
  d.Report(PLOVDEK_STAGE_MULTIPLEX, 30, t0_);
  d.Finish(false, t0_);
  EXPECT_EQ(Json().find("done"), std::string::npos) << Json();
}

}  // namespace
}  // namespace plovdek::cli
