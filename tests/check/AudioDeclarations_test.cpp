// The audio streams of a VOB against VTS_AST_ATRT and PGC_AST_CTL of the
// program chains that play it, and their rates together against the rate a
// disc is read at.
#include "check/AudioDeclarations.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

namespace plovdek {
namespace {

using Coding = AudioCoding;

struct Stream {
  int key;
  uint64_t bitsPerSecond = 448000;
};

struct Case {
  const char* name;
  std::vector<Coding> declared;       // VTS_AST_ATRT
  std::vector<uint16_t> control;      // PGC_AST_CTL of the program chain that plays VOB 1
  std::vector<Stream> carried;        // by the packs of VOB 1
  std::vector<std::string> findings;  // fields, in order
  uint16_t playedVob = 1;             // the VOB the program chain names
};

const Case kCases[] = {
    {"OneAc3Stream", {Coding::kAc3}, {0x8000}, {{0x80}}, {}},
    // Each coding counts its own streams: MPEG audio 1 is stream 0xC1.
    {"Ac3AndMpegNumberedByControl",
     {Coding::kAc3, Coding::kMpeg1},
     {0x8000, 0x8100},
     {{0x80}, {0xC1, 192000}},
     {}},
    {"LpcmAndDts", {Coding::kLpcm, Coding::kDts}, {0x8000, 0x8000}, {{0xA0, 1536000}, {0x88}}, {}},
    {"NoAudio", {}, {}, {}, {}},
    // Stream number 1 stands for MPEG audio 0: 0xC1 is declared nowhere, and
    // 0xC0 is in no pack.
    {"StreamOfAnotherNumber",
     {Coding::kAc3, Coding::kMpeg2},
     {0x8000, 0x8000},
     {{0x80}, {0xC1, 192000}},
     {"VTS_AST_ATRT", "VTS_AST_ATRT"}},
    {"StreamNotDeclared", {Coding::kAc3}, {0x8000}, {{0x80}, {0x81}}, {"VTS_AST_ATRT"}},
    {"DeclaredStreamMissing",
     {Coding::kAc3, Coding::kAc3},
     {0x8000, 0x8100},
     {{0x80}},
     {"VTS_AST_ATRT"}},
    // A stream the program chain does not make available is not declared for it.
    {"StreamNotAvailable", {Coding::kAc3}, {0x0000}, {{0x80}}, {"VTS_AST_ATRT"}},
    // No program chain plays the VOB: its tables are the other checks' matter.
    {"VobPlayedByNoProgramChain", {Coding::kAc3}, {0x8000}, {{0x81}}, {}, 2},
    // Eight streams of linear PCM at 1.536 Mbit/s: 12.3 Mbit/s.
    {"RatesAboveTheMuxRate",
     std::vector<Coding>(8, Coding::kLpcm),
     {0x8000, 0x8100, 0x8200, 0x8300, 0x8400, 0x8500, 0x8600, 0x8700},
     {{0xA0, 1536000},
      {0xA1, 1536000},
      {0xA2, 1536000},
      {0xA3, 1536000},
      {0xA4, 1536000},
      {0xA5, 1536000},
      {0xA6, 1536000},
      {0xA7, 1536000}},
     {"audio bit rate sum"}},
};

void PrintTo(const Case& c, std::ostream* os) {
  *os << c.name;
}

class Declarations : public testing::TestWithParam<Case> {};

TEST_P(Declarations, FindWhatTheInformationFileDoesNotDeclare) {
  const Case& c = GetParam();
  TitleSetModel model;
  model.ifoName = "VTS_01_0.IFO";
  model.audio = c.declared;
  ProgramChainAudio chain;
  chain.pgc = 1;
  for (size_t k = 0; k < c.control.size(); ++k) chain.control[k] = c.control[k];
  chain.vobIds = {c.playedVob};
  const std::vector<ProgramChainAudio> chains{chain};
  VobFacts vob;
  vob.vobId = 1;
  vob.first = {0, "VTS_01_1.VOB", 0};
  for (const Stream& s : c.carried)
    vob.audio.push_back({s.key, "stream", {5, "VTS_01_1.VOB", 5}, s.bitsPerSecond, 0, 0, false});

  std::vector<std::string> fields;
  CCheckFindings findings([&](const CheckFinding& f) { fields.push_back(f.field); });
  {
    CCheckReporter reporter(findings);
    CAudioDeclarationChecker(reporter, model, chains).Check(vob);
  }
  EXPECT_EQ(fields, c.findings);
}

INSTANTIATE_TEST_SUITE_P(Cases, Declarations, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Declarations, StreamKeysOfEachCoding) {
  EXPECT_EQ(AudioStreamKey(AudioCoding::kAc3, 2), 0x82);
  EXPECT_EQ(AudioStreamKey(AudioCoding::kMpeg1, 1), 0xC1);
  EXPECT_EQ(AudioStreamKey(AudioCoding::kMpeg2, 7), 0xC7);
  EXPECT_EQ(AudioStreamKey(AudioCoding::kLpcm, 3), 0xA3);
  EXPECT_EQ(AudioStreamKey(AudioCoding::kDts, 0), 0x88);
  EXPECT_EQ(AudioStreamKey(static_cast<AudioCoding>(5), 0), -1);
}

}  // namespace
}  // namespace plovdek
