#include "fileset/DvdFolderMaker.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

namespace plovdek {
namespace {

using test::Exists;
using test::TempDir;

TEST(DvdFolderMaker, MakesBothFoldersAndTheMissingOutputLocation) {
  TempDir dir;
  CDvdFolderMaker maker;
  maker.outputPath = dir / "new/disc/";
  maker.MakeFolders();
  EXPECT_EQ(test::ListFolder(dir / "new/disc"), (std::vector<std::string>{"AUDIO_TS", "VIDEO_TS"}));
  EXPECT_EQ(maker.outputPath, dir / "new/disc/");
}

TEST(DvdFolderMaker, SecondBuildFindsFoldersPresentAndKeepsTheirFiles) {
  TempDir dir;
  test::RecordingHost recorder;
  for (int round = 0; round < 2; ++round) {
    CDvdFolderMaker maker;
    maker.host = &recorder.host();
    maker.outputPath = dir.path();
    maker.MakeFolders();
    if (round == 0) test::WriteAll(dir / "VIDEO_TS/KEEP.BIN", {7});
  }
  EXPECT_TRUE(recorder.messages.empty());
  EXPECT_EQ(test::ReadAll(dir / "VIDEO_TS/KEEP.BIN"), std::vector<uint8_t>{7});
  EXPECT_TRUE(Exists(dir / "AUDIO_TS"));
}

TEST(DvdFolderMaker, EmptyOutputPathShowsMessage119AndMakesNothing) {
  test::RecordingHost recorder;
  CDvdFolderMaker maker;
  maker.host = &recorder.host();
  maker.MakeFolders();
  EXPECT_EQ(recorder.Ids(), std::vector<int>{119});
  EXPECT_FALSE(Exists("VIDEO_TS"));
}

}  // namespace
}  // namespace plovdek
