// The subpicture streams of a title set's information file against its
// program chains: the files this builder writes pass in 4:3 and 16:9 and
// name the sub-streams their packs are to carry; a copy broken in one field
// gives the finding of that field.
#include "check/SubpictureDeclarations.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "fileset/IfoTables.h"
#include "fileset/TitleSetDisc.h"
#include "platform/ByteWriter.h"
#include "support/TestSupport.h"

namespace plovdek {
namespace {

using Bytes = std::vector<uint8_t>;

// VTS_01_0.IFO of a title with subtitles in French and German.
Bytes BuiltIfo(uint8_t aspect) {
  test::TempDir dir;
  disc::Disc disc;
  disc.titles.push_back(test::TitleOf(2, {}, {test::Track(kAudioAc3, 2, "en")}));
  disc.titles[0].video.aspectRatioCode = aspect;
  for (const char* language : {"fr", "de"}) {
    disc::SubtitleTrack track;
    track.path = "day1.srt";
    track.language = {language[0], language[1]};
    disc.titles[0].subtitles.push_back(track);
  }
  test::BuildDisc(dir.path(), disc, false);
  return test::ReadAll(dir / "VIDEO_TS/VTS_01_0.IFO");
}

std::vector<CheckFinding> Findings(const Bytes& ifo) {
  CCheckFindings findings;
  {
    CCheckReporter report(findings);
    CheckSubpictureDeclarations(report, "VTS_01_0.IFO", ifo, ReadSubpictureDeclarations(ifo));
  }
  return findings.All();
}

TEST(SubpictureDeclarations, TheBuildersFilesPassAndNameTheirSubStreams) {
  for (uint8_t aspect : {2, 3}) {
    const Bytes ifo = BuiltIfo(aspect);
    const SubpictureDeclarations d = ReadSubpictureDeclarations(ifo);
    EXPECT_EQ(d.count, 2) << int(aspect);
    EXPECT_EQ(d.wide, aspect == 3);
    ASSERT_EQ(d.chains.size(), 1u);
    EXPECT_EQ(DeclaredSubpictureKeys(d), (std::vector<int>{0x20, 0x21})) << int(aspect);
    EXPECT_TRUE(Findings(ifo).empty()) << FindingSentence(Findings(ifo).front());
  }
}

struct BreakCase {
  const char* name;
  std::function<void(Bytes&, size_t pgc)> edit;
  const char* field;
  const char* found;
  size_t offsetFromPgc;  // of the finding, from the program chain; SIZE_MAX: in VTSI_MAT
  size_t offset;         // in VTSI_MAT
};

TEST(SubpictureDeclarations, ACopyBrokenInOneFieldGivesItsFinding) {
  const Bytes built = BuiltIfo(3);
  const size_t pgcit = size_t{ByteReader(built).Be32(ifo::vtsi::VTS_PGCIT)} * 2048;
  const size_t pgc = pgcit + ByteReader(built).Be32(pgcit + ifo::pgcit::PGC_START_BYTE);
  const BreakCase cases[] = {
      {"a stream past the count made available",
       [](Bytes& b, size_t at) { b[at + ifo::pgc::SUBP_CONTROL + 4 * 5] = 0x85; }, "PGC_SPST_CTL",
       "subpicture stream 5 available in PGC 1", ifo::pgc::SUBP_CONTROL + 4 * 5, 0},
      {"one stream fewer declared than available",
       [](Bytes& b, size_t) { b[ifo::vtsi::NR_OF_VTS_SUBP_STREAMS + 1] = 1; }, "PGC_SPST_CTL",
       "subpicture stream 1 available in PGC 1", ifo::pgc::SUBP_CONTROL + 4, 0},
      {"more streams than a title set holds",
       [](Bytes& b, size_t) { b[ifo::vtsi::NR_OF_VTS_SUBP_STREAMS + 1] = 33; },
       "NR_OF_VTS_SUBP_STREAMS", "33", SIZE_MAX, ifo::vtsi::NR_OF_VTS_SUBP_STREAMS},
      {"a coding other than run-length",
       [](Bytes& b, size_t) { b[ifo::vtsi::VTS_SUBP_ATTR + 6] |= 0x20; }, "VTS_SUBP_ATTR",
       "subpicture stream 1 of coding mode 1", SIZE_MAX, ifo::vtsi::VTS_SUBP_ATTR + 6},
  };
  for (const BreakCase& c : cases) {
    Bytes broken = built;
    c.edit(broken, pgc);
    const std::vector<CheckFinding> found = Findings(broken);
    ASSERT_EQ(found.size(), 1u) << c.name;
    EXPECT_EQ(found[0].field, c.field) << c.name;
    EXPECT_EQ(found[0].found, c.found) << c.name;
    EXPECT_EQ(found[0].offset, c.offsetFromPgc == SIZE_MAX ? c.offset : pgc + c.offsetFromPgc)
        << c.name;
  }
}

}  // namespace
}  // namespace plovdek
