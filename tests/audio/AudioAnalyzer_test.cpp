#include "audio/AudioAnalyzer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "controller/BuildController.h"
#include "platform/ByteWriter.h"
#include "support/OneTitle.h"
#include "support/TestSupport.h"

namespace plovdek {
namespace {

using test::DataPath;
using test::RecordingHost;
using test::TempDir;

using Block = std::vector<uint8_t>;

Block ZeroBlock() {
  return Block(CAudioAnalyzer::kBlockSize, 0);
}

void Put(Block& b, size_t offset, std::initializer_list<uint8_t> bytes) {
  ByteWriter(b).Bytes(offset, std::span<const uint8_t>(bytes.begin(), bytes.size()));
}
void PutText(Block& b, size_t offset, std::string_view text) {
  ByteWriter(b).Text(offset, text);
}

// A canonical 44-byte WAV header.
Block WavHeader(uint16_t formatTag, uint16_t channels, uint32_t rate, uint16_t bits) {
  Block b = ZeroBlock();
  ByteWriter w(b);
  w.Text(0, "RIFF");
  w.Le32(4, 36 + 1000);
  w.Text(8, "WAVE");
  w.Text(12, "fmt ");
  w.Le32(16, 16);
  w.Le16(20, formatTag);
  w.Le16(22, channels);
  w.Le32(24, rate);
  w.Le32(28, rate * channels * bits / 8);
  w.Le16(32, static_cast<uint16_t>(channels * bits / 8));
  w.Le16(34, bits);
  w.Text(36, "data");
  w.Le32(40, 1000);
  return b;
}

// An AIFF header whose common chunk carries the ten rate bytes given.
Block AiffHeader(std::string_view form, std::array<uint8_t, 10> rate) {
  Block b = ZeroBlock();
  ByteWriter w(b);
  w.Text(0, "FORM");
  w.Be32(4, 4000);
  w.Text(8, form);
  w.Text(12, "COMM");
  w.Be32(16, 18);
  w.Be16(20, 2);
  w.Be32(22, 1000);
  w.Be16(26, 16);
  w.Bytes(28, rate);
  w.Text(38, "SSND");
  return b;
}

// A program-stream pack: 14-byte pack header, then a PES packet of the given
// stream id whose header data (PTS and the rest) is headerData.
Block PsPack(uint8_t streamId, std::initializer_list<uint8_t> headerData,
             std::initializer_list<uint8_t> payload = {}) {
  Block b = ZeroBlock();
  Put(b, 0, {0x00, 0x00, 0x01, 0xBA, 0x44, 0x00, 0x04, 0x00, 0x04, 0x01, 0x01, 0x89, 0xC3, 0xF8});
  Put(b, 14,
      {0x00, 0x00, 0x01, streamId, 0x07, 0xEC, 0x81, 0x80,
       static_cast<uint8_t>(headerData.size())});
  Put(b, 23, headerData);
  Put(b, 23 + headerData.size(), payload);
  return b;
}

struct HeaderCase {
  const char* name;
  Block block;
  uint8_t kind;
  uint32_t sampleRate;
};

// Kinds and rates for each container and sync word, as DecodeAudioHeader
// finds them in one block.
TEST(AudioAnalyzer, DecodesKindAndRateFromOneBlock) {
  auto withBytes = [](Block b, size_t at, std::initializer_list<uint8_t> bytes) {
    Put(b, at, bytes);
    return b;
  };
  std::vector<HeaderCase> cases;
  cases.push_back({"wav 48k", WavHeader(1, 2, 48000, 16), 10, 48000});
  cases.push_back({"wav 44.1k", WavHeader(1, 2, 44100, 16), 10, 44100});
  cases.push_back({"wav compressed tag", WavHeader(0x50, 2, 48000, 0), 10, 48000});
  {
    Block riff = WavHeader(1, 2, 32000, 16);
    PutText(riff, 8, "AVI ");
    cases.push_back({"riff without WAVE keeps kind 0 but gets a rate", riff, 0, 32000});
  }
  {
    // Identifiers are found inside other chunks' data, at even offsets only.
    Block b = ZeroBlock();
    PutText(b, 0, "RIFF");
    PutText(b, 51, "WAVE");
    cases.push_back({"WAVE at an odd offset", b, 0, 0});
    PutText(b, 98, "WAVE");
    cases.push_back({"WAVE at offset 98", b, 10, 0});
  }
  cases.push_back({"aiff 48k", AiffHeader("AIFF", {0x40, 0x0E, 0xBB, 0x80}), 11, 48000});
  cases.push_back({"aiff 44.1k", AiffHeader("AIFF", {0x40, 0x0E, 0xAC, 0x44}), 11, 44100});
  cases.push_back({"aiff 96k", AiffHeader("AIFF", {0x40, 0x0F, 0xBB, 0x80}), 11, 96000});
  cases.push_back({"aiff-c", AiffHeader("AIFC", {0x40, 0x0E, 0xBB, 0x80}), 11, 48000});

  cases.push_back(
      {"ac3 at 0", withBytes(ZeroBlock(), 0, {0x0B, 0x77, 0x12, 0x34, 0x1E}), 3, 48000});
  cases.push_back({"ac3 after another header, 44.1k",
                   withBytes(ZeroBlock(), 7, {0x0B, 0x77, 0x12, 0x34, 0x5E}), 3, 44100});
  cases.push_back({"ac3 32k", withBytes(ZeroBlock(), 0, {0x0B, 0x77, 0, 0, 0x9E}), 3, 32000});
  cases.push_back(
      {"ac3 reserved fscod", withBytes(ZeroBlock(), 0, {0x0B, 0x77, 0, 0, 0xDE}), 3, 0});
  cases.push_back({"ac3 sync at 2045: fscod beyond the block reads 0",
                   withBytes(ZeroBlock(), 2045, {0x0B, 0x77, 0x00}), 3, 48000});
  cases.push_back(
      {"ac3 sync at 2046 is past the search", withBytes(ZeroBlock(), 2046, {0x0B, 0x77}), 0, 0});
  cases.push_back(
      {"mpeg layer II 48k", withBytes(ZeroBlock(), 0, {0xFF, 0xFD, 0xA4, 0x00}), 2, 48000});
  cases.push_back(
      {"mpeg layer III 44.1k", withBytes(ZeroBlock(), 3, {0xFF, 0xFB, 0x90, 0x64}), 2, 44100});
  cases.push_back({"mpeg 32k", withBytes(ZeroBlock(), 0, {0xFF, 0xFD, 0xA8, 0x00}), 2, 32000});
  cases.push_back(
      {"mpeg reserved rate", withBytes(ZeroBlock(), 0, {0xFF, 0xFD, 0xAC, 0x00}), 2, 0});
  cases.push_back({"mpeg-2 lower rates (id bit 0), code 1, is 24k",
                   withBytes(ZeroBlock(), 0, {0xFF, 0xF5, 0x84, 0xC4}), 2, 24000});
  cases.push_back(
      {"mpeg before ac3", withBytes(ZeroBlock(), 4, {0xFF, 0xF0, 0x04, 0x0B, 0x77}), 2, 24000});
  cases.push_back(
      {"ac3 before mpeg", withBytes(ZeroBlock(), 4, {0x0B, 0x77, 0xFF, 0xF0, 0x00}), 3, 48000});
  cases.push_back({"nothing", ZeroBlock(), 0, 0});

  // The linear PCM packet layout: stuffing FF FF and sub-stream A0 at 31.
  Block lpcm = PsPack(0xBD, {0x21, 0x00, 0x01, 0x3E, 0x87, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF},
                      {0xA0, 0x06, 0x00, 0x04, 0x00, 0x01, 0x80});
  cases.push_back({"lpcm packet 48k", lpcm, 1, 48000});
  cases.push_back({"lpcm packet 96k", withBytes(lpcm, 38, {0x11}), 1, 96000});
  cases.push_back({"lpcm packet rate code 2 leaves the rate", withBytes(lpcm, 38, {0x21}), 1, 0});
  // Stuffing FF FF before the sub-stream of another layout looks like an
  // MPEG audio sync word to the search that starts at byte 0.
  cases.push_back(
      {"lpcm sub-stream A1 falls through to a false sync", withBytes(lpcm, 33, {0xA1}), 2, 0});
  cases.push_back(
      {"a PTS byte FF before F0 is a false sync",
       PsPack(0xBD, {0x21, 0x00, 0x01, 0xFF, 0xF1}, {0x80, 0x01, 0x00, 0x01, 0x0B, 0x77}), 2,
       22050});
  cases.push_back({"ac3 packet without false sync",
                   PsPack(0xBD, {0x21, 0x00, 0x01, 0x3E, 0x87},
                          {0x80, 0x01, 0x00, 0x01, 0x0B, 0x77, 0, 0, 0x40}),
                   3, 44100});

  for (const HeaderCase& c : cases) {
    SCOPED_TRACE(c.name);
    CAudioAnalyzer analyzer;
    analyzer.DecodeAudioHeader(c.block);
    EXPECT_EQ(analyzer.info().kind, c.kind);
    EXPECT_EQ(analyzer.info().sampleRate, c.sampleRate);
  }
}

struct FileCase {
  const char* file;
  uint8_t kind;
  uint32_t sampleRate;
  uint8_t channels;  // the stream as written; 0 for a refused file
  uint8_t bitsPerSample;
  bool refused;
  const char* messagePart;  // in the refusal
};

// The committed fixtures, analysed as the build analyses them.
TEST(AudioAnalyzer, AnalysesEachFixture) {
  const FileCase cases[] = {
      {"mp2-48k-stereo.mp2", 2, 48000, 2, 0, false, ""},
      {"mp2-24k-mono.mp2", 2, 24000, 1, 0, false, ""},
      {"ac3-48k-stereo.ac3", 3, 48000, 2, 0, false, ""},
      {"ac3-48k-51.ac3", 3, 48000, 6, 0, false, ""},
      {"ac3-wrapped.ac3", 3, 48000, 2, 0, false, ""},
      {"pcm-48k-stereo.wav", 10, 48000, 2, 16, false, ""},
      {"pcm-44k-stereo.wav", 10, 44100, 2, 16, false, ""},
      {"pcm-48k-stereo.aiff", 11, 48000, 2, 16, false, ""},
      {"pcm-44k-stereo.aiff", 11, 44100, 2, 16, false, ""},
      {"mp2-in.wav", 10, 48000, 0, 0, true, "compressed format (format tag 0x0050), 2 channel(s)"},
      {"float-48k-stereo.wav", 10, 48000, 0, 0, true,
       "floating-point samples (extensible), 2 channel(s), 32 bits"},
      {"pcm-48k-mono.wav", 10, 48000, 0, 0, true, "linear PCM, 1 channel(s), 16 bits"},
      {"pcm8-48k-stereo.wav", 10, 48000, 0, 0, true, "linear PCM, 2 channel(s), 8 bits"},
      {"pcm24-48k-stereo.aiff", 11, 48000, 0, 0, true, "linear PCM, 2 channel(s), 24 bits"},
      {"pcm-48k-stereo.aifc", 11, 48000, 2, 16, false, ""},
      // Program streams: the first audio packet decides, false syncs
      // included; they are not built.
      {"ps-mp2.mpg", 2, 0, 0, 0, true, "program stream"},
      {"ps-lpcm.mpg", 2, 0, 0, 0, true, "program stream"},
      // ffmpeg writes 6 bytes of PES header data, which the scan passes over.
      {"ps-ac3.mpg", 0, 0, 0, 0, true, "program stream"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.file);
    RecordingHost rec;
    CAudioAnalyzer analyzer;
    analyzer.host = &rec.host();
    analyzer.AnalyzeAudio(DataPath(c.file));
    EXPECT_EQ(analyzer.info().kind, c.kind);
    EXPECT_EQ(analyzer.info().sampleRate, c.sampleRate);
    EXPECT_EQ(analyzer.refused, c.refused);
    if (!c.refused) {
      EXPECT_EQ(analyzer.info().channels, c.channels);
      EXPECT_EQ(analyzer.info().bitsPerSample, c.bitsPerSample);
      EXPECT_TRUE(rec.messages.empty());
    } else {
      ASSERT_EQ(rec.messages.size(), 1u);
      EXPECT_EQ(rec.messages[0].style, kStyleStop);
      EXPECT_NE(rec.messages[0].text.find(DataPath(c.file)), std::string::npos)
          << rec.messages[0].text;
      EXPECT_NE(rec.messages[0].text.find(c.messagePart), std::string::npos)
          << rec.messages[0].text;
    }
  }
}

TEST(AudioAnalyzer, MissingFileOrFolderIsRefusedByName) {
  RecordingHost rec;
  TempDir dir;
  CAudioAnalyzer analyzer;
  analyzer.host = &rec.host();
  analyzer.AnalyzeAudio(dir / "absent.ac3");
  EXPECT_TRUE(analyzer.refused);
  EXPECT_EQ(analyzer.info().kind, 0);
  ASSERT_EQ(rec.messages.size(), 1u);
  EXPECT_NE(rec.messages[0].text.find(dir / "absent.ac3"), std::string::npos);
  EXPECT_NE(rec.messages[0].text.find("not found"), std::string::npos);

  RecordingHost folder;
  analyzer.host = &folder.host();
  analyzer.AnalyzeAudio(dir.path());
  EXPECT_TRUE(analyzer.refused);
  ASSERT_EQ(folder.messages.size(), 1u);
  EXPECT_NE(folder.messages[0].text.find("is a folder"), std::string::npos);
}

// A short file: the block beyond its end reads as zeros.
TEST(AudioAnalyzer, ShortFileReadsZerosBeyondItsEnd) {
  TempDir dir;
  test::WriteAll(dir / "short.ac3", {0x0B, 0x77, 0x00});
  CAudioAnalyzer analyzer;
  RecordingHost rec;
  analyzer.host = &rec.host();
  analyzer.AnalyzeAudio(dir / "short.ac3");
  EXPECT_EQ(analyzer.info().kind, 3);
  EXPECT_EQ(analyzer.info().sampleRate, 48000u);
}

// The scan walks packs until the first audio packet behind a pack header
// without stuffing, for at most 5000 packs.
TEST(AudioAnalyzer, ProgramStreamScanFindsTheFirstAudioPacket) {
  const Block navigation = PsPack(0xBB, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF});
  const Block video = PsPack(0xE0, {0x31, 0x00, 0x01, 0xFF, 0xFF});
  Block stuffed = PsPack(0xC0, {0x21, 0, 1, 0x3E, 0x87}, {0xFF, 0xFD, 0x84, 0x00});
  stuffed[13] = 0xF9;  // one stuffing byte: the packet does not begin at 14
  std::memmove(stuffed.data() + 15, stuffed.data() + 14, 40);
  stuffed[14] = 0xFF;
  const Block lpcmWrongLength =
      PsPack(0xBD, {0x21, 0, 1, 0x3E, 0x87, 0xFF, 0xFF}, {0xA0, 0x06, 0, 4, 0, 0x01, 0x80});
  const Block ac3 = PsPack(0xBD, {0x21, 0x00, 0x01, 0x3E, 0x87},
                           {0x80, 0x01, 0x00, 0x01, 0x0B, 0x77, 0, 0, 0x40});
  const Block ac3Long = PsPack(0xBD, {0x21, 0x00, 0x01, 0x3E, 0x87, 0x81, 0x60, 0x3A},
                               {0x80, 0x01, 0x00, 0x01, 0x0B, 0x77, 0, 0, 0x40});
  const Block mpeg = PsPack(0xC3, {0x21, 0x00, 0x01, 0x3E, 0x87}, {0xFF, 0xFD, 0x84, 0x00});

