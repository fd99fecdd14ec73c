// A disc of several titles in several title sets, from synthetic title VOBs:
// the information files as this builder writes them and as libdvdread and
// lsdvd read them.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "TitleSetDisc.h"
#include "fileset/DiscNavigation.h"
#include "fileset/FileSetNames.h"
#include "fileset/IfoBuilder.h"
#include "platform/BuildRefusal.h"
#include "platform/ByteWriter.h"
#include "platform/File.h"
#include "support/TestSupport.h"

namespace plovdek {
namespace {

using Bytes = std::vector<uint8_t>;
using Fields = std::map<std::string, std::string>;

const std::string kTitlesDump = std::string(PLOVDEK_TEST_TOOLS) + "/dvd_titles_dump";

using test::BuildDisc;
using test::ThreeTitles;
using test::TitleOf;
using test::Track;

Fields Dump(const std::string& folder) {
  std::string out;
  EXPECT_EQ(test::RunCommand(test::ShellQuote(kTitlesDump) + " " + test::ShellQuote(folder), &out),
            0)
      << out;
  Fields fields;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) fields[line.substr(0, space)] = line.substr(space + 1);
  }
  return fields;
}

void ExpectFields(const Fields& got, const Fields& expected) {
  for (const auto& [name, value] : expected) {
    const auto it = got.find(name);
    ASSERT_NE(it, got.end()) << name << " missing";
    EXPECT_EQ(it->second, value) << name;
  }
}

TEST(TitleSets, ThreeTitlesInTwoSetsAsLibdvdreadReadsThem) {
  if (!test::Exists(kTitlesDump)) GTEST_SKIP() << "built without libdvdread";
  test::TempDir dir;
  disc::Disc disc = ThreeTitles();
  BuildDisc(dir.path(), disc, true);
  // VTS_01: an information file of 6 sectors, 70 sectors of VOB, its
  // backup; VTS_02 follows it at 3 + 3 + 82.
  ExpectFields(Dump(dir.path()),
               {
                   {"title_sets", "2"},
                   {"fp_pre", "5"},
                   {"fp_pre_1", "71 00 00 01 00 02 00 00"},  // GPRM1 = 2
                   {"fp_pre_2", "30 22 00 00 00 02 00 01"},  // if (GPRM0 == GPRM1) JumpTT 2
                   {"fp_pre_3", "71 00 00 01 00 03 00 00"},  // GPRM1 = 3
                   {"fp_pre_4", "30 22 00 00 00 03 00 01"},  // if (GPRM0 == GPRM1) JumpTT 3
                   {"fp_pre_5", "30 02 00 00 00 01 00 00"},  // JumpTT 1
                   {"titles", "3"},
                   {"title_1", "1 1 2 6"},  // set, VTS_TTN, chapters, set's sector
                   {"title_2", "2 1 1 88"},
                   {"title_3", "1 2 3 6"},
                   {"vts_1_audio_0", "0 6 en"},
                   {"vts_2_audio_0", "0 6 en"},
                   {"vts_2_audio_1", "0 2 de"},
                   {"vts_2_audio_2", "2 2 fr"},
                   {"vts_1_ptt_titles", "2"},
                   {"vts_1_ptt_1", "2"},
                   {"vts_1_ptt_2", "3"},
                   {"vts_1_pgcs", "2"},
                   {"vts_1_pgc_1_entry", "1 1"},
                   {"vts_1_pgc_2_entry", "1 2"},
                   {"vts_1_pgc_1_shape", "2 2"},
                   {"vts_1_pgc_2_shape", "3 3"},
                   {"vts_1_pgc_1_cell_2", "1 2 20 39"},  // VOB id, cell id, sectors
                   {"vts_1_pgc_2_cell_1", "2 1 40 49"},
                   {"vts_1_pgc_2_cell_3", "2 3 60 69"},
                   {"vts_1_pgc_1_ast_0", "8000"},
                   {"vts_2_pgc_1_ast_0", "8000"},
                   {"vts_2_pgc_1_ast_1", "8100"},  // the second AC-3 stream
                   {"vts_2_pgc_1_ast_2", "8200"},  // the third stream, MPEG audio
                   // Title 1 goes on to title 2 of the other set through first
                   // play, title 2 to title 3 the same way, title 3 to title 1.
                   {"vts_1_pgc_1_post_1", "71 00 00 00 00 02 00 00"},
                   {"vts_1_pgc_1_post_2", "30 08 00 00 01 00 00 00"},
                   {"vts_2_pgc_1_post_1", "71 00 00 00 00 03 00 00"},
                   {"vts_2_pgc_1_post_2", "30 08 00 00 01 00 00 00"},
                   {"vts_1_pgc_2_post_1", "30 03 00 00 00 01 00 00"},
                   // A time map per program chain, from the set's first sector.
                   {"vts_1_tmaps", "2"},
                   {"vts_1_tmap_1", "1 4 10"},
                   {"vts_1_tmap_2", "1 3 50"},
               });
}

