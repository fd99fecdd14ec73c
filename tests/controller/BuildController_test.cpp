#include "controller/BuildController.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>

#include "plovdek.h"
#include "support/OneTitle.h"
#include "support/TestSupport.h"

namespace plovdek {
namespace {

using test::DataPath;
using test::Exists;
using test::ListFolder;
using test::RecordingHost;
using test::TempDir;

enum Output { kNoOutput, kRelativeOutput, kGoodOutput };

struct RefusalCase {
  const char* name;
  int buildType;
  const char* video;  // fixture name, "" for none, "missing" for an absent file
  Output output;
  std::vector<int> answers;
  std::vector<int> expectedIds;
  bool foldersExist;
};

class Refusal : public testing::TestWithParam<RefusalCase> {};

// Each case ends before any stream is written; the recorded messages and the
// folders afterwards are checked.
TEST_P(Refusal, ShowsItsMessagesInOrder) {
  const RefusalCase& c = GetParam();
  TempDir dir;
  RecordingHost recorder;
  recorder.answers.assign(c.answers.begin(), c.answers.end());
  CBuildController controller(recorder.host());
  std::string video = c.video;
  test::OneTitle(controller).videoPath = video == "missing" ? dir / "absent.m2v"
                                         : video.empty()    ? ""
                                                            : DataPath(video);
  const std::string out = dir / "dvd/";
  controller.outputFolder = c.output == kNoOutput ? "" : c.output == kRelativeOutput ? "dvd/" : out;
  controller.RunBuild(c.buildType);
  EXPECT_EQ(recorder.Ids(), c.expectedIds);
  EXPECT_EQ(Exists(out + "VIDEO_TS"), c.foldersExist);
  EXPECT_EQ(Exists(out + "AUDIO_TS"), c.foldersExist);
  EXPECT_TRUE(recorder.answers.empty()) << "a question was not asked";
}

constexpr int Yes = kAnswerYes, No = kAnswerNo;

INSTANTIATE_TEST_SUITE_P(
    Cases, Refusal,
    testing::Values(
        RefusalCase{"BuildType0", 0, "ntsc.m2v", kGoodOutput, {}, {143}, false},
        RefusalCase{"BuildType1", 1, "ntsc.m2v", kGoodOutput, {}, {143}, false},
        RefusalCase{"BuildType2", 2, "ntsc.m2v", kGoodOutput, {}, {143}, false},
        RefusalCase{"BuildType5", 5, "ntsc.m2v", kGoodOutput, {}, {143}, false},
        RefusalCase{"EmptyVideoPath", 3, "", kGoodOutput, {}, {110}, false},
        RefusalCase{"MissingVideo", 3, "missing", kGoodOutput, {}, {110}, false},
        // Only the check messages that apply, then why the stream is not
        // built; nothing is created.
        RefusalCase{"ProgramStream", 3, "program.mpg", kGoodOutput, {}, {131, 0}, false},
        RefusalCase{"Vob", 3, "video.vob", kGoodOutput, {}, {0}, false},
        RefusalCase{"Chroma422", 3, "yuv422.m2v", kGoodOutput, {No}, {130, 125}, false},
        RefusalCase{"GopOver18", 3, "longgop.m2v", kGoodOutput, {No}, {126, 125}, false},
        RefusalCase{"NoAudioAnsweredNo", 3, "ntsc.m2v", kGoodOutput, {No}, {125}, false},
        RefusalCase{"NoAudioNoOutput", 3, "ntsc.m2v", kNoOutput, {Yes}, {125, 117}, false},
        RefusalCase{"RelativeOutput", 3, "pal.m2v", kRelativeOutput, {Yes}, {125, 116}, false},
        // Build type 4 with no video: the image step finds no file set.
        RefusalCase{"ImageWithoutVideo", 4, "", kGoodOutput, {}, {110, 0}, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BuildController, ProgramStreamShowsSystemHeaderMessageText) {
  RecordingHost recorder;
  CBuildController controller(recorder.host());
  test::OneTitle(controller).videoPath = DataPath("program.mpg");
  controller.RunBuild(3);
  ASSERT_EQ(recorder.messages.size(), 2u);
  EXPECT_EQ(recorder.messages[0].text, "The system header format is not DVD compatible.");
  // A warning in the warning style; the refusal that follows in the stop style.
  EXPECT_EQ(recorder.messages[0].style, unsigned(kStyleExclamation));
  EXPECT_NE(recorder.messages[1].text.find("program stream, not an MPEG-2 video elementary"),
            std::string::npos)
      << recorder.messages[1].text;
  EXPECT_EQ(recorder.messages[1].style, unsigned(kStyleStop));
}

TEST(BuildController, BuildTypeMessageTextAndStyle) {
  RecordingHost recorder;
  CBuildController controller(recorder.host());
  controller.RunBuild(0);
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0].text,
            "Incorrect build type\n\n1 - Building program stream\n2 - Building VOB stream\n3 - "
            "Building DVD files");
  EXPECT_EQ(recorder.messages[0].style, unsigned(kStyleStop));
}

TEST(BuildController, QuestionForMissingAudioIsYesNo) {
  RecordingHost recorder;
  CBuildController controller(recorder.host());
  test::OneTitle(controller).videoPath = DataPath("ntsc.m2v");
  controller.RunBuild(3);
  ASSERT_EQ(recorder.messages.size(), 1u);
  EXPECT_EQ(recorder.messages[0].style, unsigned(kStyleQuestionYesNo));
  EXPECT_EQ(recorder.messages[0].text,
            "Audio file is not found!!!\n\nDo you want to proceed without audio???");
}

// The C entry point: null strings count as empty, and a failure inside a
// stage arrives as one stop message instead of crossing the boundary.
// A sampling rate other than 48 kHz warns (message 129) and the build goes
// on; MPEG audio with the ID bit 0 runs at half the rates of its code.
TEST(BuildController, AudioOff48kHzWarnsAndBuilds) {
  const struct {
    const char* audio;
    bool warns;
  } cases[] = {{"ac3-48k-stereo.ac3", false},
               {"mp2-48k-stereo.mp2", false},
               {"mp2-24k-mono.mp2", true},
               {"pcm-44k-stereo.wav", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.audio);
    TempDir dir;
    RecordingHost recorder;
    CBuildController controller(recorder.host());
    test::OneTitle(controller).videoPath = DataPath("ntsc.m2v");
    test::SetAudio(controller, DataPath(c.audio));
    controller.outputFolder = dir / "dvd/";
    controller.RunBuild(PLOVDEK_BUILD_FILE_SET);
    const auto ids = recorder.Ids();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), 129), c.warns ? 1 : 0);
    EXPECT_EQ(ids.back(), PLOVDEK_MESSAGE_FILE_SET_BUILT);
  }
}

