// Titles with several audio streams, and titles appended one after another
// into their title set's VOB: the packs of every stream under its own id,
// each stream within its own decoder buffer as the verifier models it, an
// A_SYNCA entry for each, and the navigation addresses of a later title
// counted from the start of the VOB.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <sstream>

#include "audio/AudioPacketizer.h"
#include "support/TestSupport.h"
#include "video/TitleCheckSupport.h"
#include "video/VideoMuxer.h"

namespace plovdek::test {
namespace {

// An audio stream of a title: a fixture, its coding, and the sub-stream (or
// MPEG audio stream) id its packs carry.
struct StreamInput {
  const char* fixture;
  AudioKind kind;
  uint8_t streamNumber;
};

uint8_t StreamIdOf(const StreamInput& s) {
  const uint8_t first = s.kind == kAudioAc3 ? 0x80 : s.kind == kAudioMpeg ? 0xC0 : 0xA0;
  return static_cast<uint8_t>(first + s.streamNumber);
}

AudioCoding CodingOf(const StreamInput& s) {
  return s.kind == kAudioAc3    ? AudioCoding::kAc3
         : s.kind == kAudioMpeg ? AudioCoding::kMpeg1
                                : AudioCoding::kLpcm;
}

const StreamInput kAc3{"ac3-48k-stereo.ac3", kAudioAc3, 0};
const StreamInput kMpeg{"mp2-48k-stereo.mp2", kAudioMpeg, 0};
const StreamInput kLpcm{"pcm-48k-stereo.wav", kAudioWav, 0};

StreamInput Numbered(StreamInput s, uint8_t n) {
  s.streamNumber = n;
  return s;
}

// Two titles' worth of streams: AC-3 and MPEG; and eight of all three
// codings, the codings interleaved. Each stream's number is its place in
// the title, whatever its coding.
const std::vector<StreamInput> kTwoStreams = {kAc3, Numbered(kMpeg, 1)};
const std::vector<StreamInput> kEightStreams = {kLpcm,
                                                Numbered(kAc3, 1),
                                                Numbered(kMpeg, 2),
                                                Numbered(kAc3, 3),
                                                Numbered(kLpcm, 4),
                                                Numbered(kMpeg, 5),
                                                Numbered(kAc3, 6),
                                                Numbered(kMpeg, 7)};

class MultiAudio : public ::testing::Test {
 protected:
  MultiAudio() {
    muxer.host = &recorder.host();
    muxer.workFolder = dir.path();
  }

  std::string VobPath() const { return dir / "VTS_01_1.VOB"; }

  // Packs each stream into its work file, as the build does.
  void Packetize(const std::vector<StreamInput>& streams) {
    for (size_t k = 0; k < streams.size(); ++k) {
      CAudioPacketizer packetizer;
      packetizer.host = &recorder.host();
      packetizer.workFolder = dir.path();
      packetizer.startPts = 8003;
      packetizer.stream.kind = streams[k].kind;
      packetizer.streamNumber = streams[k].streamNumber;
      packetizer.streamIndex = k;
      packetizer.PacketizeAudio(DataPath(streams[k].fixture));
      ASSERT_TRUE(Exists(dir / CAudioPacketizer::IntermediateFile(k)));
    }
  }

  // Packetizes the streams and multiplexes them with the video fixture into
  // the title VOB; returns it.
  Bytes Mux(const std::vector<StreamInput>& streams, const std::string& video = "ntsc.m2v") {
    Packetize(streams);
    muxer.audioStreamCount = streams.size();
    muxer.MultiplexTitle(DataPath(video), VobPath());
    muxer.ReleaseAudio();
    for (size_t k = 0; k < streams.size(); ++k)
      EXPECT_FALSE(Exists(dir / CAudioPacketizer::IntermediateFile(k)));
    muxer.FinishNavigation(VobPath());
    return ReadAll(VobPath());
  }

