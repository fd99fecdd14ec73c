#include "fileset/IfoBuilder.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "SyntheticVob.h"
#include "fileset/FileSetNames.h"
#include "platform/ByteWriter.h"
#include "platform/File.h"
#include "support/TestSupport.h"

namespace plovdek {
namespace {

using Bytes = std::vector<uint8_t>;

using test::Slice;
Bytes V(std::initializer_list<int> bytes) {
  Bytes v;
  for (int b : bytes) v.push_back(static_cast<uint8_t>(b));
  return v;
}
uint32_t Be32(const Bytes& b, size_t at) {
  return ByteReader(b).Be32(at);
}
uint16_t Be16(const Bytes& b, size_t at) {
  return ByteReader(b).Be16(at);
}

// A builder as the controller sets it up for NTSC 4:3 video with one stream
// of the given audio kind.
void Configure(CIfoBuilder& b, const std::string& folder, uint8_t audioKind = 3) {
  b.outputPath = folder;
  b.video.horizontalSize = 720;
  b.video.frameRateCode = 4;
  b.video.aspectRatioCode = 2;
  const AudioStreamInput menu{1, 1, 16, {'e', 'n'}};
  b.managerMenuAudio = menu;
  b.titleMenuAudio = menu;
  b.titleAudioCount = audioKind ? 1 : 0;
  b.titleAudio[0] = {audioKind, 1, 16, {'e', 'n'}};
}

TitleVobScan ScanOf(uint32_t vobus, uint32_t vobuSectors, uint32_t frames) {
  TitleVobScan s;
  for (uint32_t i = 0; i < vobus; ++i) s.vobuStartSector.push_back(i * vobuSectors);
  s.vobuCount = vobus;
  s.lastVobuStartSector = vobus ? (vobus - 1) * vobuSectors : 0;
  s.lastSector = vobus * vobuSectors - 1;
  s.durationFrames = frames;
  return s;
}

// Title set 1 of the builder's one title over scan, as BuildFileSet writes
// it; returns VTS_01_0.IFO.
Bytes WriteTitleSet(CIfoBuilder& b, const std::string& folder, const TitleVobScan& scan) {
  b.describeCells = !b.cellPlan.empty();
  const disc::Disc disc = b.OneTitleDisc();
  b.BuildTitleSet(folder, disc, disc.titleSets.front(), scan);
  return test::ReadAll(folder + "VIDEO_TS/VTS_01_0.IFO");
}

class IfoBuilderTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(CreateFolder(dir / "VIDEO_TS")); }
  std::string Video(const std::string& name) const { return dir / ("VIDEO_TS/" + name); }
  test::TempDir dir;
};

// The tables of a title set of one title, each from its sector: VTS_PTT_SRPT
// (1), VTS_PGCIT with the program chain (2), VTS_C_ADT (3), VTS_VOBU_ADMAP (4).
TEST_F(IfoBuilderTest, TitleTables) {
  CIfoBuilder b;
  Configure(b, dir.path());
  test::SparseVob(Video("VTS_01_1.VOB"), 1000).Close();
  const Bytes ifo = WriteTitleSet(b, dir.path(), ScanOf(10, 100, 300));  // 00:00:10:00 at 30 frames
  ASSERT_EQ(ifo.size(), 5u * 2048);
  const Bytes ptt = Slice(ifo, 2048, 2048);
  const Bytes pgcit = Slice(ifo, 2 * 2048, 2048);
  const Bytes pgc = Slice(pgcit, 16, 282);
  const Bytes cell = Slice(pgc, 0xFE, 24);
  const Bytes cadt = Slice(ifo, 3 * 2048, 2048);
  const Bytes admap = Slice(ifo, 4 * 2048, 2048);
  EXPECT_EQ(Slice(pgcit, 16 + 282, 2048 - 16 - 282), Bytes(2048 - 16 - 282, 0));

  EXPECT_EQ(Slice(ptt, 0, 16), V({0, 1, 0, 0, 0, 0, 0, 15, 0, 0, 0, 12, 0, 1, 0, 1}));
  EXPECT_EQ(Slice(pgcit, 0, 16), V({0, 1, 0, 0, 0, 0, 0x01, 0x29, 0x81, 0, 0x7F, 0, 0, 0, 0, 16}));

  EXPECT_EQ(Slice(pgc, 0, 8), V({0, 0, 1, 1, 0x00, 0x00, 0x10, 0xC0}));
  Bytes audioControl(16, 0);
  audioControl[0] = 0x80;
  EXPECT_EQ(Slice(pgc, 0x0C, 16), audioControl);
  EXPECT_EQ(Slice(pgc, 0x1C, 128), Bytes(128, 0));
  EXPECT_EQ(Slice(pgc, 0xA4, 8), V({0, 0x10, 0x80, 0x80, 0, 0xB4, 0x80, 0x80}));
  EXPECT_EQ(Slice(pgc, 0xE0, 4), V({0, 0x71, 0x89, 0x47}));
  EXPECT_EQ(Slice(pgc, 0xE4, 8), V({0, 0xEC, 0, 0xFC, 0, 0xFE, 0x01, 0x16}));
  EXPECT_EQ(Slice(pgc, 0xEC, 16), V({0, 0, 0, 1, 0, 0, 0, 15, 0x20, 0x07, 0, 0, 0, 0, 0, 1}));
  EXPECT_EQ(Slice(pgc, 0xFC, 2), V({1, 0}));
  EXPECT_EQ(Slice(pgc, 0x116, 4), V({0, 1, 0, 1}));

  EXPECT_EQ(cell, V({0x08, 0, 0, 0, 0x00, 0x00, 0x10, 0xC0, 0, 0, 0,    0,
                     0,    0, 0, 0, 0,    0,    0x03, 0x84, 0, 0, 0x03, 0xE7}));
  EXPECT_EQ(Slice(cadt, 0, 20),
            V({0, 1, 0, 0, 0, 0, 0, 19, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0x03, 0xE7}));
  EXPECT_EQ(Be32(admap, 0), 43u);
  EXPECT_EQ(Be32(admap, 4 + 4 * 9), 900u);
  EXPECT_EQ(Slice(admap, 44, 2048 - 44), Bytes(2048 - 44, 0));
}

