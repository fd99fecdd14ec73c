// Builds of streams made the way users make them (soft pulldown, 23.976,
// low-rate half-size video with linear PCM, a large first GOP, a sequence
// header before every second GOP, GOPs of 0.2 s), each checked against the
// decoder buffer model (scripts/pstd_check.py), by ffmpeg, by lsdvd's
// length and by libdvdnav's time search near the end.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "controller/BuildController.h"
#include "support/OneTitle.h"
#include "support/TestSupport.h"
#include "video/TitleVobTestSupport.h"

namespace plovdek::test {
namespace {

const std::string kSeek = std::string(PLOVDEK_TEST_TOOLS) + "/dvdnav_seek";

std::string Output(const std::string& command, int* status = nullptr) {
  std::string out;
  const int s = RunCommand(command, &out);
  if (status) *status = s;
  return out;
}

// The decoder buffer model (scripts/pstd_check.py), ffmpeg, lsdvd's length
// and libdvdnav's time search near the end, on the disc in `folder`, whose
// title lasts `frames` frames at 30 (29.97) per second.
void ExpectPlaysItsWholeLength(const std::string& folder, const std::string& vob, unsigned frames) {
  if (HaveProgram("python3")) {
    int status = 0;
    const std::string report =
        Output("python3 " + ShellQuote(DataPath("../../scripts/pstd_check.py")) + " " +
                   ShellQuote(vob) + " 2>&1",
               &status);
    EXPECT_EQ(status, 0) << report;
  }
  if (HaveProgram("ffmpeg")) {
    EXPECT_EQ(Output("ffmpeg -nostdin -v error -i " + ShellQuote(vob) + " -f null - 2>&1"), "");
  }
  if (HaveProgram("lsdvd")) {
    const std::string out = Output("lsdvd -x -Oy " + ShellQuote(folder) + " 2>/dev/null");
    const size_t at = out.find("'length' : ");
    ASSERT_NE(at, std::string::npos) << out;
    EXPECT_NEAR(std::stod(out.substr(at + 11)), frames / 30 + (frames % 30) / 29.97, 0.002) << out;
  }
  if (Exists(kSeek)) {
    // A tenth of a second before the end (libdvdnav counts 3000 ticks a
    // frame): the search lands within a VOBU of that time.
    const uint64_t target = frames * 3000 - 9000;
    std::istringstream out(Output(ShellQuote(kSeek) + " " + ShellQuote(folder) + " " +
                                  std::to_string(target) + " 2>/dev/null"));
    std::string word;
    uint64_t length = 0, landed = 0;
    std::string search;
    while (out >> word) {
      if (word == "length") out >> length;
      if (word == "search") out >> search;
      if (word == "landed") out >> landed;
    }
    EXPECT_EQ(length, frames * 3000u);
    EXPECT_EQ(search, "ok");
    EXPECT_LE(landed, target + 45045);
    EXPECT_GE(landed + 45045, target);
  }
}

struct TimingCase {
  const char* name;
  const char* video;
  const char* audio;
  unsigned frames;   // playing time in frames at 30 (29.97) per second
  int warning;       // the one numbered warning expected, or 0
  uint8_t sizeByte;  // byte 1 of the title video attribute
};

class TimingClients : public ::testing::TestWithParam<TimingCase> {
 protected:
  void Build() {
    CBuildController build(recorder.host());
    test::OneTitle(build).videoPath = DataPath(GetParam().video);
    test::SetAudio(build, DataPath(GetParam().audio));
    build.outputFolder = dir.path();
    build.RunBuild(3);
    vob = dir / "VIDEO_TS/VTS_01_1.VOB";
  }
  TempDir dir;
  RecordingHost recorder;
  std::string vob;
};

TEST_P(TimingClients, TitleMeetsTheDecoderModelAndPlaysItsWholeLength) {
  const TimingCase& c = GetParam();
  Build();
  ASSERT_FALSE(recorder.Ids().empty());
  EXPECT_EQ(recorder.Ids().back(), 120);
  // No late packs, no size warning; only the warning the input deserves.
  EXPECT_TRUE(test::BesidesShortAudio(recorder.LiteralTexts()).empty());
  for (int id : recorder.Ids()) {
    if (id != 120) {
      EXPECT_EQ(id, c.warning);
    }
  }
  const Bytes ifo = ReadAll(dir / "VIDEO_TS/VTS_01_0.IFO");
  EXPECT_EQ(ifo.at(0x201), c.sizeByte);

  ExpectPlaysItsWholeLength(dir.path(), vob, c.frames);
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, TimingClients,
    ::testing::Values(
        // 48 film pictures shown as 60 frames.
        TimingCase{"SoftPulldown", "pulldown.m2v", "ac3-48k-stereo.ac3", 60, 0, 0x00},
        // 48 pictures at 23.976: the frame-rate warning, then 2 s.
        TimingCase{"Film23976", "film.m2v", "ac3-48k-stereo.ac3", 60, 128, 0x18},
        TimingCase{"LowRateWithPcm", "lowrate.m2v", "pcm-48k-stereo.wav", 60, 0, 0x18},
        TimingCase{"LargeFirstGop", "bigfirst.m2v", "ac3-48k-stereo.ac3", 12, 0, 0x00},
        TimingCase{"SequenceHeaderEverySecondGop", "everyother.m2v", "mp2-48k-stereo.mp2", 90, 0,
                   0x18},
        TimingCase{"ClosedGopNtsc", "ntsc.m2v", "ac3-48k-stereo.ac3", 60, 0, 0x00}),
    [](const auto& info) { return std::string(info.param.name); });

// GOPs of 0.2 s, as ffmpeg makes them with -g 6: VOBUs of 0.4 s to 1.0 s,
// each of whole GOPs, that the verifier finds nothing to say of and the
// players' libraries play in full.
TEST(TimingClients, ShortGopsMakeVobusOfFourTenthsOfASecondAtLeast) {
  if (!HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  TempDir dir;
  const std::string video = dir / "short.m2v";
  ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -f lavfi -i "
                       "testsrc=size=352x240:rate=30000/1001,format=yuv420p -frames:v 60 "
                       "-c:v mpeg2video -b:v 200k -qmin 16 -g 6 -bf 2 -sc_threshold 1000000000 "
                       "-aspect 4:3 -f mpeg2video " +
                       ShellQuote(video)),
            0);
  RecordingHost recorder;
  {
    CBuildController build(recorder.host());
    test::OneTitle(build).videoPath = video;
    test::SetAudio(build, DataPath("ac3-48k-stereo.ac3"));
    build.outputFolder = dir / "disc";
    build.RunBuild(3);
  }
  const std::string vob = dir / "disc/VIDEO_TS/VTS_01_1.VOB";
  const auto packs = ReadTitle(ReadAll(vob));
  const auto lbns = NavigationLbns(packs);
  ASSERT_GE(lbns.size(), 4u);
  for (size_t k = 0; k < lbns.size(); ++k) {
    const vob::NavigationData& d = packs[lbns[k]].navigation;
    if (k + 1 < lbns.size()) {
      EXPECT_GE(d.vobuEndPtm - d.vobuStartPtm, 36000u) << "VOBU " << k;
    }
    EXPECT_LE(d.vobuEndPtm - d.vobuStartPtm, 90000u) << "VOBU " << k;
  }
  const std::string report =
      Output(ShellQuote(PLOVDEK_CLI) + " check " + ShellQuote(dir / "disc") + " 2>&1");
  EXPECT_NE(report.find("plovdek check: 0 errors, 0 warnings"), std::string::npos) << report;
  ExpectPlaysItsWholeLength(dir / "disc", vob, 60);
}

TEST(TimingClients, NtscWithAc3KeepsItsFirstTimeStampsAndVobus) {
  TempDir dir;
  RecordingHost recorder;
  {
    CBuildController build(recorder.host());
    test::OneTitle(build).videoPath = DataPath("ntsc.m2v");
    test::SetAudio(build, DataPath("ac3-48k-stereo.ac3"));
    build.outputFolder = dir.path();
    build.RunBuild(3);
  }
  const auto packs = ReadTitle(ReadAll(dir / "VIDEO_TS/VTS_01_1.VOB"));
  const auto lbns = NavigationLbns(packs);
  // One VOBU a GOP, each starting at its first picture's time less 8003,
  // as without audio.
  ASSERT_EQ(lbns.size(), 5u);
  for (size_t k = 0; k < lbns.size(); ++k) {
    const uint32_t start = packs[lbns[k]].navigation.vobuStartPtm;
    EXPECT_EQ(packs[lbns[k]].clock, (vob::ClockReference{start - 8003, 0}));
  }
  ASSERT_EQ(packs[1].kind, PackKind::kVideo);
  EXPECT_EQ(packs[1].video.pts, 8003u);
  EXPECT_EQ(packs[1].video.dts, 5000u);
}

}  // namespace
}  // namespace plovdek::test
