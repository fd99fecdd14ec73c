// Whole builds without audio from the video fixtures, read back by the
// players' libraries: lsdvd, libdvdread's ifoOpen and libdvdnav.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <sstream>

#include "controller/BuildController.h"
#include "platform/ByteWriter.h"
#include "platform/File.h"
#include "platform/Host.h"
#include "plovdek.h"
#include "support/OneTitle.h"
#include "support/TestSupport.h"

namespace plovdek {
namespace {

using Bytes = std::vector<uint8_t>;

const std::string kIfoDump = std::string(PLOVDEK_TEST_TOOLS) + "/dvd_ifo_dump";
const std::string kPlay = std::string(PLOVDEK_TEST_TOOLS) + "/dvdnav_play";

std::map<std::string, std::string> ParseFields(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::istringstream in(text);
  std::string line;
  while (std::getline(in, line)) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) fields[line.substr(0, space)] = line.substr(space + 1);
  }
  return fields;
}

// The playing time in seconds from the first to the last GOP time code of
// an elementary stream, counted at 30 or 25 pictures per second.
// The playing time of a stream of frame pictures without repeated fields,
// as the information files count it: seconds, then frames at 29.97 or 25.
double PlayingSeconds(const Bytes& es, unsigned rate) {
  uint32_t frames = 0;
  for (size_t i = 0; i + 6 <= es.size(); ++i)
    frames += es[i] == 0 && es[i + 1] == 0 && es[i + 2] == 1 && es[i + 3] == 0x00;
  return frames / rate + (frames % rate) / (rate == 30 ? 29.97 : 25.0);
}

// The sectors of the title VOB's navigation packs.
std::vector<uint32_t> NavigationPacks(const Bytes& vob) {
  std::vector<uint32_t> sectors;
  for (size_t at = 0; at + 2048 <= vob.size(); at += 2048)
    if (ByteReader(vob).Be32(at + 14) == 0x000001BB) sectors.push_back(uint32_t(at / 2048));
  return sectors;
}

struct Case {
  const char* video;
  const char* format;
  const char* aspect;
  const char* fps;
  unsigned rate;
};

class EndToEnd : public ::testing::TestWithParam<Case> {
 protected:
  void Build() {
    test::RecordingHost recorder;
    recorder.answers = {kAnswerYes};  // go on without audio
    CBuildController controller(recorder.host());
    test::OneTitle(controller).videoPath = test::DataPath(GetParam().video);
    controller.outputFolder = dir.path();
    controller.RunBuild(3);
    const std::vector<int> ids = recorder.Ids();
    ASSERT_FALSE(ids.empty());
    EXPECT_EQ(ids.front(), 125);  // the question whether to go on without audio
    EXPECT_EQ(ids.back(), 120);   // the file set is built
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 120), 1);
  }
  std::string Video(const std::string& name) const { return dir / ("VIDEO_TS/" + name); }
  test::TempDir dir;
};

