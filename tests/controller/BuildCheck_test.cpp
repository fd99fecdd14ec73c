// The check a build makes of its own disc: the title read as it is written,
// the rest of the disc once it is built. Its findings must be those of a read
// of the same disc (PlovdekCheck), in the same order, and the title must not
// have been read again for them.
#include "controller/BuildCheck.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include "check/CheckSupport.h"
#include "check/ReferenceDiscs.h"
#include "controller/BuildController.h"
#include "platform/ByteWriter.h"
#include "plovdek.h"
#include "support/OneTitle.h"
#include "support/TestSupport.h"
#include "video/PackFormats.h"
#include "video/VideoAnalyzer.h"
#include "video/VideoMuxer.h"

namespace plovdek {
namespace {

using test::DataPath;
using test::RecordingHost;
using test::TempDir;

// A finding as one line, every field of it.
std::string Line(int severity, const std::string& file, int place, uint64_t offset,
                 const std::string& field, const std::string& found, const std::string& expected,
                 const std::string& text) {
  return std::to_string(severity) + "|" + file + "|" + std::to_string(place) + "|" +
         std::to_string(offset) + "|" + field + "|" + found + "|" + expected + "|" + text;
}

std::vector<std::string> Lines(const test::CheckRun& run) {
  std::vector<std::string> lines;
  for (const test::Finding& f : run.findings)
    lines.push_back(
        Line(f.severity, f.file, f.place, f.offset, f.field, f.found, f.expected, f.text));
  return lines;
}

// One build through the controller with its check on, the findings kept.
struct CheckedBuild {
  RecordingHost recorder;
  CBuildController controller{recorder.host()};
  std::vector<std::string> findings;

