// The title VOB as the players' tools read it: ffprobe and ffmpeg decode it,
// libdvdread reads its navigation packs, and a build leaves it in VIDEO_TS.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "controller/BuildController.h"
#include "support/OneTitle.h"
#include "support/TestSupport.h"
#include "video/TitleVobTestSupport.h"
#include "video/VideoMuxer.h"

namespace plovdek::test {
namespace {

std::string Output(const std::string& command, int* status = nullptr) {
  std::string out;
  const int rc = RunCommand(command, &out);
  if (status) *status = rc;
  return out;
}

std::string Probe(const std::string& path, const std::string& entries) {
  return Output("ffprobe -v error -select_streams v:0 -show_entries " + entries +
                " -of default=noprint_wrappers=1 " + ShellQuote(path) + " 2>&1");
}

std::string FrameCount(const std::string& path) {
  return Probe(path, "stream=nb_read_frames -count_frames");
}

// The start of each sequence header of a video elementary stream and the
// pictures that follow it up to the next.
std::vector<size_t> PicturesPerSequence(const Bytes& es) {
  std::vector<size_t> pictures;
  for (size_t i = 0; i + 4 <= es.size(); ++i) {
    if (es[i] != 0 || es[i + 1] != 0 || es[i + 2] != 1) continue;
    if (es[i + 3] == 0xB3) pictures.push_back(0);
    if (es[i + 3] == 0x00 && !pictures.empty()) ++pictures.back();
  }
  return pictures;
}

// An MPEG audio intermediate file made from a real Layer II stream of
// constant frame length: 2020 bytes a pack, each pack stamped with the time
// of the first frame that starts in it, the last one padded.
Bytes MpegAudioPacks(const Bytes& mp2, size_t frameBytes, uint32_t frameTicks) {
  Bytes file;
  constexpr size_t kPayload = 2020;
  for (size_t at = 0; at < mp2.size(); at += kPayload) {
    const size_t d = std::min(kPayload, mp2.size() - at);
    const size_t firstFrame = (at + frameBytes - 1) / frameBytes;
    Bytes pack = MakeAudioPack(static_cast<uint32_t>(8003 + firstFrame * frameTicks), 0);
    std::copy(mp2.begin() + static_cast<long>(at), mp2.begin() + static_cast<long>(at + d),
              pack.begin() + 28);
    if (d < kPayload) {
      pack[18] = static_cast<uint8_t>((d + 8) >> 8);
      pack[19] = static_cast<uint8_t>(d + 8);
      vob::WritePadding(pack, 28 + d);
    }
    Append(file, pack);
  }
  return file;
}

class TitleVobClients : public ::testing::Test {
 protected:
  // Multiplexes a fixture into dir/VTS_01_1.VOB.
  std::string MuxFixture(const std::string& name, uint8_t frameRateCode) {
    CVideoMuxer muxer;
    muxer.workFolder = dir.path();
    muxer.frameRateCode = frameRateCode;
    const std::string vob = dir / "VTS_01_1.VOB";
    muxer.MultiplexTitle(DataPath(name), vob);
    muxer.ReleaseAudio();
    muxer.FinishNavigation(vob);
    return vob;
  }