TEST_P(EndToEnd, FileSetIsCompleteAndReadable) {
  Build();
  EXPECT_EQ(test::ListFolder(dir.path()), (std::vector<std::string>{"AUDIO_TS", "VIDEO_TS"}));
  EXPECT_EQ(test::ListFolder(dir / "VIDEO_TS"),
            (std::vector<std::string>{"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VTS_01_0.BUP",
                                      "VTS_01_0.IFO", "VTS_01_1.VOB"}));
  EXPECT_EQ(test::ReadAll(Video("VIDEO_TS.BUP")), test::ReadAll(Video("VIDEO_TS.IFO")));
  EXPECT_EQ(test::ReadAll(Video("VTS_01_0.BUP")), test::ReadAll(Video("VTS_01_0.IFO")));

  if (!test::Exists(kIfoDump)) GTEST_SKIP() << "built without libdvdread";
  const Bytes vob = test::ReadAll(Video("VTS_01_1.VOB"));
  const std::vector<uint32_t> navs = NavigationPacks(vob);
  ASSERT_GT(navs.size(), 1u);
  const uint32_t sectors = uint32_t(vob.size() / 2048);
  const uint32_t m = uint32_t(test::ReadAll(Video("VTS_01_0.IFO")).size() / 2048);
  std::string out;
  ASSERT_EQ(test::RunCommand(test::ShellQuote(kIfoDump) + " " + test::ShellQuote(dir.path()), &out),
            0)
      << out;
  auto f = ParseFields(out);
  EXPECT_EQ(f["tt_nr_of_srpts"], "1");
  EXPECT_EQ(f["tt_title_set_sector"], "6");
  EXPECT_EQ(f["vtstt_vobs"], std::to_string(m));
  EXPECT_EQ(f["vts_last_sector"], std::to_string(2 * m + sectors - 1));
  EXPECT_EQ(f["nr_of_audio_streams"], "0");
  EXPECT_EQ(f["pgc_audio_control_0"], "0000");
  EXPECT_EQ(f["vobu_admap_entries"], std::to_string(navs.size()));
  EXPECT_EQ(f["vobu_admap_last"], std::to_string(navs.back()));
  EXPECT_EQ(f["cell_last_vobu_start_sector"], std::to_string(navs.back()));
  EXPECT_EQ(f["cell_last_sector"], std::to_string(sectors - 1));
  EXPECT_EQ(f["c_adt_last_sector"], std::to_string(sectors - 1));
}

TEST_P(EndToEnd, LsdvdReportsOneTitleOfThePlayingTime) {
  if (!test::HaveProgram("lsdvd")) GTEST_SKIP() << "lsdvd is not installed";
  Build();
  std::string out;
  ASSERT_EQ(test::RunCommand("lsdvd -x -Oy " + test::ShellQuote(dir.path()) + " 2>/dev/null", &out),
            0);
  for (const std::string& fragment :
       {std::string("'format' : '") + GetParam().format + "'",
        std::string("'aspect' : '") + GetParam().aspect + "'",
        std::string("'fps' : ") + GetParam().fps, std::string("'longest_track' : 1")})
    EXPECT_NE(out.find(fragment), std::string::npos) << fragment << " not in\n" << out;
  EXPECT_EQ(out.find("'streamid'"), std::string::npos) << "no audio stream expected\n" << out;
  std::vector<double> lengths;
  for (size_t at = out.find("'length' : "); at != std::string::npos;
       at = out.find("'length' : ", at + 1))
    lengths.push_back(std::stod(out.substr(at + 11)));
  ASSERT_EQ(lengths.size(), 3u) << "one title, one chapter, one cell\n" << out;
  const double expected =
      PlayingSeconds(test::ReadAll(test::DataPath(GetParam().video)), GetParam().rate);
  ASSERT_GT(expected, 1.0);
  for (double length : lengths) EXPECT_NEAR(length, expected, 0.002);
}

TEST_P(EndToEnd, LibdvdnavPlaysEveryVobuOnceAndLoops) {
  if (!test::Exists(kPlay)) GTEST_SKIP() << "built without libdvdnav";
  Build();
  std::string out;
  ASSERT_EQ(
      test::RunCommand(
          test::ShellQuote(kPlay) + " " + test::ShellQuote(dir.path()) + " 2>/dev/null", &out),
      0)
      << out;
  std::vector<uint32_t> played;
  std::vector<std::string> titles;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t space = line.find(' ');
    if (space == std::string::npos) continue;
    const std::string key = line.substr(0, space), value = line.substr(space + 1);
    if (key == "nav") played.push_back(uint32_t(std::stoul(value)));
    if (key == "title") titles.push_back(value);
    if (key == "error") ADD_FAILURE() << out;
  }
  EXPECT_EQ(titles, std::vector<std::string>{"1"}) << out;
  EXPECT_EQ(played, NavigationPacks(test::ReadAll(Video("VTS_01_1.VOB")))) << out;
  const auto f = ParseFields(out);
  EXPECT_EQ(f.at("looped"), "1") << out;
  EXPECT_EQ(f.at("stopped"), "0") << out;
}

