// The start of a title whose opening needs more than the mux rate carries:
// the first second of an 8 Mbit/s video with linear PCM, and with more
// audio streams beside it, starts late enough for every pack of every
// stream to arrive by its decoding time, as the verifier's buffer models
// see it; where no start within the limit is late enough, the title is
// warned of as before.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "audio/AudioPacketizer.h"
#include "support/TestSupport.h"
#include "video/StartDelaySearch.h"
#include "video/TitleCheckSupport.h"
#include "video/VideoMuxer.h"

namespace plovdek::test {
namespace {

// An audio stream of the title: its fixture, its coding, and its number,
// its place among the title's streams.
struct Stream {
  const char* fixture;
  AudioKind kind;
  AudioCoding coding;
  uint8_t streamNumber;
};

Stream Lpcm(uint8_t n) {
  return {"pcm-48k-stereo.wav", kAudioWav, AudioCoding::kLpcm, n};
}
Stream Ac3(uint8_t n) {
  return {"ac3-48k-stereo.ac3", kAudioAc3, AudioCoding::kAc3, n};
}

// 0.8 s of 9.2 Mbit/s video, then 1.2 s at 2.9 Mbit/s (tests/data/make-fixtures.sh).
constexpr const char* kBusyStart = "busystart.m2v";

class StartDelay : public ::testing::Test {
 protected:
  StartDelay() {
    muxer.host = &recorder.host();
    muxer.progressWindow = &recorder.host();
    muxer.workFolder = dir.path();
  }

  std::string VobPath() const { return dir / "VTS_01_1.VOB"; }

  // Packs each stream into its work file as the build does, multiplexes
  // them with the video into the title VOB and returns it.
  Bytes Mux(const std::vector<Stream>& streams, const std::string& videoPath) {
    for (size_t k = 0; k < streams.size(); ++k) {
      CAudioPacketizer packetizer;
      packetizer.host = &recorder.host();
      packetizer.workFolder = dir.path();
      packetizer.startPts = 8003;
      packetizer.stream.kind = streams[k].kind;
      packetizer.streamNumber = streams[k].streamNumber;
      packetizer.streamIndex = k;
      packetizer.PacketizeAudio(DataPath(streams[k].fixture));
    }
    muxer.audioStreamCount = streams.size();
    muxer.MultiplexTitle(videoPath, VobPath());
    muxer.ReleaseAudio();
    muxer.FinishNavigation(VobPath());
    return ReadAll(VobPath());
  }

  static std::vector<AudioCoding> Codings(const std::vector<Stream>& streams) {
    std::vector<AudioCoding> codings;
    for (const Stream& s : streams) codings.push_back(s.coding);
    return codings;
  }