TEST_F(IfoBuilderTest, TitleSetIfoLayout) {
  struct Case {
    uint32_t vobus, vobuSectors;
    uint32_t m;            // sectors of VTS_01_0.IFO
    uint32_t mapLastByte;  // end address of VTS_VOBU_ADMAP
  };
  const Case cases[] = {
      {10, 100, 5, 43},   // 1000 sectors: the title set ends at sector 1009
      {511, 2, 6, 2047},  // the map fills its sector: a whole sector of fill follows
      {512, 2, 6, 2051},
      {0, 0, 5, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.vobus);
    const uint32_t vobSectors = c.vobus * c.vobuSectors;
    test::SparseVob(Video("VTS_01_1.VOB"), vobSectors).Close();
    CIfoBuilder b;
    Configure(b, dir.path());
    const Bytes ifo = WriteTitleSet(b, dir.path(), ScanOf(c.vobus, c.vobuSectors, 0));
    ASSERT_EQ(ifo.size(), c.m * 2048u);
    EXPECT_EQ(test::ReadAll(Video("VTS_01_0.BUP")), ifo);
    EXPECT_EQ(std::string(ifo.begin(), ifo.begin() + 12), "DVDVIDEO-VTS");
    EXPECT_EQ(Be32(ifo, 0x00C), c.m + vobSectors + c.m - 1);
    EXPECT_EQ(Be32(ifo, 0x01C), c.m - 1);
    EXPECT_EQ(Be16(ifo, 0x020), 0x0011);
    EXPECT_EQ(Be32(ifo, 0x080), 2047u);
    EXPECT_EQ(Be32(ifo, 0x0C0), 0u);
    EXPECT_EQ(Be32(ifo, 0x0C4), c.m);
    EXPECT_EQ(Slice(ifo, 0x0C8, 28), V({0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0,
                                        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}));
    EXPECT_EQ(Be32(ifo, 0x0E4), 4u);
    EXPECT_EQ(Be32(ifo, 4 * 2048), c.mapLastByte);
    if (c.vobus) {
      EXPECT_EQ(Be32(ifo, 4 * 2048 + 4 * c.vobus), (c.vobus - 1) * c.vobuSectors);
    }
    // The stream attributes: 720x480 4:3, menu audio, one AC-3 stream.
    EXPECT_EQ(Slice(ifo, 0x100, 12), V({0x43, 0, 0, 0, 0x84, 0x01, 0x65, 0x6E, 0, 0, 0, 0}));
    EXPECT_EQ(Slice(ifo, 0x154, 8), V({0, 0, 0, 0, 0x65, 0x6E, 0, 0}));
    EXPECT_EQ(Slice(ifo, 0x200, 12), V({0x43, 0, 0, 1, 0x04, 0xC1, 0x65, 0x6E, 0, 0, 0, 0}));
    EXPECT_EQ(Slice(ifo, 0x20C, 56), Bytes(56, 0));
    EXPECT_EQ(Be16(ifo, 0x254), 0);
    EXPECT_EQ(Slice(ifo, 0x256, 192), Bytes(192, 0));
  }
}