// Once the title is written, a folder takes the place where the build is
// to write a table file: the table file cannot be created.
void BlockTableFile(void* context, int stage, int /*percent*/) {
  const std::string work = test::WorkFolderIn(*static_cast<const std::string*>(context));
  if (stage == PLOVDEK_STAGE_TITLE_SCAN && !work.empty()) CreateFolder(work + "vtst.pgc");
}

TEST(EndToEndFailure, FileErrorInTheFileSetStageEndsTheBuildWithoutSuccess) {
  test::TempDir dir;
  test::RecordingHost recorder;
  recorder.answers = {kAnswerYes};
  SetMessageHandler(&test::RecordingHost::OnMessage, &recorder);
  const std::string out = dir.path();
  SetProgressHandler(BlockTableFile, const_cast<std::string*>(&out));
  Function(test::DataPath("ntsc.m2v").c_str(), "", dir.path().c_str(), "", "", 3, 0);
  SetProgressHandler(nullptr, nullptr);
  SetMessageHandler(nullptr, nullptr);
  const std::vector<int> ids = recorder.Ids();
  EXPECT_EQ(std::count(ids.begin(), ids.end(), 120), 0);
  const std::vector<std::string> texts = recorder.LiteralTexts();
  ASSERT_FALSE(texts.empty());
  EXPECT_NE(texts.back().find("vtst.pgc"), std::string::npos) << texts.back();
  EXPECT_FALSE(test::Exists(dir / "VIDEO_TS/VIDEO_TS.IFO"));
  // Of the work folder only what the build did not write stays: the folder
  // in the table file's place.
  const std::string work = test::WorkFolderIn(dir.path());
  EXPECT_EQ(test::ListFolder(dir.path()),
            std::vector<std::string>{work.substr(out.size(), work.size() - out.size() - 1)});
  EXPECT_EQ(test::ListFolder(work), (std::vector<std::string>{".plovdek-work", "vtst.pgc"}));
}

TEST(EndToEndJoined, TimeCodesThatRestartGiveWayToPresentationTimes) {
  if (!test::HaveProgram("lsdvd")) GTEST_SKIP() << "lsdvd is not installed";
  // The NTSC fixture twice over: its GOP time codes start again at the join.
  test::TempDir dir;
  Bytes joined = test::ReadAll(test::DataPath("ntsc.m2v"));
  const size_t once = joined.size();
  joined.insert(joined.end(), joined.begin(), joined.begin() + static_cast<ptrdiff_t>(once));
  test::WriteAll(dir / "joined.m2v", joined);
  test::RecordingHost recorder;
  recorder.answers = {kAnswerYes};
  CBuildController controller(recorder.host());
  test::OneTitle(controller).videoPath = dir / "joined.m2v";
  controller.outputFolder = dir / "dvd/";
  controller.RunBuild(3);
  ASSERT_EQ(recorder.Ids().back(), 120);
  std::string out;
  ASSERT_EQ(
      test::RunCommand("lsdvd -x -Oy " + test::ShellQuote(dir / "dvd") + " 2>/dev/null", &out), 0);
  const size_t at = out.find("'length' : ");
  ASSERT_NE(at, std::string::npos) << out;
  // Two clips of 60 pictures: 4 s to the frame, though the time codes
  // restart at the join.
  const double clip = PlayingSeconds(test::ReadAll(test::DataPath("ntsc.m2v")), 30);
  const double length = std::stod(out.substr(at + 11));
  EXPECT_NEAR(length, 2 * clip, 0.002) << out;
}

INSTANTIATE_TEST_SUITE_P(Fixtures, EndToEnd,
                         ::testing::Values(Case{"ntsc.m2v", "NTSC", "4/3", "29.97", 30},
                                           Case{"pal.m2v", "PAL", "16/9", "25.00", 25}),
                         [](const auto& info) { return std::string(info.param.format); });

}  // namespace
}  // namespace plovdek
