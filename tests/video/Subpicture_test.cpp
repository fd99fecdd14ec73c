// Subpicture streams through the multiplexer: a track's changes planned to
// the frame, each unit split into private stream 1 packs of its sub-stream
// with the PTS on its first, the title VOB read back by ffprobe and by the
// unit reader, each unit shown when and as long as its event, and the SP
// decoder buffer never over its size.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "mpeg/SubpictureUnit.h"
#include "platform/BuildRefusal.h"
#include "subtitles/SubtitleReader.h"
#include "support/TestSupport.h"
#include "video/SubpicturePackSource.h"
#include "video/SubpicturePacketizer.h"
#include "video/SubpictureUnitFile.h"
#include "video/TitleVobTestSupport.h"
#include "video/VideoMuxer.h"

namespace plovdek::test {
namespace {

constexpr uint64_t kFrame = 3003;  // ticks of a picture at 29.97 Hz

SubtitleEvent Event(int64_t start, int64_t end) {
  return {start, end, "0,0,Default,,0,0,0,,x"};
}

TEST(SubpictureChanges, OnePerChangeOfWhatIsVisibleToTheFrame) {
  struct Case {
    const char* name;
    std::vector<SubtitleEvent> events;
    uint64_t titleEndFrames;
    std::vector<std::pair<uint64_t, uint64_t>> shown;  // start, stop in frames
  };
  const uint64_t kOpen = 1000;
  const std::vector<Case> cases = {
      // 100 ms is 2.997 frames: the nearest is 3.
      {"apart", {Event(100, 600), Event(1000, 2000)}, kOpen, {{3, 18}, {30, 60}}},
      {"overlapping", {Event(0, 1000), Event(500, 1500)}, kOpen, {{0, 15}, {15, 30}, {30, 45}}},
      {"inside another", {Event(0, 2000), Event(500, 1000)}, kOpen, {{0, 15}, {15, 30}, {30, 60}}},
      {"cut at the end", {Event(0, 1000), Event(1000, 2000)}, 40, {{0, 30}, {30, 40}}},
      {"past the end", {Event(0, 1000), Event(2000, 3000)}, 40, {{0, 30}}},
      {"shorter than a frame", {Event(1000, 1010)}, kOpen, {}},
      {"before the title", {Event(-500, 500)}, kOpen, {{0, 15}}},
  };
  for (const Case& c : cases) {
    const auto changes = mux::PlanChanges(c.events, 4, c.titleEndFrames * kFrame);
    std::vector<std::pair<uint64_t, uint64_t>> shown;
    for (const auto& change : changes) {
      EXPECT_EQ(change.startTicks % kFrame, 0u) << c.name;
      EXPECT_EQ(change.stopTicks % kFrame, 0u) << c.name;
      shown.push_back({change.startTicks / kFrame, change.stopTicks / kFrame});
    }
    EXPECT_EQ(shown, c.shown) << c.name;
  }
  EXPECT_EQ(mux::TicksToFrame(1000, 3), 90000u);  // 25 Hz: 25 frames
  EXPECT_EQ(mux::TicksToFrame(1020, 3), 93600u);  // 25.5 frames: 26
  EXPECT_EQ(mux::TicksToFrame(1000, 1), 90090u);  // 23.976 Hz: 24 frames
}

// A unit's bytes as the packs of its stream carry them.
struct CarriedUnit {
  uint64_t pts = 0;
  Bytes bytes;
  size_t packs = 0;
};

// The subpicture units of one sub-stream in a title VOB, with each pack's
// arrival (SCR, in ticks) and bytes; every pack is checked on the way.
struct SubpictureStream {
  std::vector<CarriedUnit> units;
  std::vector<std::pair<uint64_t, size_t>> arrivals;  // SCR, bytes, for each pack
  std::vector<size_t> unitOfPack;
};

SubpictureStream ReadStream(const Bytes& vob, uint8_t subStream) {
  SubpictureStream s;
  for (size_t at = 0; at + vob::kPackSize <= vob.size(); at += vob::kPackSize) {
    const std::span<const uint8_t> pack(vob.data() + at, vob::kPackSize);
    if (vob::PacketStreamCode(pack) != vob::kPrivateStream1Code) continue;
    const size_t dataAt = vob::kPesOptionalFields + pack[vob::kPesHeaderDataLength];
    if (pack[dataAt] != subStream) continue;
    const size_t end = vob::kPesLengthCountsFrom + (pack[18] << 8 | pack[19]);
    if (end < vob::kPackSize) {
      EXPECT_EQ(vob::ReadPaddingLength(pack, end), long(vob::kPackSize - end - 6));
    }
    const bool first = (pack[vob::kPesFlags2] & 0x80) != 0;
    if (first) s.units.push_back({vob::ReadTimeStamp(pack, vob::kPesOptionalFields), {}, 0});
    if (s.units.empty()) {
      ADD_FAILURE() << "a subpicture pack before the first with a PTS";
      continue;
    }
    CarriedUnit& unit = s.units.back();
    if (!first) {
      EXPECT_LT(unit.bytes.size(), size_t(unit.bytes[0] << 8 | unit.bytes[1]));
    }
    unit.bytes.insert(unit.bytes.end(), pack.begin() + dataAt + 1, pack.begin() + end);
    ++unit.packs;
    s.arrivals.push_back({vob::ReadClockReference(pack).base, end - dataAt - 1});
    s.unitOfPack.push_back(s.units.size() - 1);
  }
  return s;
}

// A stand-in unit of `size` bytes: SPDSZ, then bytes that count on.
Bytes FakeUnit(size_t size, uint8_t seed) {
  Bytes unit(size);
  for (size_t i = 0; i < size; ++i) unit[i] = static_cast<uint8_t>(seed + i);
  unit[0] = static_cast<uint8_t>(size >> 8);
  unit[1] = static_cast<uint8_t>(size);
  return unit;
}

// Every pack of the source, sent one after another from t = 0.
Bytes SendAll(mux::SubpicturePackSource& source) {
  Bytes packs;
  Bytes room(vob::kPackSize);
  uint64_t t = 0;
  for (uint32_t slot = 0; source.AtHand(); ++slot) {
    const mux::PackDue due = *source.AtHand();
    t = std::max(t, due.earliest);
    EXPECT_LE(t + mux::kPackTime, due.deadline);
    EXPECT_LE(due.latest + mux::kPackTime, due.deadline);
    const mux::SentPack sent = source.Send(t, {slot, slot, room});
    EXPECT_EQ(sent.removal, due.deadline);
    packs.insert(packs.end(), sent.pack, sent.pack + vob::kPackSize);
    t += mux::kPackTime;
  }
  return packs;
}

// Units of one pack, of two with the second all but full (its header
// stuffed, no room for padding), and of three; the one after the end left
// out.
TEST(SubpicturePackSource, SplitsEachUnitIntoConsecutivePacksWithThePtsOnTheFirst) {
  TempDir dir;
  const std::string path = dir / "spli1.tmp";
  const std::vector<std::pair<size_t, size_t>> sizes = {// bytes, packs
                                                        {2019, 1},
                                                        {2019 + 2020, 2},
                                                        {5000, 3},
                                                        {100, 1}};
  std::vector<Bytes> units;
  {
    mux::SubpictureUnitWriter out;
    out.Open(path);
    for (size_t k = 0; k < sizes.size(); ++k) {
      units.push_back(FakeUnit(sizes[k].first, static_cast<uint8_t>(k)));
      out.Write({90000 * (k + 1), 45000, units.back()});
    }
    out.Close();
  }
  mux::SubpicturePackSource source;
  source.Open(path, 5, 8003);
  source.Delay(100);
  source.EndAt(8003 + 100 + 4 * 90000);  // the last unit shows at the end: left out
  const Bytes packs = SendAll(source);
  const SubpictureStream carried = ReadStream(packs, 0x25);
  ASSERT_EQ(carried.units.size(), 3u);
  for (size_t k = 0; k < 3; ++k) {
    EXPECT_EQ(carried.units[k].pts, 8003 + 100 + 90000 * (k + 1)) << k;
    EXPECT_EQ(carried.units[k].packs, sizes[k].second) << k;
    EXPECT_EQ(carried.units[k].bytes, units[k]) << k;
  }
  EXPECT_EQ(packs.size(), 6 * vob::kPackSize);
  // The second unit's last pack: 4 bytes short of full, stuffed in its header.
  const std::span<const uint8_t> stuffed(packs.data() + 2 * vob::kPackSize, vob::kPackSize);
  EXPECT_EQ(stuffed[vob::kPesHeaderDataLength], 4);
  EXPECT_EQ(stuffed[vob::kPesOptionalFields + 4], 0x25);
  // SP_SYNCA: the first pack of the unit shown, backward from a later
  // navigation pack; none before the first unit or after its display.
  EXPECT_EQ(source.SyncAddress(8103 + 90000 + 1000, 10), 0x80000000u | 10);
  EXPECT_EQ(source.SyncAddress(8103 + 2 * 90000, 1), 0u);
  EXPECT_EQ(source.SyncAddress(8103 + 3 * 90000 + 10, 7), 0x80000000u | 4);
  EXPECT_EQ(source.SyncAddress(8103 + 3 * 90000 + 45000, 7), 0u);
  EXPECT_EQ(source.SyncAddress(8103, 0), 0u);
}

TEST(SubpictureUnitFile, ARecordCutShortIsRefused) {
  TempDir dir;
  const std::string path = dir / "spli1.tmp";
  {
    mux::SubpictureUnitWriter out;
    out.Open(path);
    out.Write({0, 10, FakeUnit(300, 0)});
    out.Close();
  }
  Bytes bytes = ReadAll(path);
  bytes.resize(bytes.size() - 1);
  WriteAll(path, bytes);
  mux::SubpictureUnitReader in;
  in.Open(path);
  mux::TimedUnit unit;
  EXPECT_THROW(in.Next(unit), CBuildRefusal);
}

// Titles of ntsc.m2v (60 pictures) with subtitle streams from three.srt.
class SubtitledTitle : public ::testing::Test {
 protected:
  SubtitledTitle() {
    muxer.host = &recorder.host();
    muxer.workFolder = dir.path();
    muxer.audioStreamCount = 0;
  }

