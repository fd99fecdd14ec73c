// A title's subtitle streams in its title set's information file: each
// stream's attribute with its language in VTSI_MAT, its entry in the
// program chain's PGC_SPST_CTL as the video's aspect wants it, and the
// subtitle colours in PGC_CLUT; read back byte by byte, by libdvdread and by
// lsdvd, over synthetic title VOBs.
#include <gtest/gtest.h>

#include <map>
#include <sstream>

#include "TitleSetDisc.h"
#include "fileset/IfoTables.h"
#include "mpeg/SubtitleClut.h"
#include "platform/ByteWriter.h"
#include "support/TestSupport.h"

namespace plovdek {
namespace {

using Bytes = std::vector<uint8_t>;

disc::SubtitleTrack Subtitle(const char* language, bool forced = false) {
  disc::SubtitleTrack track;
  track.path = "day1.srt";
  track.language = {language[0], language[1]};
  track.forced = forced;
  return track;
}

// One title of 3 VOBUs with English audio and subtitles in French and
// German, at aspect_ratio_information `aspect`; a second title like it but
// without subtitles, in a set of its own.
disc::Disc TwoSubtitles(uint8_t aspect) {
  disc::Disc disc;
  disc.titles.push_back(test::TitleOf(3, {}, {test::Track(kAudioAc3, 2, "en")}));
  disc.titles[0].video.aspectRatioCode = aspect;
  disc.titles[0].subtitles = {Subtitle("fr"), Subtitle("de", true)};
  disc.titles.push_back(test::TitleOf(2, {}, {test::Track(kAudioAc3, 2, "en")}));
  disc.titles[1].video.aspectRatioCode = aspect;
  return disc;
}

// The first program chain of a title set's information file.
size_t FirstPgc(const ByteReader& r) {
  const size_t pgcit = size_t{r.Be32(ifo::vtsi::VTS_PGCIT)} * 2048;
  return pgcit + r.Be32(pgcit + ifo::pgcit::PGC_START_BYTE);
}

Bytes At(const Bytes& file, size_t offset, size_t size) {
  return test::Slice(file, offset, size);
}

struct AspectCase {
  const char* name;
  uint8_t aspect;
  Bytes french;  // PGC_SPST_CTL of stream 0
  Bytes german;  // and of stream 1
};

void PrintTo(const AspectCase& c, std::ostream* os) {
  *os << c.name;
}

class SubtitleIfo : public testing::TestWithParam<AspectCase> {};

TEST_P(SubtitleIfo, StreamsControlAndColoursInTheInformationFile) {
  test::TempDir dir;
  disc::Disc disc = TwoSubtitles(GetParam().aspect);
  test::BuildDisc(dir.path(), disc, false);
  ASSERT_EQ(disc.titleSets.size(), 2u);
  const Bytes vts = test::ReadAll(dir / "VIDEO_TS/VTS_01_0.IFO");
  ByteReader r(vts);
  // VTSI_MAT: two streams, each run-length coded with its language code
  // (type 1) and a normal caption; the entries past them zero.
  EXPECT_EQ(r.Be16(ifo::vtsi::NR_OF_VTS_SUBP_STREAMS), 2);
  EXPECT_EQ(At(vts, ifo::vtsi::VTS_SUBP_ATTR, 6), Bytes({0x01, 0, 'f', 'r', 0, 0x01}));
  EXPECT_EQ(At(vts, ifo::vtsi::VTS_SUBP_ATTR + 6, 6), Bytes({0x01, 0, 'd', 'e', 0, 0x01}));
  EXPECT_EQ(At(vts, ifo::vtsi::VTS_SUBP_ATTR + 12, 6 * 30), Bytes(6 * 30, 0));
  // The menu's subpicture attribute stays as it was.
  EXPECT_EQ(r.Be16(ifo::vtsi::NR_OF_VTSM_SUBP_STREAMS), 0);

  const size_t pgc = FirstPgc(r);
  EXPECT_EQ(At(vts, pgc + ifo::pgc::SUBP_CONTROL, 4), GetParam().french);
  EXPECT_EQ(At(vts, pgc + ifo::pgc::SUBP_CONTROL + 4, 4), GetParam().german);
  EXPECT_EQ(At(vts, pgc + ifo::pgc::SUBP_CONTROL + 8, 4 * 30), Bytes(4 * 30, 0));
  // PGC_CLUT: 0, Y, Cr, Cb; transparent black, white fill, black outline,
  // grey anti-alias.
  EXPECT_EQ(
      At(vts, pgc + ifo::pgc::PALETTE, 16),
      Bytes({0, 0x10, 0x80, 0x80, 0, 0xEB, 0x80, 0x80, 0, 0x10, 0x80, 0x80, 0, 0x7D, 0x80, 0x80}));
  for (size_t k = 0; k < 16; ++k)
    EXPECT_EQ(r.Be32(pgc + ifo::pgc::PALETTE + 4 * k), spu::kSubtitleClut[k]) << k;

  // The title without subtitles: no stream, no control, the colours it
  // always had.
  const Bytes plain = test::ReadAll(dir / "VIDEO_TS/VTS_02_0.IFO");
  ByteReader p(plain);
  EXPECT_EQ(p.Be16(ifo::vtsi::NR_OF_VTS_SUBP_STREAMS), 0);
  EXPECT_EQ(At(plain, ifo::vtsi::VTS_SUBP_ATTR, 6 * 32), Bytes(6 * 32, 0));
  const size_t plainPgc = FirstPgc(p);
  EXPECT_EQ(At(plain, plainPgc + ifo::pgc::SUBP_CONTROL, 4 * 32), Bytes(4 * 32, 0));
  EXPECT_EQ(p.Be32(plainPgc + ifo::pgc::PALETTE + 4), 0x00B48080u);
  EXPECT_EQ(p.Be32(plainPgc + ifo::pgc::PALETTE + 12), 0x00EB8080u);

  // The manager's copy of the set's attributes carries the streams too.
  const Bytes vmg = test::ReadAll(dir / "VIDEO_TS/VIDEO_TS.IFO");
  const size_t atrt = size_t{ByteReader(vmg).Be32(ifo::vmgi::VTS_ATRT)} * 2048;
  const size_t record = atrt + ByteReader(vmg).Be32(atrt + ifo::atrt::VTS_ATRT_OFFSET);
  EXPECT_EQ(At(vmg, record + 8, 768), At(vts, 0x100, 768));
}

INSTANTIATE_TEST_SUITE_P(Aspects, SubtitleIfo,
                         testing::Values(
                             // 4:3: the 4:3 number alone.
                             AspectCase{"FourByThree", 2, {0x80, 0, 0, 0}, {0x81, 0, 0, 0}},
                             // 16:9: the same stream for the wide, letterbox and pan-scan displays.
                             AspectCase{"Wide", 3, {0x80, 0, 0, 0}, {0x81, 1, 1, 1}}),
                         [](const auto& info) { return std::string(info.param.name); });

// Titles that share a set share its streams: each program chain names them.
TEST(SubtitleIfo, EveryProgramChainOfTheSetNamesTheStreams) {
  test::TempDir dir;
  disc::Disc disc;
  for (int t = 0; t < 2; ++t) {
    disc.titles.push_back(test::TitleOf(2, {}, {test::Track(kAudioAc3, 2, "en")}));
    disc.titles.back().subtitles = {Subtitle("en"), Subtitle("ja")};
  }
  test::BuildDisc(dir.path(), disc, false);
  ASSERT_EQ(disc.titleSets.size(), 1u);
  const Bytes vts = test::ReadAll(dir / "VIDEO_TS/VTS_01_0.IFO");
  ByteReader r(vts);
  const size_t pgcit = size_t{r.Be32(ifo::vtsi::VTS_PGCIT)} * 2048;
  for (size_t n = 0; n < 2; ++n) {
    const size_t pgc =
        pgcit + r.Be32(pgcit + ifo::pgcit::PGC_START_BYTE + ifo::pgcit::SRP_SIZE * n);
    EXPECT_EQ(At(vts, pgc + ifo::pgc::SUBP_CONTROL, 8), Bytes({0x80, 0, 0, 0, 0x81, 0, 0, 0}))
        << "program chain " << n + 1;
  }
}

using Fields = std::map<std::string, std::string>;

Fields Dump(const std::string& folder) {
  const std::string tool = std::string(PLOVDEK_TEST_TOOLS) + "/dvd_titles_dump";
  std::string out;
  EXPECT_EQ(test::RunCommand(test::ShellQuote(tool) + " " + test::ShellQuote(folder), &out), 0)
      << out;
  Fields fields;
  std::istringstream in(out);
  for (std::string line; std::getline(in, line);) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) fields[line.substr(0, space)] = line.substr(space + 1);
  }
  return fields;
}

