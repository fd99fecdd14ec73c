// The verifier's reading of the navigation commands of the information
// files, on discs of several titles in several title sets.
#include <gtest/gtest.h>

#include "check/IfoChecker.h"
#include "fileset/TitleSetDisc.h"
#include "support/TestSupport.h"

namespace plovdek {
namespace {

using Bytes = std::vector<uint8_t>;

uint64_t SizeOrZero(const std::string& path) {
  return test::Exists(path) ? test::ReadAll(path).size() : 0;
}

// The findings of the information files of a folder, read as the disc check
// reads them: the manager, then each title set against it.
std::vector<CheckFinding> CheckInformationFiles(const std::string& folder) {
  CCheckFindings findings;
  {
    CCheckReporter report(findings, false);
    CIfoChecker checker(report);
    const std::string video = folder + "VIDEO_TS/";
    const Bytes vmg = test::ReadAll(video + "VIDEO_TS.IFO");
    IfoSetSizes sizes;
    sizes.ifoBytes = vmg.size();
    sizes.bupBytes = SizeOrZero(video + "VIDEO_TS.BUP");
    const ManagerModel manager = checker.CheckManager(vmg, sizes);
    uint32_t sector = ByteReader(vmg).Be32(ifo::vmgi::VMG_LAST_SECTOR) + 1;
    for (unsigned n = 1; n <= manager.titleSets; ++n) {
      const Bytes vts = test::ReadAll(video + names::TitleSetIfo(n));
      IfoSetSizes set;
      set.ifoBytes = vts.size();
      set.bupBytes = SizeOrZero(video + names::TitleSetBup(n));
      for (unsigned k = 1; k <= 9; ++k)
        set.titleVobBytes += SizeOrZero(video + names::TitleVobPart(n, k));
      set.discSector = sector;
      const TitleSetModel model = checker.CheckTitleSet(static_cast<int>(n), vts, set);
      checker.CheckManagerAgainstTitleSet(manager, model, vts, set);
      sector += ByteReader(vts).Be32(ifo::vtsi::VTS_LAST_SECTOR) + 1;
    }
  }
  return findings.All();
}

std::string Listing(const std::vector<CheckFinding>& findings) {
  std::string s;
  for (const CheckFinding& f : findings)
    s += f.file + " " + f.field + ": " + f.found + " / " + f.expected + "\n";
  return s;
}

// Where command k (from 0) of program chain pgc (from 1) of a title set's
// information file lies, or of first play (pgc 0) in VIDEO_TS.IFO.
size_t CommandAt(const Bytes& ifo, unsigned pgc, unsigned k) {
  ByteReader r(ifo);
  size_t chain = ifo::vmgi::FIRST_PLAY_PGC_START;
  if (pgc > 0) {
    const size_t pgcit = size_t{r.Be32(ifo::vtsi::VTS_PGCIT)} * 2048;
    chain = pgcit + r.Be32(pgcit + ifo::pgcit::PGC_START_BYTE + ifo::pgcit::SRP_SIZE * (pgc - 1));
  }
  return chain + r.Be16(chain + ifo::pgc::COMMAND_TBL_OFFSET) + ifo::pgc::COMMANDS + 8 * k;
}

// Writes command bytes into an information file and its backup.
void Patch(const std::string& folder, const std::string& ifoName, unsigned pgc, unsigned k,
           const nav::Command& command) {
  for (const char* extension : {"IFO", "BUP"}) {
    const std::string path =
        folder + "VIDEO_TS/" + ifoName.substr(0, ifoName.size() - 3) + extension;
    Bytes bytes = test::ReadAll(path);
    ByteWriter(bytes).Bytes(CommandAt(bytes, pgc, k), command);
    test::WriteAll(path, bytes);
  }
}

TEST(IfoCommands, GoodDiscsAreSilent) {
  {
    test::TempDir dir;
    disc::Disc disc = test::ThreeTitles();
    test::BuildDisc(dir.path(), disc, true);
    EXPECT_EQ(Listing(CheckInformationFiles(dir.path())), "");
  }
  test::TempDir dir;
  disc::Disc disc;
  for (int t = 0; t < 99; ++t)
    disc.titles.push_back(
        test::TitleOf(1, {}, {test::Track(kAudioAc3, 2, t < 63 && t % 2 ? "de" : "en")}));
  test::BuildDisc(dir.path(), disc, false);
  EXPECT_EQ(Listing(CheckInformationFiles(dir.path())), "");
}

TEST(IfoCommands, CommandsNamingWhatDoesNotExistAreFlagged) {
  struct Case {
    const char* name;
    const char* ifo;
    unsigned pgc, command;
    nav::Command bytes;
    const char* file;
    const char* field;
    const char* found;
  };
  using nav::Encode;
  const Case cases[] = {
      {"title 1 goes on to title 9", "VTS_01_0.IFO", 1, 0, Encode(nav::SetGPRM(0, 9)),
       "VTS_01_0.IFO", "PGC 1 command", "GPRM0 = 9"},
      {"title 3 of set 1 goes on to its title 5", "VTS_01_0.IFO", 2, 0, Encode(nav::JumpVTS_TT(5)),
       "VTS_01_0.IFO", "PGC 2 command", "JumpVTS_TT 5"},
      {"a link to cell 4 of three", "VTS_01_0.IFO", 2, 0, Encode(nav::LinkCN(4)), "VTS_01_0.IFO",
       "PGC 2 command", "LinkCN 4"},
      {"first play starts title 7", "VIDEO_TS.IFO", 0, 4, Encode(nav::JumpTT(7)), "VIDEO_TS.IFO",
       "FP_PGC command", "JumpTT 7"},
      // First play no longer dispatches on 3: title 2's end reaches title 1.
      {"first play's dispatch misses title 3", "VIDEO_TS.IFO", 0, 2, Encode(nav::SetGPRM(1, 2)),
       "VTS_02_0.IFO", "PGC 1 command", "GPRM0 = 3"},
      {"no command group 7",
       "VTS_02_0.IFO",
       1,
       1,
       {0xE0, 0, 0, 0, 0, 0, 0, 0},
       "VTS_02_0.IFO",
       "PGC 1 command",
       "E0 00 00 00 00 00 00 00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    disc::Disc disc = test::ThreeTitles();
    test::BuildDisc(dir.path(), disc, false);
    Patch(dir.path(), c.ifo, c.pgc, c.command, c.bytes);
    const std::vector<CheckFinding> findings = CheckInformationFiles(dir.path());
    ASSERT_EQ(findings.size(), 1u) << Listing(findings);
    EXPECT_EQ(findings[0].severity, CheckSeverity::kError);
    EXPECT_EQ(findings[0].file, c.file);
    EXPECT_EQ(findings[0].field, c.field);
    EXPECT_EQ(findings[0].found, c.found);
  }
}

}  // namespace
}  // namespace plovdek