  Bytes Mux(size_t streams) {
    CSubtitleReader reader;
    const SubtitleTrack track = reader.ReadText(DataPath("subtitles/three.srt"));
    events = track.events;
    for (size_t k = 0; k < streams; ++k) {
      CSubpicturePacketizer packetizer;
      packetizer.workFolder = dir.path();
      packetizer.streamIndex = k;
      packetizer.titleEndTicks = 60 * kFrame;
      EXPECT_EQ(packetizer.PacketizeTrack(track), 3u);
    }
    muxer.subpictureStreamCount = streams;
    const std::string vob = dir / "VTS_01_1.VOB";
    muxer.MultiplexTitle(DataPath("ntsc.m2v"), vob);
    muxer.ReleaseAudio();
    for (size_t k = 0; k < streams; ++k)
      EXPECT_FALSE(Exists(dir / CSubpicturePacketizer::IntermediateFile(k)));
    muxer.FinishNavigation(vob);
    return ReadAll(vob);
  }

  // Each unit shows when its event does, as long, within a frame; the
  // buffer holds at most 53,220 bytes and every pack is in by its PTS.
  void ExpectStreamTimed(const Bytes& vob, uint8_t subStream) {
    const SubpictureStream s = ReadStream(vob, subStream);
    ASSERT_EQ(s.units.size(), events.size());
    for (size_t k = 0; k < events.size(); ++k) {
      const spu::ReadResult read = spu::ReadUnit(s.units[k].bytes);
      EXPECT_TRUE(read.faults.empty()) << k;
      const double start = double(s.units[k].pts - muxer.vobStartPtm);
      EXPECT_NEAR(start, 90.0 * double(events[k].startMs), kFrame) << k;
      EXPECT_NEAR(double(read.stopDelay - read.startDelay),
                  90.0 * double(events[k].endMs - events[k].startMs), kFrame)
          << k;
    }
    uint64_t held = 0;
    std::multimap<uint64_t, size_t> leaving;  // PTS, bytes
    for (size_t p = 0; p < s.arrivals.size(); ++p) {
      const auto [scr, bytes] = s.arrivals[p];
      while (!leaving.empty() && leaving.begin()->first <= scr) {
        held -= leaving.begin()->second;
        leaving.erase(leaving.begin());
      }
      held += bytes;
      EXPECT_LE(held, mux::SubpicturePackSource::kSubpictureBufferBytes);
      const uint64_t pts = s.units[s.unitOfPack[p]].pts;
      EXPECT_LT(scr, pts) << "pack " << p;
      leaving.insert({pts, bytes});
    }
  }