TEST(SubtitleIfo, LibdvdreadReadsTheStreamsTheirControlAndColours) {
  if (!test::Exists(std::string(PLOVDEK_TEST_TOOLS) + "/dvd_titles_dump"))
    GTEST_SKIP() << "built without libdvdread";
  test::TempDir dir;
  disc::Disc disc = TwoSubtitles(3);
  test::BuildDisc(dir.path(), disc, false);
  const Fields f = Dump(dir.path());
  const Fields expected = {
      {"vts_1_subps", "2"},
      {"vts_1_subp_0", "0 1 fr 1"},  // coding mode, language type, code, extension
      {"vts_1_subp_1", "0 1 de 1"},
      {"vts_1_pgc_1_spst_0", "80000000"},
      {"vts_1_pgc_1_spst_1", "81010101"},
      {"vts_1_pgc_1_clut", "108080 eb8080 108080 7d8080"},
      {"vts_2_subps", "0"},
      {"vts_2_pgc_1_clut", "108080 b48080 7d8080 eb8080"},
  };
  for (const auto& [name, value] : expected) {
    const auto it = f.find(name);
    ASSERT_NE(it, f.end()) << name << " missing";
    EXPECT_EQ(it->second, value) << name;
  }
  EXPECT_EQ(f.count("vts_1_pgc_1_spst_2"), 0u);
  EXPECT_EQ(f.count("vts_2_pgc_1_spst_0"), 0u);
}