  TempDir dir;
  RecordingHost recorder;
  CVideoMuxer muxer;
};

// The first sequence alone asks for too short a delay: with the packs of
// one, two and four audio streams beside the video the first attempt has
// late packs, and a later start has none. Every time stamp moves with it.
TEST_F(StartDelay, EveryStreamOfABusyOpeningArrivesInTime) {
  const std::vector<std::vector<Stream>> cases = {
      {Lpcm(0)},
      {Lpcm(0), Ac3(1)},
      {Lpcm(0), Ac3(1), Ac3(2), Ac3(3)},
  };
  for (const std::vector<Stream>& streams : cases) {
    SCOPED_TRACE(std::to_string(streams.size()) + " audio streams");
    recorder.messages.clear();
    const Bytes vob = Mux(streams, DataPath(kBusyStart));
    EXPECT_GT(muxer.openingAttempts, 1u);
    EXPECT_EQ(muxer.latePacks, 0u);
    EXPECT_TRUE(recorder.LiteralTexts().empty());
    const std::vector<CheckFinding> findings = CheckTitleVob(vob, Codings(streams));
    EXPECT_TRUE(findings.empty()) << Listing(findings);

    EXPECT_LE(muxer.startDelay, CVideoMuxer::kMaxStartDelay);
    const std::vector<PackView> packs = ReadTitle(vob);
    EXPECT_EQ(packs[1].video.pts, 8003 + muxer.startDelay);
    std::map<uint8_t, uint64_t> firstAudio;  // by sub-stream id
    for (const PackView& p : packs)
      if (p.kind == PackKind::kAudio) firstAudio.try_emplace(p.audioStream, p.audioPts);
    ASSERT_EQ(firstAudio.size(), streams.size());
    for (const auto& [id, pts] : firstAudio)
      EXPECT_EQ(pts, 8003 + muxer.startDelay) << "sub-stream " << int(id);
  }
}

// A title of 30 s that opens so: the opening made again goes into the file
// once, the pack observer sees each pack of the file once and in order, and
// the progress of the reading goes on from where the first attempt left it.
TEST_F(StartDelay, ALongTitleWritesItsOpeningOnce) {
  Bytes video = ReadAll(DataPath(kBusyStart));
  for (int k = 0; k < 14; ++k) Append(video, ReadAll(DataPath("ntsc.m2v")));
  WriteAll(dir / "video.m2v", video);
  Bytes observed;
  muxer.packObserver = [&observed](std::span<const uint8_t, ps::kPackSize> pack) {
    observed.insert(observed.end(), pack.begin(), pack.end());
  };
  const Bytes vob = Mux({Lpcm(0)}, dir / "video.m2v");
  EXPECT_GT(muxer.openingAttempts, 1u);
  EXPECT_EQ(muxer.latePacks, 0u);
  EXPECT_EQ(muxer.packCount * ps::kPackSize, vob.size());
  const std::vector<CheckFinding> findings = CheckTitleVob(vob, {AudioCoding::kLpcm});
  EXPECT_TRUE(findings.empty()) << Listing(findings);
  // The observer sees the packs before the finishing pass completes their
  // navigation packs.
  ASSERT_EQ(observed.size(), vob.size());
  const std::vector<PackView> seen = ReadTitle(observed);
  const std::vector<PackView> written = ReadTitle(vob);
  for (size_t k = 0; k < seen.size(); ++k) {
    ASSERT_EQ(seen[k].kind, written[k].kind) << "pack " << k;
    EXPECT_EQ(seen[k].clock.base, written[k].clock.base) << "pack " << k;
  }
  std::vector<int> reading;
  for (const auto& [stage, percent] : recorder.progress)
    if (stage == PLOVDEK_STAGE_MULTIPLEX) reading.push_back(percent);
  // One report every 1000 blocks read.
  EXPECT_EQ(reading.size(), video.size() / (1000 * ps::kPackSize));
  for (size_t k = 1; k < reading.size(); ++k) EXPECT_GT(reading[k], reading[k - 1]);
}

// Six linear PCM streams beside the video need far more than the mux rate
// carries: no start within the limit brings every pack in time, and the
// warning says so, as it did before later starts were tried.
TEST_F(StartDelay, MoreThanTheDiscCarriesIsStillWarnedOf) {
  std::vector<Stream> streams;
  for (uint8_t k = 0; k < 6; ++k) streams.push_back(Lpcm(k));
  Mux(streams, DataPath(kBusyStart));
  EXPECT_GT(muxer.latePacks, 0u);
  EXPECT_LE(muxer.startDelay, CVideoMuxer::kMaxStartDelay);
  const auto texts = recorder.LiteralTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("arrive after their decoding time"), std::string::npos) << texts[0];
}

// A title whose first attempt is on time is made once, with the delay its
// first sequence asks for: a large first GOP, and a plain title.
TEST_F(StartDelay, AnOpeningOnTimeIsMadeOnce) {
  for (const char* video : {"bigfirst.m2v", "ntsc.m2v"}) {
    SCOPED_TRACE(video);
    Mux({Ac3(0)}, DataPath(video));
    EXPECT_EQ(muxer.openingAttempts, 1u);
    EXPECT_EQ(muxer.latePacks, 0u);
  }
}

// --- The search --------------------------------------------------------------------------

// Each opening judged: the delay it was made with, its late packs, how late
// the latest came; then whether it stays, and the delay tried next.
struct Judged {
  uint64_t delay;
  uint64_t latePacks;
  uint64_t latestTicks;
  bool kept;
  uint64_t next;  // when not kept
};

TEST(StartDelaySearch, TriesLaterStartsUntilOneIsOnTimeThenTakesTheBest) {
  constexpr uint64_t kMax = 90000;
  struct Case {
    const char* what;
    std::vector<Judged> openings;
  };
  const Case cases[] = {
      {"on time at once", {{500, 0, 0, true, 0}}},
      {"later by the latest pack's lateness, then on time",
       {{5723, 27, 1999, false, 7722}, {7722, 0, 0, true, 0}}},
      {"later by at least a millisecond", {{0, 1, 3, false, 90}, {90, 0, 0, true, 0}}},
      {"no later than the limit", {{89000, 4, 5000, false, kMax}, {kMax, 0, 0, true, 0}}},
      {"at the limit already: the opening in hand is the best", {{kMax, 4, 10, true, 0}}},
      {"fewer late at the limit: it stays",
       {{80000, 9, 6000, false, 86000}, {86000, 5, 6000, false, kMax}, {kMax, 2, 10, true, 0}}},
      {"the first was best: made again with its delay, and kept whatever it holds",
       {{100, 3, 50000, false, 50100},
        {50100, 3, 50000, false, kMax},
        {kMax, 7, 1, false, 100},
        {100, 3, 50000, true, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    mux::StartDelaySearch search;
    search.Begin(kMax);
    EXPECT_FALSE(search.NextDelay().has_value());
    for (const Judged& j : c.openings) {
      ASSERT_EQ(search.Keep(j.delay, j.latePacks, j.latestTicks), j.kept) << j.delay;
      if (!j.kept) {
        EXPECT_EQ(search.NextDelay(), j.next);
      }
    }
    EXPECT_EQ(search.attempts(), c.openings.size());
  }
}

// Late openings all alike: after the most attempts the first start is made
// again, and a new title forgets the search.
TEST(StartDelaySearch, GivesUpAfterItsAttempts) {
  mux::StartDelaySearch search;
  search.Begin(90000);
  uint64_t delay = 1000;
  for (size_t k = 1; k < mux::StartDelaySearch::kMaxAttempts; ++k) {
    ASSERT_FALSE(search.Keep(delay, 10, 100));
    ASSERT_EQ(search.NextDelay(), delay + 100);
    delay += 100;
  }
  ASSERT_FALSE(search.Keep(delay, 10, 100));
  EXPECT_EQ(search.NextDelay(), 1000u);
  EXPECT_TRUE(search.Keep(1000, 10, 100));
  search.Begin(90000);
  EXPECT_EQ(search.attempts(), 0u);
  EXPECT_FALSE(search.NextDelay().has_value());
}

}  // namespace
}  // namespace plovdek::test