TEST(TitleSets, TablesOfTheTitleSetAndTheManager) {
  test::TempDir dir;
  disc::Disc disc = ThreeTitles(disc::EndAction::kStop);
  BuildDisc(dir.path(), disc, false);
  const Bytes vts = test::ReadAll(dir / "VIDEO_TS/VTS_01_0.IFO");
  const Bytes vmg = test::ReadAll(dir / "VIDEO_TS/VIDEO_TS.IFO");
  EXPECT_EQ(test::ReadAll(dir / "VIDEO_TS/VTS_02_0.BUP"),
            test::ReadAll(dir / "VIDEO_TS/VTS_02_0.IFO"));
  ByteReader v(vts), m(vmg);
  ASSERT_EQ(vts.size(), 5u * 2048);
  EXPECT_EQ(v.Be32(ifo::vtsi::VTS_LAST_SECTOR), 5u + 70 + 5 - 1);
  // VTS_C_ADT: two VOBs, the cells of VOB 1 then of VOB 2.
  const size_t cadt = 3 * 2048;
  EXPECT_EQ(v.Be16(cadt + ifo::cadt::NR_OF_VOBS), 2);
  EXPECT_EQ(v.Be32(cadt + ifo::cadt::LAST_BYTE), ifo::cadt::SizeFor(5) - 1);
  EXPECT_EQ(v.Be16(cadt + ifo::cadt::VOB_ID + 2 * 12), 2);
  EXPECT_EQ(v.Be32(cadt + ifo::cadt::START_SECTOR + 2 * 12), 40u);
  EXPECT_EQ(v.Be32(cadt + ifo::cadt::LAST_SECTOR + 4 * 12), 69u);
  // The last title stops the player.
  const size_t pgcit = 2 * 2048;
  const size_t pgc2 = pgcit + v.Be32(pgcit + ifo::pgcit::PGC_START_BYTE + 8);
  EXPECT_EQ(v.Be16(pgc2 + ifo::pgc::COMMAND_TBL + ifo::pgc::NR_OF_POST), 1);
  const auto exit = v.Bytes(pgc2 + ifo::pgc::COMMAND_TBL + ifo::pgc::COMMANDS, 8);
  EXPECT_EQ(Bytes(exit.begin(), exit.end()), Bytes({0x30, 0x01, 0, 0, 0, 0, 0, 0}));

  EXPECT_EQ(m.Be16(ifo::vmgi::NR_OF_TITLE_SETS), 2);
  EXPECT_EQ(m.Be32(ifo::vmgi::VMG_LAST_SECTOR), 5u);
  // VTS_ATRT: one record per set, each a copy of its attributes.
  const size_t atrt = 2 * 2048;
  EXPECT_EQ(m.Be16(atrt + ifo::atrt::NR_OF_VTSS), 2);
  EXPECT_EQ(m.Be32(atrt + ifo::atrt::LAST_BYTE), ifo::atrt::SizeFor(2) - 1);
  const Bytes vts2 = test::ReadAll(dir / "VIDEO_TS/VTS_02_0.IFO");
  const size_t record2 = atrt + m.Be32(atrt + ifo::atrt::VTS_ATRT_OFFSET + 4);
  EXPECT_EQ(record2, atrt + 16 + 776);
  EXPECT_EQ(test::Slice(vmg, record2 + 8, 768), test::Slice(vts2, 0x100, 768));
  // The second set follows the first: 3 + 3 + (5 + 70 + 5).
  EXPECT_EQ(m.Be32(2048 + ifo::ttsrpt::TITLE_SET_SECTOR + 12), 86u);
}