  TempDir dir;
  RecordingHost recorder;
  CVideoMuxer muxer;
  std::vector<SubtitleEvent> events;
};

std::string Output(const std::string& command) {
  std::string out;
  RunCommand(command, &out);
  return out;
}

TEST_F(SubtitledTitle, OneAndTwoStreamsReadBackByTheirTimes) {
  for (size_t streams : {1u, 2u}) {
    SCOPED_TRACE(streams);
    const Bytes vob = Mux(streams);
    for (size_t k = 0; k < streams; ++k) ExpectStreamTimed(vob, static_cast<uint8_t>(0x20 + k));
    EXPECT_TRUE(ReadStream(vob, static_cast<uint8_t>(0x20 + streams)).units.empty());
    for (size_t k = 1; k < muxer.latePacksByStream.size(); ++k)
      EXPECT_EQ(muxer.latePacksByStream[k], 0u) << k;
    // Each VOBU's SP_SYNCA of a stream points at a pack of it, or is 0.
    const auto packs = ReadTitle(vob);
    size_t pointed = 0;
    for (uint32_t lbn : NavigationLbns(packs)) {
      const auto& sync = packs[lbn].navigation.subpictureSync;
      for (size_t k = 0; k < vob::kSubpictureSyncEntries; ++k) {
        if (sync[k] == 0) continue;
        ASSERT_LT(k, streams);
        const size_t at = sync[k] & 0x80000000u ? lbn - (sync[k] & 0x7FFFFFFF) : lbn + sync[k];
        ASSERT_LT(at, packs.size());
        EXPECT_EQ(packs[at].audioStream, 0x20 + k);
        ++pointed;
      }
    }
    EXPECT_GT(pointed, 0u);
  }
}

TEST_F(SubtitledTitle, FfmpegFindsEachStreamAndDecodesItsPictures) {
  if (!HaveProgram("ffprobe") || !HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  Mux(2);
  const std::string vob = ShellQuote(dir / "VTS_01_1.VOB");
  const std::string streams = Output(
      "ffprobe -v error -show_entries stream=codec_name,id -of "
      "csv=p=0 " +
      vob + " 2>&1");
  EXPECT_NE(streams.find("dvd_subtitle,0x20"), std::string::npos) << streams;
  EXPECT_NE(streams.find("dvd_subtitle,0x21"), std::string::npos) << streams;
  // Each decoded frame: media type, pts, pts_time, display start and end
  // (ms from pts), and its pictures.
  for (const char* stream : {"s:0", "s:1"}) {
    const std::string frames = Output("ffprobe -v error -select_streams " + std::string(stream) +
                                      " -show_frames -of csv=p=0 " + vob + " 2>&1");
    std::vector<std::vector<std::string>> decoded;
    std::istringstream lines(frames);
    for (std::string line; std::getline(lines, line);) {
      std::vector<std::string> fields;
      std::istringstream csv(line);
      for (std::string field; std::getline(csv, field, ',');) fields.push_back(field);
      if (fields.size() >= 7 && fields[0] == "subtitle") decoded.push_back(fields);
    }
    ASSERT_EQ(decoded.size(), events.size()) << frames;
    for (size_t k = 0; k < events.size(); ++k) {
      const double start = 90000.0 * std::stod(decoded[k][2]) - muxer.vobStartPtm;
      EXPECT_NEAR(start, 90.0 * double(events[k].startMs), kFrame) << frames;
      const double shown = 90.0 * (std::stod(decoded[k][5]) - std::stod(decoded[k][4]));
      EXPECT_NEAR(shown, 90.0 * double(events[k].endMs - events[k].startMs), kFrame) << frames;
      EXPECT_EQ(decoded[k][6], "1") << frames;
    }
  }
}

}  // namespace
}  // namespace plovdek::test