  struct Case {
    const char* name;
    std::vector<const Block*> packs;
    size_t fillerPacks;  // video packs in front of the listed ones
    uint8_t kind;
    uint32_t sampleRate;
  };
  const Case cases[] = {
      {"ac3 behind navigation and video", {&navigation, &video, &ac3}, 0, 3, 44100},
      {"ac3 with header data length 8", {&navigation, &ac3Long}, 0, 3, 44100},
      {"stuffed pack and odd linear PCM packet are passed over",
       {&navigation, &stuffed, &lpcmWrongLength, &mpeg},
       0,
       2,
       48000},
      {"no audio packet", {&navigation, &video, &video}, 0, 0, 0},
      {"audio in pack 5000", {&ac3}, 4999, 3, 44100},
      {"audio in pack 5001 is not reached", {&ac3}, 5000, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::vector<uint8_t> file;
    const Block start = PsPack(0xE0, {0x31, 0, 1, 0, 1});
    for (size_t i = 0; i < c.fillerPacks; ++i) file.insert(file.end(), start.begin(), start.end());
    for (const Block* p : c.packs) file.insert(file.end(), p->begin(), p->end());
    test::WriteAll(dir / "ps.mpg", file);
    RecordingHost rec;
    CAudioAnalyzer analyzer;
    analyzer.host = &rec.host();
    analyzer.AnalyzeAudio(dir / "ps.mpg");
    EXPECT_EQ(analyzer.info().kind, c.kind);
    EXPECT_EQ(analyzer.info().sampleRate, c.sampleRate);
    EXPECT_TRUE(analyzer.refused);
  }
}

// What the build does with the analysis: a refused audio file ends it before
// any folder exists and without the sampling-rate warning; a 44.1 kHz file
// only warns.
TEST(AudioAnalyzer, BuildEndsOnARefusedAudioFileBeforeAnyFolder) {
  struct Case {
    std::string audio;
    bool refused;
  };
  TempDir missing;
  // AIFF-C of compressed samples: the fixture's compression type made 'ulaw'.
  std::vector<uint8_t> ulaw = test::ReadAll(DataPath("pcm-48k-stereo.aifc"));
  ByteWriter(ulaw).Text(50, "ulaw");
  test::WriteAll(missing / "ulaw.aifc", ulaw);
  const Case cases[] = {{missing / "none.wav", true},
                        {missing / "ulaw.aifc", true},
                        {DataPath("pcm8-48k-stereo.wav"), true},
                        {DataPath("ps-mp2.mpg"), true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.audio);
    RecordingHost rec;
    TempDir out;
    CBuildController build(rec.host());
    test::OneTitle(build).videoPath = DataPath("ntsc.m2v");
    test::SetAudio(build, c.audio);
    build.outputFolder = out.path();
    build.RunBuild(3);
    EXPECT_TRUE(test::ListFolder(out.path()).empty());
    ASSERT_EQ(rec.messages.size(), 1u);
    EXPECT_EQ(rec.messages[0].id, 0);
    EXPECT_NE(rec.messages[0].text.find(c.audio), std::string::npos);
  }
}

// A rate other than 48 kHz only warns; the file is still packed.
TEST(AudioAnalyzer, BuildWarnsAboutAnotherRateAndGoesOn) {
  const std::pair<const char*, uint8_t> cases[] = {{"pcm-44k-stereo.wav", 10},
                                                   {"pcm-44k-stereo.aiff", 11}};
  for (const auto& [audio, kind] : cases) {
    SCOPED_TRACE(audio);
    RecordingHost rec;
    TempDir out;
    CBuildController build(rec.host());
    test::OneTitle(build).videoPath = DataPath("ntsc.m2v");
    test::SetAudio(build, DataPath(audio));
    build.outputFolder = out.path();
    build.RunBuild(3);
    ASSERT_FALSE(rec.messages.empty());
    EXPECT_EQ(rec.messages[0].id, 129);
    EXPECT_EQ(test::AnalysedAudio(build).kind, kind);
    EXPECT_EQ(test::AnalysedAudio(build).channels, 2);
    EXPECT_EQ(test::AnalysedAudio(build).bitsPerSample, 16);
    EXPECT_TRUE(test::Exists(out / "VIDEO_TS/VTS_01_1.VOB"));
  }
}

}  // namespace
}  // namespace plovdek