  TempDir dir;
  RecordingHost recorder;
  CVideoMuxer muxer;
};

// The verifier's stream checks on a title VOB with these audio streams.
std::vector<CheckFinding> CheckTitle(const Bytes& vob, const std::vector<StreamInput>& streams) {
  std::vector<AudioCoding> audio;
  for (const StreamInput& s : streams) audio.push_back(CodingOf(s));
  return CheckTitleVob(vob, audio);
}

// Each stream's packs are there under its id, the verifier finds no fault
// of any stream (no buffer runs over or empty, every frame whole, every
// A_SYNCA entry pointing at its own stream's pack), and each VOBU's entry
// for a stream points at one of that stream's packs.
void ExpectEveryStreamCarried(const Bytes& vob, const std::vector<StreamInput>& streams) {
  const auto packs = ReadTitle(vob);
  std::map<uint8_t, size_t> perStream;
  for (const PackView& p : packs)
    if (p.kind == PackKind::kAudio) ++perStream[p.audioStream];
  ASSERT_EQ(perStream.size(), streams.size());
  for (const StreamInput& s : streams) EXPECT_GT(perStream[StreamIdOf(s)], 20u) << s.fixture;

  const std::vector<CheckFinding> findings = CheckTitle(vob, streams);
  EXPECT_TRUE(findings.empty()) << Listing(findings);

  const auto lbns = NavigationLbns(packs);
  std::vector<size_t> pointed(streams.size(), 0);
  for (uint32_t lbn : lbns) {
    const vob::AudioSyncEntries& sync = packs[lbn].navigation.audioSync;
    for (size_t k = 0; k < vob::kAudioSyncEntries; ++k) {
      if (k >= streams.size()) {
        EXPECT_EQ(sync[k], 0) << "entry " << k << " of a stream the title lacks";
        continue;
      }
      if (sync[k] == 0) continue;
      const size_t at = sync[k] & 0x8000 ? lbn - (sync[k] & 0x7FFF) : lbn + sync[k];
      ASSERT_LT(at, packs.size());
      EXPECT_EQ(packs[at].kind, PackKind::kAudio);
      EXPECT_EQ(packs[at].audioStream, StreamIdOf(streams[k])) << "VOBU at " << lbn;
      ++pointed[k];
    }
  }
  for (size_t k = 0; k < streams.size(); ++k) EXPECT_GT(pointed[k], 0u) << "stream " << k;
}

TEST_F(MultiAudio, TwoAndEightStreamsOfMixedCodingsEachKeepTheirBuffer) {
  for (const auto* streams : {&kTwoStreams, &kEightStreams}) {
    SCOPED_TRACE(std::to_string(streams->size()) + " streams");
    const Bytes vob = Mux(*streams);
    ExpectEveryStreamCarried(vob, *streams);
    EXPECT_EQ(muxer.latePacks, 0u);
    EXPECT_TRUE(recorder.LiteralTexts().empty());
  }
}

// The first stream alone makes the title it made before there were more:
// the same bytes with one stream counted as with the default.
TEST_F(MultiAudio, OneStreamIsTheTitleOfTheDefault) {
  const Bytes byDefault = Mux({kAc3});
  muxer.audioStreamCount = 1;
  EXPECT_EQ(Mux({kAc3}), byDefault);
  // No streams: as without an audio file.
  muxer.audioStreamCount = 0;
  muxer.MultiplexTitle(DataPath("ntsc.m2v"), VobPath());
  muxer.ReleaseAudio();
  muxer.FinishNavigation(VobPath());
  for (const PackView& p : ReadTitle(ReadAll(VobPath()))) EXPECT_NE(p.kind, PackKind::kAudio);
}

// Where the streams together need more than the mux rate, the warning names
// the title time and the streams whose packs came late. Beside the busy
// opening of an 8 Mbit/s video, no later start brings the video in time
// either.
TEST_F(MultiAudio, LateDeliveryNamesTheStreams) {
  const std::vector<StreamInput> streams = {kLpcm,
                                            Numbered(kLpcm, 1),
                                            Numbered(kLpcm, 2),
                                            Numbered(kLpcm, 3),
                                            Numbered(kLpcm, 4),
                                            Numbered(kLpcm, 5),
                                            Numbered(kLpcm, 6)};
  Mux(streams, "busystart.m2v");
  ASSERT_GT(muxer.latePacks, 0u);
  const auto texts = recorder.LiteralTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_NE(texts[0].find("arrive after their decoding time, the first at 0:00:0"),
            std::string::npos)
      << texts[0];
  EXPECT_NE(texts[0].find("of the title, in "), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("audio stream"), std::string::npos) << texts[0];
  EXPECT_NE(texts[0].find("the video and its 7 audio streams there need more than 10.08 Mbit/s"),
            std::string::npos)
      << texts[0];
  // The streams named are those with late packs: here every one.
  ASSERT_EQ(muxer.latePacksByStream.size(), 8u);
  for (size_t k = 0; k < 8; ++k) EXPECT_GT(muxer.latePacksByStream[k], 0u) << k;
  EXPECT_NE(texts[0].find("in the video and audio streams 1, 2, 3, 4, 5, 6 and 7: "),
            std::string::npos)
      << texts[0];
}

TEST_F(MultiAudio, StreamCountBeyondEightIsRefused) {
  muxer.audioStreamCount = CAudioPacketizer::kMaxStreams + 1;
  EXPECT_THROW(muxer.MultiplexTitle(DataPath("ntsc.m2v"), VobPath()), std::invalid_argument);
  EXPECT_FALSE(Exists(VobPath()));
}

// ffmpeg decodes each of three streams without a complaint, and each lasts
// as long as the video, within a frame.
TEST_F(MultiAudio, FfmpegDecodesEveryStreamForTheLengthOfTheVideo) {
  if (!HaveProgram("ffprobe") || !HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  const std::vector<StreamInput> streams = {kAc3, kMpeg, kLpcm};
  Mux(streams);
  const std::string vob = ShellQuote(VobPath());
  std::string out;
  ASSERT_EQ(RunCommand("ffprobe -v error -select_streams a -show_entries stream=codec_name -of "
                       "csv=p=0 " +
                           vob + " 2>&1",
                       &out),
            0);
  std::multiset<std::string> codecs;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) codecs.insert(line);
  EXPECT_EQ(codecs, (std::multiset<std::string>{"ac3", "mp2", "pcm_dvd"})) << out;
  const double videoSeconds = 60 * 1001 / 30000.0;
  const double frame = 1001 / 30000.0;
  for (int k = 0; k < 3; ++k) {
    SCOPED_TRACE("audio stream " + std::to_string(k));
    std::string errors;
    RunCommand(
        "ffmpeg -nostdin -v error -i " + vob + " -map 0:a:" + std::to_string(k) + " -f null - 2>&1",
        &errors);
    EXPECT_EQ(errors, "");
    // The decoded length: the samples ffmpeg puts out, at 48 kHz.
    std::string samples;
    RunCommand("ffmpeg -nostdin -v error -i " + vob + " -map 0:a:" + std::to_string(k) +
                   " -ac 1 -f s16le - 2>/dev/null | wc -c",
               &samples);
    const double seconds = std::stod(samples) / 2 / 48000;
    EXPECT_NEAR(seconds, videoSeconds, frame) << samples;
  }
}

// --- Titles appended into one VOB --------------------------------------------------------

class AppendedTitles : public MultiAudio {
 protected:
  // Multiplexes the video fixture with its AC-3 as title `vobId`, from
  // sector firstSector of the VOB at path.
  void MuxTitle(const std::string& path, uint64_t firstSector, uint16_t vobId,
                std::vector<uint32_t>* completed = nullptr, size_t* observed = nullptr) {
    Packetize({kAc3});
    muxer.firstSector = firstSector;
    muxer.vobId = vobId;
    size_t packs = 0;
    muxer.packObserver = [&packs](std::span<const uint8_t, ps::kPackSize>) { ++packs; };
    muxer.completedPackObserver = [completed](uint32_t lbn, std::span<const uint8_t, 2048>) {
      if (completed) completed->push_back(lbn);
    };
    muxer.MultiplexTitle(DataPath("ntsc.m2v"), path);
    muxer.ReleaseAudio();
    muxer.FinishNavigation(path);
    if (observed) *observed = packs;
  }
};

TEST_F(AppendedTitles, SecondTitleCountsItsAddressesFromTheStartOfTheVob) {
  // The same title alone, as a reference.
  MuxTitle(dir / "alone.vob", 0, 1);
  const Bytes alone = ReadAll(dir / "alone.vob");

  MuxTitle(VobPath(), 0, 1);
  const Bytes first = ReadAll(VobPath());
  const uint64_t firstSector = muxer.packCount;
  std::vector<uint32_t> completed;
  size_t observed = 0;
  MuxTitle(VobPath(), firstSector, 2, &completed, &observed);
  const Bytes both = ReadAll(VobPath());

  // The first title's sectors are as they were; the second follows them.
  ASSERT_EQ(both.size(), first.size() + alone.size());
  EXPECT_TRUE(std::equal(first.begin(), first.end(), both.begin()));
  EXPECT_EQ(muxer.packCount * vob::kPackSize, alone.size());
  EXPECT_EQ(observed, muxer.packCount);
  // The results are the second title's own.
  EXPECT_EQ(muxer.vobuTable.front(), 0u);

  const auto packs = ReadTitle(both);
  const auto lbns = NavigationLbns(packs);
  const auto aloneLbns = NavigationLbns(ReadTitle(alone));
  ASSERT_EQ(lbns.size(), 2 * aloneLbns.size());
  EXPECT_EQ(completed, std::vector<uint32_t>(lbns.begin() + aloneLbns.size(), lbns.end()));
  for (size_t k = 0; k < lbns.size(); ++k) {
    SCOPED_TRACE("VOBU " + std::to_string(k));
    const vob::NavigationData& d = packs[lbns[k]].navigation;  // checks PCI against DSI
    EXPECT_EQ(d.lbn, lbns[k]);
    EXPECT_EQ(d.vobIdn, k < aloneLbns.size() ? 1 : 2);
  }
  // The second title is the title alone but for NV_PCK_LBN and VOBU_VOB_IDN:
  // its relative addresses (VOBU_EA, VOBU_SRI, A_SYNCA) and cells are the same.
  for (size_t k = 0; k < aloneLbns.size(); ++k) {
    SCOPED_TRACE("VOBU " + std::to_string(k) + " of the second title");
    const size_t at = (firstSector + aloneLbns[k]) * vob::kPackSize;
    const std::span<const uint8_t> pack(both.data() + at, vob::kPackSize);
    vob::NavigationData d = vob::ReadNavigationPack(pack);
    vob::NavigationData expected = vob::ReadNavigationPack(
        std::span<const uint8_t>(alone).subspan(aloneLbns[k] * vob::kPackSize, vob::kPackSize));
    expected.lbn += static_cast<uint32_t>(firstSector);
    expected.vobIdn = 2;
    EXPECT_EQ(d, expected);
  }
  // Every other pack of the second title is the lone title's.
  for (size_t i = 0; i < alone.size() / vob::kPackSize; ++i) {
    if (std::find(aloneLbns.begin(), aloneLbns.end(), i) != aloneLbns.end()) continue;
    ASSERT_TRUE(std::equal(alone.begin() + i * vob::kPackSize,
                           alone.begin() + (i + 1) * vob::kPackSize,
                           both.begin() + (firstSector + i) * vob::kPackSize))
        << "pack " << i;
  }
}

TEST_F(AppendedTitles, AFailedTitleLeavesTheTitlesBeforeIt) {
  MuxTitle(VobPath(), 0, 1);
  const Bytes first = ReadAll(VobPath());
  const uint64_t sectors = muxer.packCount;
  // A video the muxer refuses at its second sequence, appended: what it
  // wrote of the first is cut off again.
  Bytes refused = MakeSequence(Pictures(15), 300000);
  Append(refused, MakeSequence(Pictures(3), 2100000));
  WriteAll(dir / "refused.m2v", refused);
  muxer.audioStreamCount = 0;
  muxer.checkSyntax = false;
  muxer.firstSector = sectors;
  muxer.vobId = 2;
  EXPECT_THROW(muxer.MultiplexTitle(dir / "refused.m2v", VobPath()), std::runtime_error);
  EXPECT_EQ(ReadAll(VobPath()), first);
  // A VOB shorter than the titles said to be before is refused untouched.
  muxer.firstSector = sectors + 1;
  EXPECT_THROW(muxer.MultiplexTitle(DataPath("ntsc.m2v"), VobPath()), std::runtime_error);
  EXPECT_EQ(ReadAll(VobPath()), first);
}

}  // namespace
}  // namespace plovdek::test
