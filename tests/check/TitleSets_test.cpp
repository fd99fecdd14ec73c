// Discs of several titles, title sets and audio streams: a title set's VOB
// that holds a VOB per title, each with its own clock, and VOBs that carry
// two audio streams, each held against what the information file declares.
// The open pipeline's discs read without an error but its tools' own
// deviations; copies broken in one place each give the finding of it.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "CheckSupport.h"
#include "ReferenceDiscs.h"
#include "check/AudioDeclarations.h"
#include "fileset/IfoTables.h"
#include "platform/ByteWriter.h"
#include "support/TestSupport.h"
#include "video/PackFormats.h"

namespace plovdek {
namespace {

using test::CheckRun;
using test::TempDir;

constexpr size_t kSector = 2048;
// The stream id of a pack without a system header, and the sub-stream id of
// its private stream 1 packet (after the 9 bytes of the PES header's start
// and its header data).
constexpr size_t kStreamIdAt = vob::kPackHeaderSize + 3;
constexpr size_t kHeaderDataLengthAt = vob::kPackHeaderSize + 8;

std::span<uint8_t> Pack(std::vector<uint8_t>& vob, size_t sector) {
  return std::span<uint8_t>(vob).subspan(sector * kSector, kSector);
}

bool IsNavigationPack(std::span<const uint8_t> pack) {
  return ByteReader(pack).Be32(vob::kSystemHeaderOffset) == 0x000001BB;
}

uint16_t VobIdOf(std::span<const uint8_t> pack) {
  return ByteReader(pack).Be16(vob::kDsiOffset + vob::VOBU_VOB_IDN);
}

// The sectors of the navigation packs of VOB vobId.
std::vector<size_t> NavigationPacksOf(std::vector<uint8_t>& vob, uint16_t vobId) {
  std::vector<size_t> sectors;
  for (size_t s = 0; s < vob.size() / kSector; ++s)
    if (IsNavigationPack(Pack(vob, s)) && VobIdOf(Pack(vob, s)) == vobId) sectors.push_back(s);
  return sectors;
}

void EditFile(const std::string& path, const std::function<void(std::vector<uint8_t>&)>& edit) {
  auto bytes = test::ReadAll(path);
  edit(bytes);
  test::WriteAll(path, bytes);
}

std::string Vob(const std::string& folder) {
  return folder + "/VIDEO_TS/VTS_01_1.VOB";
}

int InfosOf(const CheckRun& run, const std::string& field) {
  int n = 0;
  for (const test::Finding& f : run.findings)
    n += f.severity == PLOVDEK_CHECK_INFO && f.field == field;
  return n;
}

class Reference : public testing::TestWithParam<test::ReferenceDisc> {};

// Each VOB is read with its own clock: the SCR and time stamps that start
// again at a new VOB break no rule, and each VOB has its own facts.
TEST_P(Reference, ReadsWithoutErrorsButItsToolsDeviations) {
  const test::ReferenceDiscs& discs = test::ReferenceDiscs::Get();
  if (!discs.made()) GTEST_SKIP() << "mplex and dvdauthor cannot make the reference discs";
  const test::ReferenceDisc& d = GetParam();
  const CheckRun run = test::RunCheck(discs.Folder(d.name));
  ASSERT_EQ(run.result.readable, 1) << run.Listing();
  for (const test::Finding& f : run.findings) {
    if (f.severity == PLOVDEK_CHECK_ERROR) {
      EXPECT_TRUE(test::kReferenceDeviations.count(f.field)) << f.text;
    }
  }
  EXPECT_EQ(InfosOf(run, "presentation times"), d.vobs) << run.Listing();
  EXPECT_EQ(InfosOf(run, "P-STD AC-3 0 buffer"), d.vobs) << run.Listing();
  EXPECT_EQ(InfosOf(run, "P-STD MPEG audio 1 buffer"), d.mpegAudioVobs) << run.Listing();
}

INSTANTIATE_TEST_SUITE_P(Discs, Reference, testing::ValuesIn(test::kReferenceDiscs),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Reference, TheFactsAndThePlotNameEachTitle) {
  const test::ReferenceDiscs& discs = test::ReferenceDiscs::Get();
  if (!discs.made()) GTEST_SKIP() << "mplex and dvdauthor cannot make the reference discs";
  TempDir dir;
  const CheckRun run = test::RunCheck(discs.Folder("TwoTitleSets"), dir / "plot.svg");
  ASSERT_EQ(run.result.readable, 1) << run.Listing();
  const std::string listing = run.Listing();
  EXPECT_NE(listing.find("VOB 1 (title 1): video presented"), std::string::npos) << listing;
  EXPECT_NE(listing.find("VOB 2 (title 2): video presented"), std::string::npos) << listing;
  const auto svg = test::ReadAll(dir / "plot.svg");
  const std::string text(svg.begin(), svg.end());
  for (const char* heading :
       {"Title set 1, VOB 1 (title 1): VTS_01_1.VOB", "Title set 1, VOB 2 (title 2): VTS_01_1.VOB",
        "Title set 2: VTS_02_1.VOB"})
    EXPECT_NE(text.find(heading), std::string::npos) << heading;
}

// PGC_AST_CTL of the program chain that plays the VOB: stream number 1
// stands for MPEG audio stream 1, as mplex numbered it.
TEST(Reference, ProgramChainAudioAsTheInformationFileGivesIt) {
  const test::ReferenceDiscs& discs = test::ReferenceDiscs::Get();
  if (!discs.made()) GTEST_SKIP() << "mplex and dvdauthor cannot make the reference discs";
  const auto chains = ReadProgramChainAudio(
      test::ReadAll(discs.Folder("TwoTitlesOfTwoAudioStreams") + "/VIDEO_TS/VTS_01_0.IFO"));
  ASSERT_EQ(chains.size(), 2u);
  for (size_t k = 0; k < chains.size(); ++k) {
    EXPECT_EQ(chains[k].pgc, k + 1);
    EXPECT_EQ(chains[k].control[0], 0x8000);
    EXPECT_EQ(chains[k].control[1], 0x8100);
    EXPECT_EQ(chains[k].control[2], 0);
    EXPECT_EQ(chains[k].vobIds, std::vector<uint16_t>{static_cast<uint16_t>(k + 1)});
  }
}

struct Fault {
  const char* name;
  const char* disc;
  const char* field;  // the finding that must name it
  std::function<void(const std::string& folder)> breakIt;
  int findings = 1;  // of that field, at least
};

const Fault kFaults[] = {
    // VOB 1 numbered 3: the VOB after it, 2, goes back.
    {"VobIdGoesBackwards", "TwoTitlesInOneSet", "VOBU_VOB_IDN",
     [](const std::string& d) {
       EditFile(Vob(d), [](auto& v) {
         for (size_t s : NavigationPacksOf(v, 1))
           ByteWriter(Pack(v, s)).Be16(vob::kDsiOffset + vob::VOBU_VOB_IDN, 3);
       });
     }},
    // Within VOB 2, well after its first pack: no new VOB excuses it.
    {"ScrDecreasesWithinAVob", "TwoTitlesInOneSet", "SCR",
     [](const std::string& d) {
       EditFile(Vob(d), [](auto& v) {
         vob::WriteClockReference(Pack(v, NavigationPacksOf(v, 2)[1] + 3), {10, 0});
       });
     }},
    // VTS_AST_Ns says one stream: the MPEG audio stream is declared nowhere.
    {"UndeclaredAudioStream", "TwoAudioStreams", "VTS_AST_ATRT",
     [](const std::string& d) {
       for (const char* f : {"/VIDEO_TS/VTS_01_0.IFO", "/VIDEO_TS/VTS_01_0.BUP"})
         EditFile(d + f,
                  [](auto& b) { ByteWriter(b).Be16(ifo::vtsi::NR_OF_VTS_AUDIO_STREAMS, 1); });
     }},
    // The AC-3 packs of VOB 2 say sub-stream 0x81: undeclared, and the
    // declared 0x80 is in no pack of that VOB.
    {"AudioStreamRenumbered", "TwoTitlesInOneSet", "VTS_AST_ATRT",
     [](const std::string& d) {
       EditFile(Vob(d), [](auto& v) {
         for (size_t s = NavigationPacksOf(v, 2)[0]; s < v.size() / kSector; ++s) {
           auto p = Pack(v, s);
           if (p[kStreamIdAt] != vob::kPrivateStream1Code) continue;
           uint8_t& sub = p[kHeaderDataLengthAt + 1 + p[kHeaderDataLengthAt]];
           if (sub == 0x80) sub = 0x81;
         }
       });
     },
     2},
};

void PrintTo(const Fault& f, std::ostream* os) {
  *os << f.name;
}

class Broken : public testing::TestWithParam<Fault> {};

TEST_P(Broken, GivesTheFindingThatNamesIt) {
  const test::ReferenceDiscs& discs = test::ReferenceDiscs::Get();
  if (!discs.made()) GTEST_SKIP() << "mplex and dvdauthor cannot make the reference discs";
  const Fault& f = GetParam();
  const CheckRun before = test::RunCheck(discs.Folder(f.disc));
  TempDir dir;
  const std::string copy = dir / "copy";
  test::CopyTree(discs.Folder(f.disc), copy);
  f.breakIt(copy);
  const CheckRun after = test::RunCheck(copy);
  ASSERT_EQ(after.result.readable, 1) << after.Listing();
  EXPECT_EQ(before.Fields().count(f.field), 0u) << before.Listing();
  const auto now = after.Fields();
  EXPECT_GE(now.count(f.field) ? now.at(f.field) : 0, f.findings)
      << "no finding of " << f.field << " in\n"
      << after.Listing();
}

INSTANTIATE_TEST_SUITE_P(Faults, Broken, testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace plovdek