TEST(TitleSets, LsdvdListsEveryTitleWithItsChaptersAndAudio) {
  if (!test::HaveProgram("lsdvd")) GTEST_SKIP() << "lsdvd is not installed";
  test::TempDir dir;
  disc::Disc disc = ThreeTitles();
  BuildDisc(dir.path(), disc, false);
  std::string out;
  ASSERT_EQ(test::RunCommand("lsdvd -x -Oy " + test::ShellQuote(dir.path()) + " 2>&1", &out), 0)
      << out;
  auto count = [&out](const std::string& what) {
    size_t n = 0;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  EXPECT_EQ(count("'vts_id' :"), 3u) << out;
  EXPECT_EQ(count("'vts' : 2,"), 1u) << out;
  // 2 + 1 + 3 chapters.
  EXPECT_EQ(count("'startcell' :"), 6u) << out;
  // Five streams in all: English AC-3 in each title, German AC-3 and French
  // MPEG audio in title 2.
  EXPECT_EQ(count("'langcode' : 'en'"), 3u) << out;
  EXPECT_EQ(count("'langcode' : 'de'"), 1u) << out;
  EXPECT_EQ(count("'langcode' : 'fr'"), 1u) << out;
  EXPECT_EQ(count("'format' : 'ac3'"), 4u) << out;
  EXPECT_EQ(count("'format' : 'mpeg1'"), 1u) << out;
}

// 99 titles alternating between two title sets: first play dispatches to 98
// of them, and its program chain runs past the first sector of VIDEO_TS.IFO.
// 99 titles, the first 63 alternating between two title sets: first play
// dispatches to the 62 titles reached from the other set, two commands each.
TEST(TitleSets, NinetyNineTitlesFit) {
  if (!test::Exists(kTitlesDump)) GTEST_SKIP() << "built without libdvdread";
  test::TempDir dir;
  disc::Disc disc;
  for (int t = 0; t < 99; ++t)
    disc.titles.push_back(TitleOf(1, {}, {Track(kAudioAc3, 2, t < 63 && t % 2 ? "de" : "en")}));
  BuildDisc(dir.path(), disc, false);
  const Fields f = Dump(dir.path());
  ExpectFields(f, {
                      {"title_sets", "2"},
                      {"titles", "99"},
                      {"fp_pre", "125"},
                      {"vmgi_last_byte", std::to_string(1024 + 0xEC + 8 + 125 * 8 - 1)},
                      {"fp_pre_123", "71 00 00 01 00 3f 00 00"},
                      {"fp_pre_124", "30 22 00 00 00 3f 00 01"},
                      {"fp_pre_125", "30 02 00 00 00 01 00 00"},
                      {"title_99", "1 68 1 " + f.at("title_1").substr(6)},
                      {"vts_1_pgcs", "68"},
                      {"vts_2_pgcs", "31"},
                      {"vts_1_pgc_68_post_1", "30 03 00 00 00 01 00 00"},
                      {"vts_2_pgc_31_post_1", "71 00 00 00 00 3f 00 00"},
                  });
}

// Every title in the other set from the one before it: more than first play
// can dispatch to, refused before anything is written.
TEST(TitleSets, TooManyTitlesReachedFromOtherSetsAreRefused) {
  disc::Disc disc;
  for (int t = 0; t < 99; ++t)
    disc.titles.push_back(TitleOf(1, {}, {Track(kAudioAc3, 2, t % 2 ? "de" : "en")}));
  disc::GroupTitleSets(disc);
  try {
    ifo::FirstPlayCommands(disc);
    FAIL() << "not refused";
  } catch (const CBuildRefusal& e) {
    EXPECT_NE(std::string(e.what()).find("into 98 titles"), std::string::npos) << e.what();
  }
}

}  // namespace
}  // namespace plovdek