// A plan of 1-second VOBUs (30 pictures each) over `vobus` VOBUs, with
// chapters at the given seconds.
CellPlan SecondsPlan(uint32_t vobus, std::vector<double> chapters) {
  std::vector<uint64_t> starts;
  for (uint32_t i = 0; i < vobus; ++i) starts.push_back(30 * i);
  CellPlan plan(starts, 30ull * vobus, 4);
  std::vector<std::string> warnings;
  plan.PlaceChapters({std::move(chapters), 0}, warnings);
  return plan;
}

// Ten VOBUs of 100 sectors, one second each, in chapters at 0, 3 and 7 s.
TEST_F(IfoBuilderTest, ThreeChaptersAndTheTimeMap) {
  test::WriteTitle(Video("VTS_01_1.VOB"), 10, 100);
  CIfoBuilder b;
  Configure(b, dir.path());
  b.cellPlan = SecondsPlan(10, {3, 7});
  b.writeTimeMap = true;
  b.BuildFileSet(dir.path());
  const Bytes ifo = test::ReadAll(Video("VTS_01_0.IFO"));
  ASSERT_EQ(ifo.size(), 6u * 2048);
  // Each table where its pointer says: VTS_TMAPT after VTS_PGCIT, then the rest.
  EXPECT_EQ(Slice(ifo, 0x0C4, 36), V({0, 0, 0, 6, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0,
                                      0, 3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 4, 0, 0, 0, 5}));

  const size_t ptt = 2048;
  EXPECT_EQ(Slice(ifo, ptt, 24), V({0, 1, 0, 0, 0, 0, 0, 23, 0, 0, 0, 12,  //
                                    0, 1, 0, 1, 0, 1, 0, 2,  0, 1, 0, 3}));

  const size_t pgc = 2 * 2048 + 16;
  EXPECT_EQ(Be32(ifo, 2 * 2048 + 4), 16u + 0x154 - 1);
  EXPECT_EQ(Slice(ifo, pgc, 8), V({0, 0, 3, 3, 0x00, 0x00, 0x10, 0xC0}));
  EXPECT_EQ(Slice(ifo, pgc + 0xE4, 8), V({0x00, 0xEC, 0x00, 0xFC, 0x01, 0x00, 0x01, 0x48}));
  EXPECT_EQ(Slice(ifo, pgc + 0xF4, 8), V({0x20, 0x07, 0, 0, 0, 0, 0, 1}));  // back to cell 1
  EXPECT_EQ(Slice(ifo, pgc + 0xFC, 4), V({1, 2, 3, 0}));
  const size_t cell2 = pgc + 0x100 + 24;
  EXPECT_EQ(Slice(ifo, cell2, 24), V({0x08, 0, 0, 0, 0x00, 0x00, 0x04, 0xC0, 0, 0, 0x01, 0x2C,
                                      0,    0, 0, 0, 0,    0,    0x02, 0x58, 0, 0, 0x02, 0xBB}));
  EXPECT_EQ(Slice(ifo, pgc + 0x148, 12), V({0, 1, 0, 1, 0, 1, 0, 2, 0, 1, 0, 3}));

  const size_t tmapt = 3 * 2048;
  EXPECT_EQ(Slice(ifo, tmapt, 16), V({0, 1, 0, 0, 0, 0, 0, 55, 0, 0, 0, 12, 1, 0, 0, 10}));
  for (uint32_t i = 0; i < 10; ++i)  // (i + 1) s: VOBU i + 1, the last for 10 s
    EXPECT_EQ(Be32(ifo, tmapt + 16 + 4 * i), 100 * std::min(i + 1, 9u)) << i;

  const size_t cadt = 4 * 2048;
  EXPECT_EQ(Slice(ifo, cadt, 8), V({0, 1, 0, 0, 0, 0, 0, 43}));
  EXPECT_EQ(Slice(ifo, cadt + 8 + 24, 12), V({0, 1, 3, 0, 0, 0, 0x02, 0xBC, 0, 0, 0x03, 0xE7}));
  EXPECT_EQ(Be32(ifo, 5 * 2048), 43u);  // VTS_VOBU_ADMAP

  const Bytes manager = test::ReadAll(Video("VIDEO_TS.IFO"));
  EXPECT_EQ(Be16(manager, 2048 + 10), 3);  // chapters of title 1
  EXPECT_FALSE(test::Exists(dir / "vts_tmapt.vts"));
}