  CheckedBuild(const std::string& video, const std::string& audio, const std::string& folder) {
    test::OneTitle(controller).videoPath = video;
    test::SetAudio(controller, audio);
    controller.outputFolder = folder;
    if (audio.empty()) recorder.answers.push_back(kAnswerYes);
    controller.check.enabled = true;
    controller.check.onFinding = [this](const CheckFinding& f, const std::string& sentence) {
      findings.push_back(Line(static_cast<int>(f.severity), f.file, static_cast<int>(f.place),
                              f.offset, f.field, f.found, f.expected, sentence));
    };
  }
};

// The build's findings against a read of its disc afterwards.
void ExpectTheFindingsOfARead(const CheckedBuild& b, const std::string& disc) {
  const BuildCheck::Outcome& o = b.controller.check.outcome;
  ASSERT_TRUE(o.ran);
  EXPECT_TRUE(o.titleTaken) << "the title was read again: " << o.titleNotTaken;
  const test::CheckRun read = test::RunCheck(disc);
  EXPECT_EQ(b.findings, Lines(read));
  EXPECT_EQ(o.errors, read.result.errors);
  EXPECT_EQ(o.warnings, read.result.warnings);
  EXPECT_EQ(o.infos, read.result.infos);
  EXPECT_EQ(o.readable ? 1 : 0, read.result.readable);
  EXPECT_EQ(b.controller.status, o.errors > 0 ? PLOVDEK_STATUS_CHECK_ERRORS : PLOVDEK_STATUS_BUILT);
}

struct Pair {
  std::string video, audio;
};
void PrintTo(const Pair& p, std::ostream* os) {
  *os << p.video << " " << p.audio;
}

// Every video fixture with AC-3, the NTSC one with every audio kind, PAL with
// MPEG audio, and NTSC without audio.
std::vector<Pair> FixturePairs() {
  std::vector<Pair> pairs;
  for (const char* video : {"bigfirst.m2v", "everyother.m2v", "film.m2v", "longgop.m2v",
                            "lowrate.m2v", "ntsc.m2v", "pal.m2v", "pulldown.m2v", "yuv422.m2v"})
    pairs.push_back({video, "ac3-48k-stereo.ac3"});
  for (const char* audio :
       {"ac3-48k-51.ac3", "ac3-wrapped.ac3", "mp2-24k-mono.mp2", "mp2-48k-stereo.mp2",
        "float-48k-stereo.wav", "mp2-in.wav", "pcm-44k-stereo.wav", "pcm-48k-mono.wav",
        "pcm-48k-stereo.wav", "pcm8-48k-stereo.wav", "pcm-44k-stereo.aiff", "pcm-48k-stereo.aifc",
        "pcm-48k-stereo.aiff", "pcm24-48k-stereo.aiff"})
    pairs.push_back({"ntsc.m2v", audio});
  pairs.push_back({"pal.m2v", "mp2-48k-stereo.mp2"});
  pairs.push_back({"ntsc.m2v", ""});
  return pairs;
}

class FixturePair : public testing::TestWithParam<Pair> {};

// The folder alone with one chapter, and the image with a chapter every two
// seconds (cells that the finishing pass numbers).
TEST_P(FixturePair, FindsWhatAReadOfTheDiscFinds) {
  const Pair& p = GetParam();
  for (const bool image : {false, true}) {
    SCOPED_TRACE(image ? "image" : "folder");
    TempDir dir;
    CheckedBuild b(DataPath(p.video), p.audio.empty() ? "" : DataPath(p.audio), dir / "dvd/");
    b.controller.imagePath = dir / "dvd.iso";
    if (image) test::OneTitle(b.controller).chapters.interval = 2;
    b.controller.RunBuild(image ? PLOVDEK_BUILD_FILE_SET_AND_IMAGE : PLOVDEK_BUILD_FILE_SET);
    if (!b.controller.check.outcome.ran) {
      EXPECT_NE(b.controller.status, PLOVDEK_STATUS_BUILT);
      continue;  // the build refuses this pair: there is no disc
    }
    ExpectTheFindingsOfARead(b, image ? dir / "dvd.iso" : dir / "dvd");
  }
}

INSTANTIATE_TEST_SUITE_P(All, FixturePair, testing::ValuesIn(FixturePairs()), [](const auto& info) {
  std::string name = info.param.video + "_" + info.param.audio;
  for (char& ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

// A long title, when a workload is at hand: PLOVDEK_WORKLOAD10 names a folder
// with video.m2v, audio.ac3 and audio.wav (the linear PCM beside the video
// overruns its buffer: many findings of one field).
TEST(BuildCheck, AWorkloadFindsWhatAReadOfTheDiscFinds) {
  const char* folder = std::getenv("PLOVDEK_WORKLOAD10");
  if (!folder || !test::Exists(std::string(folder) + "/video.m2v"))
    GTEST_SKIP() << "PLOVDEK_WORKLOAD10 names no workload";
  for (const char* audio : {"audio.ac3", "audio.wav"}) {
    SCOPED_TRACE(audio);
    TempDir dir;
    CheckedBuild b(std::string(folder) + "/video.m2v", std::string(folder) + "/" + audio,
                   dir / "dvd/");
    b.controller.imagePath = dir / "dvd.iso";
    test::OneTitle(b.controller).chapters.interval = 60;
    b.controller.RunBuild(PLOVDEK_BUILD_FILE_SET_AND_IMAGE);
    ExpectTheFindingsOfARead(b, dir / "dvd.iso");
  }
}

// Title sets of several titles as a build writes them: each title through a
// muxer of its own, the titles of a set one after the other, each one's
// navigation packs completed before the next title's packs, and the sets one
// after the other (the packs of the open pipeline's disc stand for the
// muxer's). Every set's findings are taken as it was written and are those
// of a read.
TEST(BuildCheck, EachTitleSetIsTakenAsItWasWritten) {
  const test::ReferenceDiscs& discs = test::ReferenceDiscs::Get();
  if (!discs.made()) GTEST_SKIP() << "mplex and dvdauthor cannot make the reference discs";
  constexpr size_t kSector = ps::kPackSize;
  TempDir dir;
  test::CopyTree(discs.Folder("TwoTitleSets"), dir / "dvd");
  BuildCheck check;
  check.enabled = true;
  std::vector<std::string> findings;
  check.onFinding = [&](const CheckFinding& f, const std::string& sentence) {
    findings.push_back(Line(static_cast<int>(f.severity), f.file, static_cast<int>(f.place),
                            f.offset, f.field, f.found, f.expected, sentence));
  };
  VideoStreamInfo video;
  video.horizontalSize = 720;
  video.verticalSize = 480;
  video.frameRateCode = 4;
  video.aspectRatioCode = 2;
  for (const unsigned set : {1u, 2u}) {
    const std::vector<uint8_t> vob =
        test::ReadAll(dir / ("dvd/VIDEO_TS/VTS_0" + std::to_string(set) + "_1.VOB"));
    auto pack = [&vob](size_t s) {
      return std::span<const uint8_t, kSector>(&vob[s * kSector], kSector);
    };
    auto navigation = [&](size_t s) {
      return ByteReader(pack(s)).Be32(vob::kSystemHeaderOffset) == 0x000001BB;
    };
    // Each title from its first navigation pack of a new VOB_IDN on.
    std::vector<size_t> starts;
    for (size_t s = 0; s < vob.size() / kSector; ++s) {
      const uint16_t id = ByteReader(pack(s)).Be16(vob::kDsiOffset + vob::VOBU_VOB_IDN);
      if (navigation(s) &&
          (starts.empty() ||
           id != ByteReader(pack(starts.back())).Be16(vob::kDsiOffset + vob::VOBU_VOB_IDN)))
        starts.push_back(s);
    }
    starts.push_back(vob.size() / kSector);
    for (size_t title = 0; title + 1 < starts.size(); ++title) {
      CVideoMuxer muxer;
      check.WatchTitle(muxer, video, set);
      for (size_t s = starts[title]; s < starts[title + 1]; ++s) muxer.packObserver(pack(s));
      for (size_t s = starts[title]; s < starts[title + 1]; ++s)
        if (navigation(s)) muxer.completedPackObserver(static_cast<uint32_t>(s), pack(s));
    }
  }
  RecordingHost recorder;
  check.Run(recorder.host(), dir / "dvd/", "");
  EXPECT_TRUE(check.outcome.titleTaken) << check.outcome.titleNotTaken;
  const test::CheckRun read = test::RunCheck(dir / "dvd");
  EXPECT_EQ(findings, Lines(read));
  EXPECT_EQ(check.outcome.errors, read.result.errors);
}

// --- Through the tool ---------------------------------------------------------------

// The first GOP of longgop.m2v (22 pictures) as a stream of its own: a disc
// that breaks one rule.
std::string OneLongGop(const TempDir& dir) {
  const std::vector<uint8_t> stream = test::ReadAll(DataPath("longgop.m2v"));
  const uint8_t sequenceHeader[] = {0, 0, 1, 0xB3};
  const auto second = std::search(stream.begin() + 1, stream.end(), std::begin(sequenceHeader),
                                  std::end(sequenceHeader));
  std::vector<uint8_t> one(stream.begin(), second);
  one.insert(one.end(), {0, 0, 1, 0xB7});  // sequence_end_code
  test::WriteAll(dir / "onegop.m2v", one);
  return dir / "onegop.m2v";
}

struct ToolCase {
  const char* name;
  const char* video;    // a fixture, or "one long GOP"
  const char* options;  // before the files
  bool image;
  int exit;
  const char* says;  // on the tool's output; empty: no word of a broken rule
  const char* audio = "ac3-48k-stereo.ac3";
};

void PrintTo(const ToolCase& c, std::ostream* os) {
  *os << c.name;
}

class Tool : public testing::TestWithParam<ToolCase> {};

TEST_P(Tool, ExitsAsTheCheckFindsAndKeepsTheFiles) {
  const ToolCase& c = GetParam();
  TempDir dir;
  const std::string video =
      std::string(c.video) == "one long GOP" ? OneLongGop(dir) : DataPath(c.video);
  std::string command = test::ShellQuote(PLOVDEK_CLI) + " -y " + c.options + " " +
                        test::ShellQuote(video) + " " + test::ShellQuote(DataPath(c.audio)) +
                        " -o " + test::ShellQuote(dir / "dvd");
  if (c.image) command += " --image " + test::ShellQuote(dir / "dvd.iso");
  std::string out;
  EXPECT_EQ(test::RunCommand(command + " 2>&1 </dev/null", &out), c.exit) << out;
  if (*c.says)
    EXPECT_NE(out.find(c.says), std::string::npos) << out;
  else
    EXPECT_EQ(out.find("breaks"), std::string::npos) << out;
  for (const char* name :
       {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO", "VTS_01_0.BUP", "VTS_01_1.VOB"})
    EXPECT_TRUE(test::Exists(dir / "dvd/VIDEO_TS/" + name)) << name;
  EXPECT_EQ(test::Exists(dir / "dvd.iso"), c.image);
}

// The words the check gives these findings (check/FindingWords).
#define kGopWords                                                                          \
  "the length of a group of pictures (GOP, the pictures from one that decodes on its own " \
  "to the next) is wrong (field GOP length: found "
#define kFrameRateWords                                                                 \
  "the frame rate the video states is wrong (field frame_rate_code: found 1, expected " \
  "4 (29.97 Hz, VTS_V_ATR of VTS_01_0.IFO))"

INSTANTIATE_TEST_SUITE_P(
    Cases, Tool,
    testing::Values(
        ToolCase{"Sound", "ntsc.m2v", "-q", true, 0, ""},
        ToolCase{"GopOver18", "longgop.m2v", "-q", false, 3,
                 "plovdek: error: The DVD files were built, but the disc breaks 3 rules (what "
                 "was written is kept): VTS_01_1.VOB sector 1: " kGopWords
                 "22 pictures, expected at most 18 pictures); VTS_01_1.VOB sector 57: " kGopWords
                 "24 pictures, expected at most 18 pictures); VTS_01_1.VOB sector 110: " kGopWords
                 "24 pictures, expected at most 18 pictures)."},
        ToolCase{"GopOver18WithImage", "longgop.m2v", "", true, 3,
                 "The DVD files and the disc image were built, but the disc breaks 3 rules"},
        ToolCase{"GopOver18NotChecked", "longgop.m2v", "--no-check", true, 0, ""},
        ToolCase{"OneRule", "one long GOP", "-q", false, 3,
                 "but the disc breaks 1 rule (what was written is kept): VTS_01_1.VOB sector "
                 "1: " kGopWords "22 pictures, expected at most 18 pictures)."},
        // Film coded at 23.976 Hz in a 29.97 Hz title set: five sequence headers.
        ToolCase{"MoreRulesThanShown", "film.m2v", "-q", true, 3,
                 "but the disc breaks 5 rules (what was written is kept): VTS_01_1.VOB "
                 "sector 1: " kFrameRateWords "; VTS_01_1.VOB sector 25: " kFrameRateWords
                 "; VTS_01_1.VOB sector 47: " kFrameRateWords "; and 2 more."},
        // Rules the analysis warns of and the check of the disc finds.
        ToolCase{"Chroma422", "yuv422.m2v", "-q", false, 3,
                 "the colour sampling of the video (a DVD carries 4:2:0) is wrong (field "
                 "chroma_format: found 2, expected 1"},
        ToolCase{"Audio24kHz", "ntsc.m2v", "-q", false, 3,
                 "the sampling frequency of an audio stream (a DVD carries 48 kHz) is wrong "
                 "(field sampling frequency: found MPEG audio 0 24000 Hz",
                 "mp2-24k-mono.mp2"},
        ToolCase{"PalSound", "pal.m2v", "-q", true, 0, "", "mp2-48k-stereo.mp2"}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Through PlovdekBuild ----------------------------------------------------------

struct Collected {
  std::vector<std::string> findings;
  static void Add(void* context, const PlovdekCheckFinding* f) {
    static_cast<Collected*>(context)->findings.push_back(f->text);
  }
};

int Record(void* context, int id, const char* text, const char* caption, unsigned style) {
  return RecordingHost::OnMessage(context, id, text, caption, style);
}

struct ArgsCase {
  const char* name;
  const char* video;
  size_t size;          // of the struct the caller was built with
  bool askForCheck;     // checkResult set
  uint32_t resultSize;  // as the caller sets it
  int status;
  int errors;  // in the result; -1: the result is left as it was
};

constexpr size_t kBeforeTheCheck = offsetof(PlovdekBuildArgs, checkResult);
constexpr uint32_t kResult = sizeof(PlovdekCheckResult);

void PrintTo(const ArgsCase& c, std::ostream* os) {
  *os << c.name;
}

class Args : public testing::TestWithParam<ArgsCase> {};

TEST_P(Args, TheCheckIsAskedForByTheFieldAndCounted) {
  const ArgsCase& c = GetParam();
  TempDir dir;
  RecordingHost recorder;
  Collected collected;
  const std::string video = DataPath(c.video), audio = DataPath("ac3-48k-stereo.ac3");
  const std::string output = dir / "dvd/";
  PlovdekCheckResult result{};
  result.size = c.resultSize;
  result.errors = result.warnings = result.infos = result.readable = -7;
  PlovdekBuildArgs args{};
  args.size = static_cast<uint32_t>(c.size);
  args.videoPath = video.c_str();
  args.audioPath = audio.c_str();
  args.outputFolder = output.c_str();
  args.buildType = PLOVDEK_BUILD_FILE_SET;
  args.messageHandler = Record;
  args.messageContext = &recorder;
  args.checkResult = c.askForCheck ? &result : nullptr;
  args.checkCallback = Collected::Add;
  args.checkContext = &collected;
  EXPECT_EQ(PlovdekBuild(&args), c.status);
  EXPECT_TRUE(test::Exists(output + "VIDEO_TS/VTS_01_1.VOB"));
  const bool checked = c.size >= kBeforeTheCheck + sizeof args.checkResult && c.askForCheck;
  const test::CheckRun read = test::RunCheck(output);
  if (c.errors < 0) {
    EXPECT_EQ(result.errors, -7);
    EXPECT_EQ(result.readable, -7);
  } else {
    EXPECT_EQ(result.errors, c.errors);
    EXPECT_EQ(result.warnings, read.result.warnings);
    EXPECT_EQ(result.infos, read.result.infos);
    EXPECT_EQ(result.readable, 1);
  }
  EXPECT_EQ(collected.findings.size(), checked ? read.findings.size() : 0u);
  const auto texts = recorder.LiteralTexts();
  const bool told = std::any_of(texts.begin(), texts.end(), [](const std::string& t) {
    return t.find("but the disc breaks") != std::string::npos;
  });
  EXPECT_EQ(told, c.status == PLOVDEK_STATUS_CHECK_ERRORS);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Args,
    testing::Values(ArgsCase{"Sound", "ntsc.m2v", sizeof(PlovdekBuildArgs), true, kResult,
                             PLOVDEK_STATUS_BUILT, 0},
                    ArgsCase{"BreaksRules", "longgop.m2v", sizeof(PlovdekBuildArgs), true, kResult,
                             PLOVDEK_STATUS_CHECK_ERRORS, 3},
                    ArgsCase{"NotAskedFor", "longgop.m2v", sizeof(PlovdekBuildArgs), false, kResult,
                             PLOVDEK_STATUS_BUILT, -1},
                    // A caller built before the check: its struct ends before checkResult.
                    ArgsCase{"OldStruct", "longgop.m2v", kBeforeTheCheck, true, kResult,
                             PLOVDEK_STATUS_BUILT, -1},
                    // Half of checkResult's pointer is no field.
                    ArgsCase{"StructEndsInsideTheField", "longgop.m2v", kBeforeTheCheck + 4, true,
                             kResult, PLOVDEK_STATUS_BUILT, -1},
                    // A result too small to hold the counts: checked, and nothing written to it.
                    ArgsCase{"ResultTooSmall", "longgop.m2v", sizeof(PlovdekBuildArgs), true, 8,
                             PLOVDEK_STATUS_CHECK_ERRORS, -1}),
    [](const auto& info) { return std::string(info.param.name); });

// Cancelled at any stage, the start and the end of the multiplexing (the
// title half read by the verifier) among them, the build leaves nothing and
// checks nothing.
TEST(BuildCheck, ACancelledBuildLeavesNothingAndChecksNothing) {
  struct Canceller {
    int stage, percent;
    static int OnProgress(void* context, int stage, int percent) {
      const auto* c = static_cast<const Canceller*>(context);
      return stage == c->stage && percent >= c->percent ? 1 : 0;
    }
  };
  for (const Canceller& c :
       {Canceller{PLOVDEK_STAGE_MULTIPLEX, 0}, Canceller{PLOVDEK_STAGE_MULTIPLEX, 1},
        Canceller{PLOVDEK_STAGE_NAVIGATION, 0}, Canceller{PLOVDEK_STAGE_IMAGE, 100}}) {
    SCOPED_TRACE(std::to_string(c.stage) + " at " + std::to_string(c.percent) + "%");
    TempDir dir;
    RecordingHost recorder;
    const std::string video = DataPath("longgop.m2v"), audio = DataPath("ac3-48k-stereo.ac3");
    const std::string output = dir / "dvd/", image = dir / "dvd.iso";
    PlovdekCheckResult result{};
    result.size = sizeof result;
    PlovdekBuildArgs args{};
    args.size = sizeof args;
    args.videoPath = video.c_str();
    args.audioPath = audio.c_str();
    args.outputFolder = output.c_str();
    args.imagePath = image.c_str();
    args.buildType = PLOVDEK_BUILD_FILE_SET_AND_IMAGE;
    args.messageHandler = Record;
    args.messageContext = &recorder;
    args.progressHandler = Canceller::OnProgress;
    args.progressContext = const_cast<Canceller*>(&c);
    args.checkResult = &result;
    EXPECT_EQ(PlovdekBuild(&args), PLOVDEK_STATUS_CANCELLED);
    EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{});
    EXPECT_EQ(result.readable, 0);
    EXPECT_EQ(result.errors, 0);
  }
}

}  // namespace
}  // namespace plovdek