TEST(SubtitleIfo, LsdvdListsTheSubpictureStreamsWithTheirLanguages) {
  if (!test::HaveProgram("lsdvd")) GTEST_SKIP() << "lsdvd is not installed";
  test::TempDir dir;
  disc::Disc disc = TwoSubtitles(2);
  test::BuildDisc(dir.path(), disc, false);
  std::string out;
  ASSERT_EQ(test::RunCommand("lsdvd -s -Oy " + test::ShellQuote(dir.path()) + " 2>&1", &out), 0)
      << out;
  auto count = [&out](const std::string& what) {
    size_t n = 0;
    for (size_t at = out.find(what); at != std::string::npos; at = out.find(what, at + 1)) ++n;
    return n;
  };
  // Title 1's two streams in their order, as normal captions of sub-streams
  // 0x20 and 0x21; title 2 none.
  EXPECT_EQ(count("'langcode' : 'fr'"), 1u) << out;
  EXPECT_EQ(count("'langcode' : 'de'"), 1u) << out;
  const size_t french = out.find("'langcode' : 'fr'"), german = out.find("'langcode' : 'de'");
  EXPECT_LT(french, german) << out;
  EXPECT_EQ(count("'streamid' : '0x20'"), 1u) << out;
  EXPECT_EQ(count("'streamid' : '0x21'"), 1u) << out;
  EXPECT_EQ(count("'content' : 'Normal'"), 2u) << out;
}

}  // namespace
}  // namespace plovdek