// A picture aspect other than 4:3 or 16:9 warns by name and builds as 4:3.
TEST(BuildController, AspectRatioOutsideDvdWarnsAndBuilds) {
  TempDir dir;
  std::vector<uint8_t> video = test::ReadAll(DataPath("ntsc.m2v"));
  // aspect_ratio_information is the high nibble of byte 7 of the first
  // sequence header, which starts the stream.
  ASSERT_EQ(video.at(3), 0xB3);
  video[7] = static_cast<uint8_t>((1 << 4) | (video[7] & 0x0F));
  test::WriteAll(dir / "square.m2v", video);
  for (const bool square : {false, true}) {
    SCOPED_TRACE(square ? "square samples" : "4:3");
    RecordingHost recorder;
    CBuildController controller(recorder.host());
    test::OneTitle(controller).videoPath = square ? dir / "square.m2v" : DataPath("ntsc.m2v");
    test::SetAudio(controller, DataPath("ac3-48k-stereo.ac3"));
    controller.outputFolder = dir / (square ? "square/" : "plain/");
    controller.RunBuild(PLOVDEK_BUILD_FILE_SET);
    bool warned = false;
    for (const std::string& text : recorder.LiteralTexts())
      warned =
          warned || text.find("aspect_ratio_information 1 (square samples)") != std::string::npos;
    EXPECT_EQ(warned, square);
    EXPECT_EQ(recorder.Ids().back(), PLOVDEK_MESSAGE_FILE_SET_BUILT);
  }
}

