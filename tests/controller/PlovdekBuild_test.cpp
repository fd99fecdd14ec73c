// The build call that returns its status: the struct as callers of other
// sizes pass it, per-build handlers, the status of each outcome, and
// cancellation from the progress handler at every stage.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstddef>
#include <string>
#include <vector>

#include "platform/FolderLock.h"
#include "plovdek.h"
#include "support/TestSupport.h"

namespace plovdek {
namespace {

using test::DataPath;
using test::ListFolder;
using test::RecordingHost;
using test::TempDir;

int Record(void* context, int id, const char* text, const char* caption, unsigned style) {
  return RecordingHost::OnMessage(context, id, text, caption, style);
}

// Cancels when the build reaches the given stage.
struct Canceller {
  int stage = 0;
  std::vector<int> seen;
  static int OnProgress(void* context, int stage, int /*percent*/) {
    auto* self = static_cast<Canceller*>(context);
    self->seen.push_back(stage);
    return stage == self->stage ? 1 : 0;
  }
};

struct Build {
  std::string video = DataPath("ntsc.m2v");
  std::string audio = DataPath("ac3-48k-stereo.ac3");
  std::string output;
  std::string image;
  RecordingHost recorder;
  Canceller canceller;

  PlovdekBuildArgs Args(int32_t buildType) {
    PlovdekBuildArgs args{};
    args.size = sizeof args;
    args.videoPath = video.c_str();
    args.audioPath = audio.c_str();
    args.outputFolder = output.c_str();
    args.imagePath = image.c_str();
    args.volumeLabel = "TEST";
    args.buildType = buildType;
    args.messageHandler = Record;
    args.messageContext = &recorder;
    args.progressHandler = Canceller::OnProgress;
    args.progressContext = &canceller;
    return args;
  }
};

TEST(PlovdekBuild, StatusOfEachOutcome) {
  struct Case {
    const char* name;
    int32_t buildType;
    const char* video;  // fixture; "missing" for an absent file
    bool outputIsFile;  // the output folder's place is taken by a file
    int status;
  };
  for (const Case& c : {Case{"Built", 4, "ntsc.m2v", false, PLOVDEK_STATUS_BUILT},
                        Case{"BuildType", 7, "ntsc.m2v", false, PLOVDEK_STATUS_REFUSED},
                        Case{"MissingVideo", 3, "missing", false, PLOVDEK_STATUS_INPUT_ERROR},
                        Case{"Vob", 3, "video.vob", false, PLOVDEK_STATUS_INPUT_ERROR},
                        Case{"OutputIsAFile", 3, "ntsc.m2v", true, PLOVDEK_STATUS_OUTPUT_ERROR}}) {
    TempDir dir;
    Build b;
    b.video = std::string(c.video) == "missing" ? dir / "absent.m2v" : DataPath(c.video);
    b.output = dir / "dvd/";
    b.image = dir / "dvd.iso";
    if (c.outputIsFile) test::WriteAll(dir / "dvd", {1});
    const PlovdekBuildArgs args = b.Args(c.buildType);
    EXPECT_EQ(PlovdekBuild(&args), c.status) << c.name;
    if (c.status == PLOVDEK_STATUS_BUILT) {
      EXPECT_TRUE(test::Exists(dir / "dvd.iso")) << c.name;
      EXPECT_FALSE(test::Exists(dir / "dvd.iso.partial")) << c.name;
    } else {
      EXPECT_FALSE(test::Exists(dir / "dvd/VIDEO_TS/VTS_01_1.VOB")) << c.name;
    }
  }
  EXPECT_EQ(PlovdekBuild(nullptr), PLOVDEK_STATUS_REFUSED);
}

// Cancelled at any stage, the build removes every file and folder it made
// and shows no failure.
TEST(PlovdekBuild, CancelAtEveryStageLeavesNothing) {
  for (int stage : {PLOVDEK_STAGE_AUDIO, PLOVDEK_STAGE_MULTIPLEX, PLOVDEK_STAGE_NAVIGATION,
                    PLOVDEK_STAGE_TITLE_SCAN, PLOVDEK_STAGE_IMAGE}) {
    TempDir dir;
    Build b;
    b.output = dir / "dvd/";
    b.image = dir / "dvd.iso";
    b.canceller.stage = stage;
    const std::vector<uint8_t> video = test::ReadAll(b.video);
    const PlovdekBuildArgs args = b.Args(PLOVDEK_BUILD_FILE_SET_AND_IMAGE);
    EXPECT_EQ(PlovdekBuild(&args), PLOVDEK_STATUS_CANCELLED) << stage;
    EXPECT_EQ(ListFolder(dir.path()), std::vector<std::string>{}) << stage;
    EXPECT_EQ(test::ReadAll(b.video), video);
    for (const auto& m : b.recorder.messages)
      EXPECT_NE(m.style, unsigned(PLOVDEK_STYLE_STOP)) << stage << ": " << m.text;
  }
}

// An earlier file set in the folder stays when the build is cancelled before
// it replaces any of its files.
TEST(PlovdekBuild, CancelKeepsWhatTheBuildDidNotReplace) {
  TempDir dir;
  Build b;
  b.output = dir / "dvd/";
  PlovdekBuildArgs args = b.Args(PLOVDEK_BUILD_FILE_SET);
  ASSERT_EQ(PlovdekBuild(&args), PLOVDEK_STATUS_BUILT);
  const auto before = ListFolder(dir / "dvd/VIDEO_TS");
  const auto ifo = test::ReadAll(dir / "dvd/VIDEO_TS/VIDEO_TS.IFO");
  b.canceller.stage = PLOVDEK_STAGE_AUDIO;
  args = b.Args(PLOVDEK_BUILD_FILE_SET);
  EXPECT_EQ(PlovdekBuild(&args), PLOVDEK_STATUS_CANCELLED);
  EXPECT_EQ(ListFolder(dir / "dvd/VIDEO_TS"), before);
  EXPECT_EQ(test::ReadAll(dir / "dvd/VIDEO_TS/VIDEO_TS.IFO"), ifo);
  EXPECT_EQ(ListFolder(dir / "dvd"), (std::vector<std::string>{"AUDIO_TS", "VIDEO_TS"}));
}

// A caller built with a shorter struct: the fields it does not hold whole
// count as zero, so the registered handlers serve the build.
TEST(PlovdekBuild, FieldsPastTheCallersSizeCountAsZero) {
  TempDir dir;
  Build b;
  b.output = dir / "dvd/";
  RecordingHost registered;
  SetMessageHandler(&RecordingHost::OnMessage, &registered);
  PlovdekBuildArgs args = b.Args(PLOVDEK_BUILD_FILE_SET);
  args.size = offsetof(PlovdekBuildArgs, messageHandler) + 4;  // half a pointer
  EXPECT_EQ(PlovdekBuild(&args), PLOVDEK_STATUS_BUILT);
  SetMessageHandler(nullptr, nullptr);
  EXPECT_TRUE(b.recorder.messages.empty());
  EXPECT_EQ(registered.Ids().back(), PLOVDEK_MESSAGE_FILE_SET_BUILT);
  EXPECT_TRUE(b.canceller.seen.empty());

  // A size that holds nothing but itself: build type 0.
  args.size = sizeof(uint32_t);
  RecordingHost none;
  SetMessageHandler(&RecordingHost::OnMessage, &none);
  EXPECT_EQ(PlovdekBuild(&args), PLOVDEK_STATUS_REFUSED);
  SetMessageHandler(nullptr, nullptr);
  EXPECT_EQ(none.Ids(), std::vector<int>{PLOVDEK_MESSAGE_BUILD_TYPE});
}

// A second build into a folder that one is writing is refused by name, and
// touches nothing of it.
TEST(PlovdekBuild, OneBuildAtATimePerOutputFolder) {
  TempDir dir;
  Build b;
  b.output = dir / "dvd/";
  ::mkdir((dir / "dvd").c_str(), 0777);
  CFolderLock other;
  ASSERT_TRUE(other.Lock(dir / "dvd/"));
  const PlovdekBuildArgs args = b.Args(PLOVDEK_BUILD_FILE_SET);
  EXPECT_EQ(PlovdekBuild(&args), PLOVDEK_STATUS_REFUSED);
  ASSERT_FALSE(b.recorder.messages.empty());
  EXPECT_NE(b.recorder.messages.back().text.find("Another build is writing into the output "
                                                 "folder " +
                                                 dir / "dvd/"),
            std::string::npos)
      << b.recorder.messages.back().text;
  EXPECT_FALSE(test::Exists(dir / "dvd/VIDEO_TS/VTS_01_1.VOB"));
  other.Unlock();
  EXPECT_EQ(PlovdekBuild(&args), PLOVDEK_STATUS_BUILT);
  // The lock is on the folder itself: nothing is left for it.
  EXPECT_EQ(ListFolder(dir / "dvd"), (std::vector<std::string>{"AUDIO_TS", "VIDEO_TS"}));
}

}  // namespace
}  // namespace plovdek
