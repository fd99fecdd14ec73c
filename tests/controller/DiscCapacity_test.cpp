// The size of the disc, judged from the image layout before the image is
// written: past a DVD-5 the build warns, past a DVD-9 it writes no image
// unless forced. Large file sets are made of sparse files, which take no
// room and are never read: the layout needs their sizes only.
#include "controller/DiscCapacity.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstddef>
#include <string>
#include <vector>

#include "controller/BuildController.h"
#include "platform/Host.h"
#include "plovdek.h"
#include "support/OneTitle.h"
#include "support/TestSupport.h"

namespace plovdek {
namespace {

using test::DataPath;
using test::RecordingHost;
using test::TempDir;

TEST(DiscCapacity, VerdictAtTheEdgesOfEachDisc) {
  const struct {
    uint64_t bytes;
    bool imageFollows, forced;
    bool refused;
    const char* says;  // in the text; empty: no text at all
  } cases[] = {
      {kDvd5Bytes, true, false, false, ""},
      {kDvd5Bytes + 2048, true, false, false,
       "The disc image comes to 4,700,375,040 bytes (4.70 GB), more than a single-layer DVD "
       "(DVD-5) holds: 4,700,372,992 bytes (4.70 GB). It needs a dual-layer DVD (DVD-9, up to "
       "8,543,666,176 bytes (8.54 GB)); to fit a DVD-5, lower the video bit rate."},
      {kDvd9Bytes, true, false, false, "It needs a dual-layer DVD"},
      {kDvd9Bytes, false, false, false, "The DVD files come to 8,543,666,176 bytes"},
      {kDvd9Bytes + 2048, true, false, true,
       "The disc image comes to 8,543,668,224 bytes (8.54 GB), more than a dual-layer DVD (DVD-9) "
       "holds: 8,543,666,176 bytes (8.54 GB). No image was made; the DVD files are kept."},
      {kDvd9Bytes + 2048, true, true, false, "It is written as forced, but fits on no DVD."},
      {kDvd9Bytes + 2048, false, false, false, "They fit on no DVD: lower the video bit rate."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + (c.imageFollows ? " image" : " file set") +
                 (c.forced ? " forced" : ""));
    const CapacityVerdict verdict = JudgeCapacity(c.bytes, c.imageFollows, c.forced);
    EXPECT_EQ(verdict.refused, c.refused);
    if (*c.says == '\0') {
      EXPECT_EQ(verdict.text, "");
    } else {
      EXPECT_NE(verdict.text.find(c.says), std::string::npos) << verdict.text;
    }
  }
}

TEST(DiscCapacity, ByteCountsAreGroupedByThousands) {
  EXPECT_EQ(ByteCountText(0), "0 bytes (0.00 GB)");
  EXPECT_EQ(ByteCountText(999), "999 bytes (0.00 GB)");
  EXPECT_EQ(ByteCountText(1000), "1,000 bytes (0.00 GB)");
  EXPECT_EQ(ByteCountText(123456789012), "123,456,789,012 bytes (123.46 GB)");
}

// The size the layout gives is the size of the image written.
TEST(DiscCapacity, TheLayoutGivesTheSizeOfTheImage) {
  TempDir dir;
  RecordingHost recorder;
  CBuildController controller(recorder.host());
  test::OneTitle(controller).videoPath = DataPath("ntsc.m2v");
  test::SetAudio(controller, DataPath("ac3-48k-stereo.ac3"));
  controller.outputFolder = dir / "dvd/";
  controller.imagePath = dir / "dvd.iso";
  controller.RunBuild(PLOVDEK_BUILD_FILE_SET_AND_IMAGE);
  ASSERT_EQ(controller.status, PLOVDEK_STATUS_BUILT);
  EXPECT_EQ(DiscImageBytes(dir / "dvd/", {}), test::ReadAll(dir / "dvd.iso").size());
}

// A part of the title VOB as large as a part may be, as a hole.
constexpr uint64_t kPartBytes = (uint64_t{1} << 30) - 2048;

// Grows the file set to `parts` parts of kPartBytes as the build reports it
// built, before its size is judged.
struct Grower {
  std::string videoFolder;
  int parts = 0;
  RecordingHost recorder;