  TempDir dir;
};

TEST_F(TitleVobClients, FfmpegReadsTheTitleAsTheInputStream) {
  if (!HaveProgram("ffprobe") || !HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  struct Case {
    const char* fixture;
    uint8_t frameRateCode;
  };
  for (const Case& c :
       {Case{"ntsc.m2v", 4}, Case{"pal.m2v", 3}, Case{"longgop.m2v", 4}, Case{"yuv422.m2v", 4}}) {
    SCOPED_TRACE(c.fixture);
    const std::string vob = MuxFixture(c.fixture, c.frameRateCode);
    const std::string input = DataPath(c.fixture);
    EXPECT_EQ(Output("ffprobe -v error -show_entries format=format_name -of csv=p=0 " +
                     ShellQuote(vob) + " 2>&1"),
              "mpeg\n");
    const std::string fields = "stream=codec_name,width,height,r_frame_rate";
    EXPECT_EQ(Probe(vob, fields), Probe(input, fields));
    EXPECT_NE(Probe(vob, "stream=codec_name").find("mpeg2video"), std::string::npos);
    EXPECT_EQ(Output("ffmpeg -nostdin -v error -i " + ShellQuote(vob) + " -f null - 2>&1"), "");
    const std::string frames = FrameCount(input);
    EXPECT_NE(frames.find("nb_read_frames="), std::string::npos);
    EXPECT_EQ(FrameCount(vob), frames);
  }
}

TEST_F(TitleVobClients, VariantsOfARealStreamKeepEveryPicture) {
  if (!HaveProgram("ffprobe") || !HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  const Bytes original = ReadAll(DataPath("ntsc.m2v"));
  const Bytes end = {0x00, 0x00, 0x01, 0xB7};
  ASSERT_FALSE(std::equal(end.begin(), end.end(), original.end() - 4));
  struct Case {
    const char* name;
    Bytes prefix;  // before the stream
    bool ownEnd;   // the stream ends with its sequence end code
  };
  const Case cases[] = {
      {"no final sequence end code", {}, false},
      {"its own sequence end code", {}, true},
      {"garbage before the first sequence header", Bytes(100, 0x47), false},
      {"garbage and a partial start code", {0x00, 0x00, 0x01, 0x47, 0x00, 0x00}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bytes input = c.prefix;
    Append(input, original);
    if (c.ownEnd) Append(input, end);
    const std::string path = dir / "variant.m2v";
    WriteAll(path, input);
    CVideoMuxer muxer;
    muxer.workFolder = dir.path();
    muxer.leadInBytes = c.prefix.size();
    const std::string vob = dir / "VTS_01_1.VOB";
    muxer.MultiplexTitle(path, vob);
    muxer.ReleaseAudio();
    muxer.FinishNavigation(vob);
    Bytes video;
    ReadTitle(ReadAll(vob), &video);
    Bytes expected = original;
    Append(expected, end);  // exactly one end code
    EXPECT_EQ(video, expected);
    EXPECT_EQ(Output("ffmpeg -nostdin -v error -i " + ShellQuote(vob) + " -f null - 2>&1"), "");
    EXPECT_EQ(FrameCount(vob), "nb_read_frames=60\n");
  }
}

TEST_F(TitleVobClients, FfmpegDecodesTitleWithPlacedMpegAudio) {
  if (!HaveProgram("ffprobe") || !HaveProgram("ffmpeg")) GTEST_SKIP() << "ffmpeg not installed";
  // Two seconds of 48 kHz Layer II at 192 kbit/s: frames of 576 bytes and
  // 1152 samples (2160 ticks).
  const std::string mp2 = dir / "tone.mp2";
  ASSERT_EQ(RunCommand("ffmpeg -nostdin -v error -f lavfi -i sine=frequency=440:sample_rate=48000 "
                       "-t 2 -ac 2 -c:a mp2 -b:a 192k -f mp2 " +
                       ShellQuote(mp2)),
            0);
  WriteAll(dir / "avli.tmp", MpegAudioPacks(ReadAll(mp2), 576, 2160));
  const std::string vob = MuxFixture("ntsc.m2v", 4);
  EXPECT_EQ(Output("ffmpeg -nostdin -v error -i " + ShellQuote(vob) + " -f null - 2>&1"), "");
  EXPECT_EQ(FrameCount(vob), FrameCount(DataPath("ntsc.m2v")));
  const std::string audio = Output(
      "ffprobe -v error -select_streams a:0 -show_entries "
      "stream=codec_name,sample_rate,channels -of csv=p=0 " +
      ShellQuote(vob) + " 2>&1");
  EXPECT_EQ(audio, "mp2,48000,2\n");
  // The audio that lies within the two seconds of video is all there: 60
  // pictures end at 8003 + 60 × 3003 ticks.
  const auto packs = ReadTitle(ReadAll(vob));
  uint64_t last = 0;
  size_t count = 0;
  for (const auto& p : packs) {
    if (p.kind != PackKind::kAudio) continue;
    EXPECT_GT(p.audioPts, last);
    last = p.audioPts;
    ++count;
  }
  EXPECT_GT(count, 20u);
  // Every pack that starts before the end, none after; the pack after the
  // last would start within four frames of the end.
  EXPECT_LT(last, 8003u + 60 * 3003);
  EXPECT_GE(last + 4 * 2160, 8003u + 60 * 3003);
}

// Values of the search entries as the DSI stores them, from the LBNs of the
// navigation packs.
std::vector<uint32_t> ExpectedSearch(const std::vector<uint32_t>& l, size_t k) {
  const size_t n = l.size();
  auto ahead = [&](size_t step) { return k + step < n; };
  auto fwd = [&](size_t step, uint32_t flag) { return flag + (l[k + step] - l[k]); };
  auto back = [&](size_t step, uint32_t flag) { return flag + (l[k] - l[k - step]); };
  std::vector<uint32_t> e;
  e.push_back(ahead(1) ? fwd(1, 0x80000000) : 0xBFFFFFFF);  // next video
  const size_t coarse[] = {240, 120, 60, 20, 15};
  for (size_t i = 0; i < 4; ++i)
    e.push_back(ahead(coarse[i])       ? fwd(coarse[i], 0xC0000000)
                : ahead(coarse[i + 1]) ? 0x7FFFFFFF
                                       : 0x3FFFFFFF);
  for (size_t step = 15; step >= 1; --step)
    e.push_back(ahead(step) ? fwd(step, 0x80000000) : 0x3FFFFFFF);
  e.push_back(ahead(1) ? fwd(1, 0x80000000) : 0x3FFFFFFF);  // next VOBU
  e.push_back(k > 0 ? back(1, 0x80000000) : 0x3FFFFFFF);    // previous VOBU
  for (size_t step = 1; step <= 15; ++step)
    e.push_back(k >= step ? back(step, 0x80000000) : 0x3FFFFFFF);
  const size_t backward[] = {15, 20, 60, 120, 240};
  for (size_t i = 1; i < 5; ++i)
    e.push_back(k >= backward[i]       ? back(backward[i], 0xC0000000)
                : k >= backward[i - 1] ? 0x7FFFFFFF
                                       : 0x3FFFFFFF);
  e.push_back(k > 0 ? back(1, 0x80000000) : 0xBFFFFFFF);  // previous video
  return e;
}

std::map<std::string, std::string> Fields(const std::string& line) {
  std::map<std::string, std::string> fields;
  std::istringstream in(line);
  std::string token;
  while (in >> token) {
    const size_t eq = token.find('=');
    if (eq != std::string::npos) fields[token.substr(0, eq)] = token.substr(eq + 1);
  }
  return fields;
}

uint32_t Hex(const std::string& s) {
  return static_cast<uint32_t>(std::stoul(s, nullptr, 16));
}
uint64_t Dec(const std::string& s) {
  return std::stoull(s);
}

TEST_F(TitleVobClients, LibdvdreadReadsEveryNavigationPack) {
  const std::string tool = std::string(PLOVDEK_TEST_TOOLS) + "/vob_navdump";
  if (!Exists(tool)) GTEST_SKIP() << "vob_navdump not built (libdvdread-dev missing)";
  // Audio every 7560 ticks so that the sync pointers have something to find.
  Bytes audio;
  for (uint32_t t = 8003; t < 200000; t += 7560) Append(audio, MakeAudioPack(t, 1));
  WriteAll(dir / "avli.tmp", audio);
  const std::string vob = MuxFixture("ntsc.m2v", 4);
  const Bytes bytes = ReadAll(vob);
  const auto packs = ReadTitle(bytes);
  const std::vector<uint32_t> lbns = NavigationLbns(packs);
  const std::vector<size_t> pictures = PicturesPerSequence(ReadAll(DataPath("ntsc.m2v")));
  ASSERT_EQ(lbns.size(), pictures.size());
  size_t total = 0;
  for (size_t p : pictures) total += p;

  std::istringstream out(Output(ShellQuote(tool) + " " + ShellQuote(vob) + " 2>&1"));
  std::string line;
  size_t k = 0;
  size_t before = 0;  // pictures before VOBU k
  while (std::getline(out, line)) {
    if (line.rfind("PACKS ", 0) == 0) {
      EXPECT_EQ(line, "PACKS " + std::to_string(packs.size()));
      continue;
    }
    ASSERT_EQ(line.rfind("NAV ", 0), 0u) << "libdvdread says: " << line;
    ASSERT_LT(k, lbns.size());
    SCOPED_TRACE("VOBU " + std::to_string(k));
    auto f = Fields(line);
    const uint32_t lbn = lbns[k];
    const size_t next = k + 1 < lbns.size() ? lbns[k + 1] : packs.size();
    const uint64_t start = 8003 + 3003 * before;
    EXPECT_EQ(Dec(f["pack"]), lbn);
    EXPECT_EQ(Dec(f["lbn"]), lbn);
    EXPECT_EQ(Dec(f["dsi_lbn"]), lbn);
    EXPECT_EQ(Dec(f["ea"]), next - lbn - 1);
    EXPECT_EQ(Dec(f["scr"]), 3003 * before);
    EXPECT_EQ(Dec(f["s_ptm"]), start);
    EXPECT_EQ(Dec(f["e_ptm"]), start + 3003 * pictures[k]);
    EXPECT_EQ(Dec(f["se_e_ptm"]), k + 1 == lbns.size() ? start + 3003 * pictures[k] : 0);
    EXPECT_EQ(Dec(f["vob_s"]), 8003u);
    EXPECT_EQ(Dec(f["vob_e"]), 8003 + 3003 * total);
    const uint32_t seconds = static_cast<uint32_t>(before / 30), frames = before % 30;
    const uint32_t eltm =
        (seconds / 10 * 16 + seconds % 10) << 8 | 0xC0 | (frames / 10) << 4 | frames % 10;
    EXPECT_EQ(Hex(f["c_eltm"]), eltm);
    EXPECT_EQ(Hex(f["dsi_c_eltm"]), eltm);
    EXPECT_EQ(f["vob_idn"], "1");
    EXPECT_EQ(f["c_idn"], "1");
    // The sync pointer: the newest audio pack up to the VOBU's end that
    // starts by the VOBU's start, forward or (bit 15) backward.
    size_t sync = 0;
    for (size_t i = 0; i < next; ++i)
      if (packs[i].kind == PackKind::kAudio && packs[i].audioPts <= start)
        sync = i > lbn ? i - lbn : 0x8000 | (lbn - i);
    EXPECT_EQ(Dec(f["async"]), sync);
    std::vector<uint32_t> sri;
    std::istringstream list(f["sri"]);
    std::string item;
    while (std::getline(list, item, ',')) sri.push_back(Hex(item));
    EXPECT_EQ(sri, ExpectedSearch(lbns, k));
    before += pictures[k];
    ++k;
  }
  EXPECT_EQ(k, lbns.size());
  // Some VOBU has audio due by its start.
  size_t synced = 0;
  for (uint32_t lbn : lbns) synced += packs[lbn].navigation.audioSync[0] != 0;
  EXPECT_GT(synced, 0u);
}

TEST_F(TitleVobClients, BuildWithoutAudioLeavesTheTitleVob) {
  RecordingHost recorder;
  recorder.answers.push_back(kAnswerYes);  // go on without audio
  CBuildController controller(recorder.host());
  test::OneTitle(controller).videoPath = DataPath("ntsc.m2v");
  controller.outputFolder = dir.path();
  controller.RunBuild(3);
  const std::string vob = dir / "VIDEO_TS/VTS_01_1.VOB";
  ASSERT_TRUE(Exists(vob));
  EXPECT_FALSE(Exists(dir / "avli.tmp"));
  const auto packs = ReadTitle(ReadAll(vob));
  EXPECT_EQ(NavigationLbns(packs).size(), 5u);
  for (const auto& p : packs) EXPECT_NE(p.kind, PackKind::kAudio);
  if (HaveProgram("ffmpeg")) {
    EXPECT_EQ(Output("ffmpeg -nostdin -v error -i " + ShellQuote(vob) + " -f null - 2>&1"), "");
  }
}

}  // namespace
}  // namespace plovdek::test
