// A title set's VOB as the build writes it: titles appended one after the
// other, each a VOB of its own whose system clock and time stamps start
// again, read as one stream. Each VOB's streams are checked on their own,
// and each keeps its own figures.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "audio/AudioPacketizer.h"
#include "check/CheckReporter.h"
#include "check/VobChecker.h"
#include "support/TestSupport.h"
#include "support/VobFeed.h"
#include "video/VideoMuxer.h"

namespace plovdek {
namespace {

using test::DataPath;
using test::TempDir;

struct Title {
  const char* video;
  AudioKind audio;
  const char* audioFile;
};

// The titles multiplexed one after the other into one VOB, each with its
// VOB id, from the sector where the one before ended; returns the first
// sector of each.
std::vector<uint64_t> WriteTitles(const TempDir& dir, const std::vector<Title>& titles) {
  test::RecordingHost recorder;
  std::vector<uint64_t> firsts;
  uint64_t sector = 0;
  for (size_t k = 0; k < titles.size(); ++k) {
    CAudioPacketizer packetizer;
    packetizer.host = &recorder.host();
    packetizer.workFolder = dir.path();
    packetizer.startPts = 8003;
    packetizer.stream.kind = titles[k].audio;
    packetizer.PacketizeAudio(DataPath(titles[k].audioFile));
    CVideoMuxer muxer;
    muxer.host = &recorder.host();
    muxer.workFolder = dir.path();
    muxer.firstSector = sector;
    muxer.vobId = static_cast<uint16_t>(k + 1);
    muxer.MultiplexTitle(DataPath(titles[k].video), dir / "VTS_01_1.VOB");
    muxer.ReleaseAudio();
    muxer.FinishNavigation(dir / "VTS_01_1.VOB");
    firsts.push_back(sector);
    sector += muxer.packCount;
  }
  return firsts;
}

TEST(VobsOfATitleSet, EachTitleIsAVobWithItsOwnClockAndFigures) {
  TempDir dir;
  const std::vector<Title> titles = {{"ntsc.m2v", kAudioAc3, "ac3-48k-stereo.ac3"},
                                     {"pulldown.m2v", kAudioMpeg, "mp2-48k-stereo.mp2"},
                                     {"ntsc.m2v", kAudioAc3, "ac3-48k-stereo.ac3"}};
  const std::vector<uint64_t> firsts = WriteTitles(dir, titles);
  const std::vector<uint8_t> vob = test::ReadAll(dir / "VTS_01_1.VOB");

  TitleSetModel model;
  model.number = 1;
  model.ifoName = "VTS_01_0.IFO";
  model.readable = true;
  CCheckFindings findings;
  std::vector<VobFacts> vobs;
  {
    CCheckReporter reporter(findings, false);
    CVobChecker checker(reporter, model, {}, false);
    test::FeedVob(vob, checker);
    vobs = std::move(checker.vobs());
  }
  std::string listing;
  for (const CheckFinding& f : findings.All()) listing += f.field + ": " + f.found + "\n";
  EXPECT_EQ(findings.Count(CheckSeverity::kError), 0) << listing;
  EXPECT_EQ(findings.Count(CheckSeverity::kWarning), 0) << listing;

  ASSERT_EQ(vobs.size(), titles.size());
  for (size_t k = 0; k < vobs.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(vobs[k].vobId, k + 1);
    EXPECT_EQ(vobs[k].first.sector, firsts[k]);
    EXPECT_EQ(vobs[k].lastSector + 1, k + 1 < firsts.size() ? firsts[k + 1] : vob.size() / 2048);
    // Its own streams, each from its own first pack.
    ASSERT_EQ(vobs[k].audio.size(), 1u);
    EXPECT_EQ(vobs[k].audio[0].key, titles[k].audio == kAudioAc3 ? 0x80 : 0xC0);
    EXPECT_GE(vobs[k].audio[0].first.sector, firsts[k]);
    EXPECT_EQ(vobs[k].audio[0].nominalBitsPerSecond,
              titles[k].audio == kAudioAc3 ? 448000u : 192000u);
    // Its own clock: its time stamps start again, its figures are its own.
    EXPECT_LT(vobs[k].videoFrom, 90000u);
    EXPECT_GT(vobs[k].pictures, 0u);
    ASSERT_EQ(vobs[k].buffers.size(), 2u);
    EXPECT_GT(vobs[k].buffers[0].accessUnits, 0u);
    EXPECT_EQ(vobs[k].buffers[0].underflows + vobs[k].buffers[0].overflows, 0u);
    EXPECT_FALSE(vobs[k].timeline.muxBytesPerSecond.empty());
    // Without the series for a plot, no buffer model is kept.
    EXPECT_TRUE(vobs[k].models.empty());
  }
}

}  // namespace
}  // namespace plovdek