TEST_F(IfoBuilderTest, TimeUnitKeepsTheMapWithin2048Entries) {
  struct Case {
    uint32_t seconds;
    uint8_t unit;
    uint16_t entries;
  };
  const Case cases[] = {{1, 1, 1}, {2048, 1, 2048}, {2049, 2, 1024}, {5000, 3, 1666}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    disc::Title title;
    title.video.frameRateCode = 4;
    title.cells = SecondsPlan(c.seconds, {});
    const ifo::TimeMap timeMap = ifo::TitleTimeMap(title, ScanOf(c.seconds, 2, 0));
    const Bytes map = ifo::TimeMapTable(std::span<const ifo::TimeMap>(&timeMap, 1));
    EXPECT_EQ(map[12], c.unit);
    EXPECT_EQ(Be16(map, 14), c.entries);
    EXPECT_EQ(Be32(map, 4), 16u + 4 * c.entries - 1);
    // The last entry: the VOBU that plays at entries x unit seconds.
    EXPECT_EQ(Be32(map, 16 + 4 * (c.entries - 1)),
              2 * std::min<uint32_t>(c.entries * c.unit, c.seconds - 1));
  }
  // Bit 31 marks an entry whose VOBU does not follow the one before.
  const ifo::TimeMapEntry entries[] = {{5, false}, {7, true}};
  const Bytes table = ifo::TimeMapTable(1, entries);
  EXPECT_EQ(Slice(table, 16, 8), V({0, 0, 0, 5, 0x80, 0, 0, 7}));
}

TEST_F(IfoBuilderTest, TitleAudioAttributeFollowsTheStream) {
  struct Case {
    uint8_t kind, channelByte, bits;
    Bytes attribute;
  };
  const Case cases[] = {
      {2, 1, 16, V({0x44, 0x41, 0x65, 0x6E})},
      {3, 5, 16, V({0x04, 0xC5, 0x65, 0x6E})},
      {10, 1, 24, V({0x84, 0x81, 0x65, 0x6E})},
  };
  for (const Case& c : cases) {
    test::SparseVob(Video("VTS_01_1.VOB"), 0).Close();
    CIfoBuilder b;
    Configure(b, dir.path(), c.kind);
    b.titleAudio[0].channelByte = c.channelByte;
    b.titleAudio[0].bitsPerSample = c.bits;
    const Bytes ifo = WriteTitleSet(b, dir.path(), ScanOf(0, 0, 0));
    EXPECT_EQ(Slice(ifo, 0x202, 6), V({0, 1, c.attribute[0], c.attribute[1], 0x65, 0x6E}))
        << int(c.kind);
  }
}