TEST(Function, NullArgumentsAreEmptyStrings) {
  RecordingHost recorder;
  SetMessageHandler(&RecordingHost::OnMessage, &recorder);
  Function(nullptr, nullptr, nullptr, nullptr, nullptr, 3, 0);
  Function(nullptr, nullptr, nullptr, nullptr, nullptr, 7, 0);
  SetMessageHandler(nullptr, nullptr);
  EXPECT_EQ(recorder.Ids(), (std::vector<int>{110, 143}));
}

TEST(Function, AnOutputFolderThatCannotBeMadeIsNamedWithTheReason) {
  TempDir dir;
  // The output location is a file: nothing can be created below it.
  test::WriteAll(dir / "occupied", {1, 2, 3});
  RecordingHost recorder;
  recorder.answers = {kAnswerYes};
  SetMessageHandler(&RecordingHost::OnMessage, &recorder);
  const std::string out = dir / "occupied/";
  Function(DataPath("ntsc.m2v").c_str(), "", out.c_str(), "", "", 3, 0);
  SetMessageHandler(nullptr, nullptr);
  ASSERT_EQ(recorder.Ids(), (std::vector<int>{125, 0}));
  EXPECT_NE(recorder.messages[1].text.find(out), std::string::npos) << recorder.messages[1].text;
  EXPECT_NE(recorder.messages[1].text.find("cannot be made: " + dir / "occupied is a file"),
            std::string::npos)
      << recorder.messages[1].text;
  EXPECT_EQ(recorder.messages[1].style, unsigned(kStyleStop));
  EXPECT_EQ(test::ReadAll(dir / "occupied"), (std::vector<uint8_t>{1, 2, 3}));
}

// An input among the files the build writes would be truncated before it is
// read: the build refuses before it creates anything and the input stays.
TEST(BuildController, RefusesToOverwriteItsInput) {
  struct Case {
    const char* name;
    const char* videoAt;  // where the video lies, below the temporary folder
    bool asImage;         // the image path names the video too
  };
  for (const Case& c : {Case{"ImageIsTheVideo", "movie.m2v", true},
                        Case{"VideoIsTheTitleVob", "dvd/VIDEO_TS/VTS_01_1.VOB", false}}) {
    TempDir dir;
    const std::vector<uint8_t> video = test::ReadAll(DataPath("ntsc.m2v"));
    ::mkdir((dir / "dvd").c_str(), 0777);
    ::mkdir((dir / "dvd/VIDEO_TS").c_str(), 0777);
    test::WriteAll(dir / c.videoAt, video);
    RecordingHost recorder;
    recorder.answers = {kAnswerYes};
    CBuildController controller(recorder.host());
    test::OneTitle(controller).videoPath = dir / c.videoAt;
    controller.outputFolder = dir / "dvd/";
    if (c.asImage) controller.imagePath = dir / c.videoAt;
    controller.RunBuild(4);
    ASSERT_EQ(recorder.Ids(), (std::vector<int>{125, 0, 0})) << c.name;
    EXPECT_NE(recorder.messages[1].text.find("would be overwritten"), std::string::npos)
        << recorder.messages[1].text;
    EXPECT_EQ(test::ReadAll(dir / c.videoAt), video) << c.name;
    EXPECT_FALSE(Exists(dir / "dvd/AUDIO_TS")) << c.name;
  }
}

}  // namespace
}  // namespace plovdek