  static int OnMessage(void* context, int id, const char* text, const char* caption,
                       unsigned style) {
    auto* self = static_cast<Grower*>(context);
    if (id == PLOVDEK_MESSAGE_FILE_SET_BUILT)
      for (int part = 1; part <= self->parts; ++part) {
        const std::string name = self->videoFolder + "VTS_01_" + std::to_string(part) + ".VOB";
        if (!test::Exists(name)) test::WriteAll(name, {});
        EXPECT_EQ(::truncate(name.c_str(), static_cast<off_t>(kPartBytes)), 0) << name;
      }
    return RecordingHost::OnMessage(&self->recorder, id, text, caption, style);
  }
};

// Stops the build as the image stage begins, before any of it is written.
int StopAtTheImage(void* context, int stage, int /*percent*/) {
  *static_cast<bool*>(context) |= stage == PLOVDEK_STAGE_IMAGE;
  return stage == PLOVDEK_STAGE_IMAGE;
}

struct SizeCase {
  const char* name;
  int parts;
  int32_t buildType;
  uint32_t flags;
  size_t argsSize;  // 0: the whole struct
  int status;
  bool imageStage;  // the image stage began (and was stopped there)
  unsigned style;   // of the message about the size
  const char* says;
};

class DiscSize : public testing::TestWithParam<SizeCase> {};

TEST_P(DiscSize, IsJudgedBeforeTheImageIsWritten) {
  const SizeCase& c = GetParam();
  TempDir dir;
  const std::string video = DataPath("ntsc.m2v"), audio = DataPath("ac3-48k-stereo.ac3");
  const std::string output = dir / "dvd/", image = dir / "dvd.iso";
  Grower grower;
  grower.videoFolder = output + "VIDEO_TS/";
  grower.parts = c.parts;
  bool imageStage = false;
  PlovdekBuildArgs args{};
  args.size = c.argsSize ? static_cast<uint32_t>(c.argsSize) : sizeof args;
  args.videoPath = video.c_str();
  args.audioPath = audio.c_str();
  args.outputFolder = output.c_str();
  args.imagePath = image.c_str();
  args.volumeLabel = "BIG";
  args.buildType = c.buildType;
  args.messageHandler = Grower::OnMessage;
  args.messageContext = &grower;
  args.progressHandler = StopAtTheImage;
  args.progressContext = &imageStage;
  args.flags = c.flags;
  EXPECT_EQ(PlovdekBuild(&args), c.status);
  EXPECT_EQ(imageStage, c.imageStage);
  EXPECT_FALSE(test::Exists(image));
  EXPECT_FALSE(test::Exists(image + ".partial"));
  std::vector<test::ShownMessage> about;
  for (const auto& m : grower.recorder.messages)
    if (m.text.find(" come to ") != std::string::npos ||
        m.text.find(" comes to ") != std::string::npos)
      about.push_back(m);
  ASSERT_EQ(about.size(), 1u);
  EXPECT_EQ(about[0].style, c.style);
  EXPECT_NE(about[0].text.find(c.says), std::string::npos) << about[0].text;
  // A refused image leaves the file set, as a failed one does.
  if (c.status == PLOVDEK_STATUS_OUTPUT_ERROR) {
    EXPECT_TRUE(test::Exists(grower.videoFolder + "VIDEO_TS.IFO"));
  }
}

constexpr size_t kBeforeFlags = offsetof(PlovdekBuildArgs, flags);

INSTANTIATE_TEST_SUITE_P(
    Cases, DiscSize,
    testing::Values(
        SizeCase{"Dvd9Warns", 5, PLOVDEK_BUILD_FILE_SET_AND_IMAGE, 0, 0, PLOVDEK_STATUS_CANCELLED,
                 true, PLOVDEK_STYLE_EXCLAMATION, "It needs a dual-layer DVD"},
        SizeCase{"PastDvd9Refused", 9, PLOVDEK_BUILD_FILE_SET_AND_IMAGE, 0, 0,
                 PLOVDEK_STATUS_OUTPUT_ERROR, false, PLOVDEK_STYLE_STOP, "No image was made"},
        SizeCase{"PastDvd9Forced", 9, PLOVDEK_BUILD_FILE_SET_AND_IMAGE, PLOVDEK_BUILD_FLAG_FORCE, 0,
                 PLOVDEK_STATUS_CANCELLED, true, PLOVDEK_STYLE_EXCLAMATION, "written as forced"},
        // A caller built before the flags: the force past its size counts as 0.
        SizeCase{"ForceOfAnOlderCaller", 9, PLOVDEK_BUILD_FILE_SET_AND_IMAGE,
                 PLOVDEK_BUILD_FLAG_FORCE, kBeforeFlags, PLOVDEK_STATUS_OUTPUT_ERROR, false,
                 PLOVDEK_STYLE_STOP, "No image was made"},
        SizeCase{"FileSetPastDvd9Warns", 9, PLOVDEK_BUILD_FILE_SET, 0, 0, PLOVDEK_STATUS_BUILT,
                 false, PLOVDEK_STYLE_EXCLAMATION, "They fit on no DVD"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace plovdek