TEST_F(IfoBuilderTest, BuildFileSetWritesTheManagerAndCleansUp) {
  test::WriteTitle(Video("VTS_01_1.VOB"), 10, 100);
  // Left from earlier builds: table files of any name, a longer title's parts.
  for (const char* stale : {"vmgm.pgc", "vtsm1.pgc", "pgcit.vts"})
    test::WriteAll(dir / stale, Bytes(10, 1));
  for (const char* stale : {"VTS_01_2.VOB", "VTS_01_9.VOB", "Vts_00_1.vob"})
    test::WriteAll(Video(stale), Bytes(2048, 1));

  CIfoBuilder b;
  Configure(b, "");
  b.BuildFileSet(dir.path());
  EXPECT_EQ(b.outputPath, dir.path());

  EXPECT_EQ(test::ListFolder(dir.path()), std::vector<std::string>{"VIDEO_TS"});
  const std::vector<std::string> files = {"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VTS_01_0.BUP",
                                          "VTS_01_0.IFO", "VTS_01_1.VOB"};
  EXPECT_EQ(test::ListFolder(dir / "VIDEO_TS"), files);

  const Bytes vmg = test::ReadAll(Video("VIDEO_TS.IFO"));
  const Bytes vts = test::ReadAll(Video("VTS_01_0.IFO"));
  ASSERT_EQ(vmg.size(), 6144u);
  EXPECT_EQ(test::ReadAll(Video("VIDEO_TS.BUP")), vmg);
  EXPECT_EQ(test::ReadAll(Video("VTS_01_0.BUP")), vts);
  EXPECT_EQ(Be32(vts, 0x00C), 1009u);

  EXPECT_EQ(std::string(vmg.begin(), vmg.begin() + 12), "DVDVIDEO-VMG");
  EXPECT_EQ(Slice(vmg, 12, 4), V({0, 0, 0, 5}));
  EXPECT_EQ(Be32(vmg, 0x01C), 2u);
  EXPECT_EQ(Slice(vmg, 0x026, 5), V({0, 1, 0, 1, 1}));
  EXPECT_EQ(Be16(vmg, 0x03E), 1);
  EXPECT_EQ(std::string(vmg.begin() + 0x40, vmg.begin() + 0x60),
            std::string("DVD HOLVERSTANIKE") + std::string(15, '\0'));
  EXPECT_EQ(Slice(vmg, 0x080, 8), V({0, 0, 0x04, 0xFB, 0, 0, 0x04, 0}));
  EXPECT_EQ(Slice(vmg, 0x0C0, 32), V({0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0,
                                      0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(Slice(vmg, 0x100, 12), V({0x43, 0, 0, 0, 0x84, 0x01, 0x65, 0x6E, 0, 0, 0, 0}));
  EXPECT_EQ(Slice(vmg, 0x154, 8), V({0, 0, 0, 0, 0x65, 0x6E, 0, 0}));
  // First-play program chain: jump to title 1.
  EXPECT_EQ(Slice(vmg, 1024, 8), V({0, 0, 0, 0, 0, 0, 0, 0xC0}));
  EXPECT_EQ(Slice(vmg, 1024 + 0xE4, 2), V({0, 0xEC}));
  EXPECT_EQ(Slice(vmg, 1024 + 0xEC, 16),
            V({0, 1, 0, 0, 0, 0, 0, 15, 0x30, 0x02, 0, 0, 0, 1, 0, 0}));
  EXPECT_EQ(Slice(vmg, 1024 + 0xFC, 1024 - 0xFC), Bytes(1024 - 0xFC, 0));
  // TT_SRPT: the title set starts after VIDEO_TS.IFO and VIDEO_TS.BUP.
  EXPECT_EQ(Slice(vmg, 2048, 20),
            V({0, 1, 0, 0, 0, 0, 0, 19, 0x3C, 1, 0, 1, 0, 0, 1, 1, 0, 0, 0, 6}));
  EXPECT_EQ(Slice(vmg, 2064, 4), V({0, 0, 0, 6}));
  // VTS_ATRT with the title set's attributes.
  EXPECT_EQ(Slice(vmg, 4096, 20),
            V({0, 1, 0, 0, 0, 0, 0x03, 0x13, 0, 0, 0, 12, 0, 0, 0x03, 0x07, 0, 0, 0, 0}));
  EXPECT_EQ(Slice(vmg, 4116, 768), Slice(vts, 256, 768));
  EXPECT_EQ(Slice(vmg, 4116 + 768, 6144 - 4116 - 768), Bytes(6144 - 4116 - 768, 0));
}

TEST_F(IfoBuilderTest, FileErrorsEndTheStage) {
  CIfoBuilder b;
  Configure(b, dir / "missing/");
  EXPECT_THROW(WriteTitleSet(b, dir / "missing/", ScanOf(10, 100, 300)), CFileException);
  EXPECT_THROW(b.BuildFileSet(dir / "missing/"), CFileException);
  // An information file that cannot be created.
  ASSERT_TRUE(CreateFolder(Video("VTS_01_0.IFO")));
  Configure(b, dir.path());
  EXPECT_THROW(WriteTitleSet(b, dir.path(), ScanOf(10, 100, 300)), CFileException);
}

}  // namespace
}  // namespace plovdek

namespace plovdek {
namespace {

TEST(FileSetNames, EveryTitleSetAndPartByItsNumber) {
  EXPECT_EQ(names::TitleSetIfo(1), "VTS_01_0.IFO");
  EXPECT_EQ(names::TitleSetBup(42), "VTS_42_0.BUP");
  EXPECT_EQ(names::TitleVobPart(12, 3), "VTS_12_3.VOB");
  EXPECT_EQ(names::TitleVobPart(9), "VTS_01_9.VOB");
  auto has = [](const std::vector<std::string>& files, const std::string& name) {
    return std::find(files.begin(), files.end(), name) != files.end();
  };
  const std::vector<std::string> every = CIfoBuilder::FilesTouched("/o/");
  for (const char* name : {"/o/VIDEO_TS/VIDEO_TS.IFO", "/o/VIDEO_TS/VTS_01_0.BUP",
                           "/o/VIDEO_TS/VTS_99_9.VOB", "/o/VIDEO_TS/VTS_50_0.IFO", "/o/pgc.bit"})
    EXPECT_TRUE(has(every, name)) << name;
  const std::vector<std::string> one = CIfoBuilder::FilesTouched("/o/", 1);
  EXPECT_TRUE(has(one, "/o/VIDEO_TS/VTS_01_9.VOB"));
  EXPECT_FALSE(has(one, "/o/VIDEO_TS/VTS_02_1.VOB"));
}

}  // namespace
}  // namespace plovdek
