// The verifier on our own builds, on deliberately broken copies of one, and
// on the open pipeline's output for the same input.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iostream>

#include "CheckSupport.h"
#include "platform/ByteWriter.h"
#include "support/TestSupport.h"
#include "video/PackFormats.h"

namespace plovdek {
namespace {

using test::CheckRun;
using test::TempDir;

constexpr size_t kSector = 2048;

// The sample built once for the whole program.
class GoodBuild {
 public:
  static const GoodBuild& Get() {
    static GoodBuild build;
    return build;
  }
  std::string folder() const { return dir_ / "good"; }
  bool built = false;

 private:
  GoodBuild() { built = test::BuildWithTool("ntsc.m2v", "ac3-48k-stereo.ac3", folder()); }
  TempDir dir_;
};

std::string Vob(const std::string& folder) {
  return folder + "/VIDEO_TS/VTS_01_1.VOB";
}

// The sectors of the title VOB whose pack holds stream code `code`.
std::vector<size_t> PacksOf(const std::vector<uint8_t>& vob, uint8_t code) {
  std::vector<size_t> sectors;
  for (size_t s = 0; s + 1 < vob.size() / kSector + 1; ++s)
    if (vob[s * kSector + 17] == code) sectors.push_back(s);
  return sectors;
}

void EditFile(const std::string& path, const std::function<void(std::vector<uint8_t>&)>& edit) {
  auto bytes = test::ReadAll(path);
  edit(bytes);
  test::WriteAll(path, bytes);
}

void EditVob(const std::string& folder, const std::function<void(std::vector<uint8_t>&)>& edit) {
  EditFile(Vob(folder), edit);
}

std::span<uint8_t> Pack(std::vector<uint8_t>& vob, size_t sector) {
  return std::span<uint8_t>(vob).subspan(sector * kSector, kSector);
}

struct BrokenCase {
  const char* name;
  const char* field;  // the finding that must name it
  std::function<void(const std::string& folder)> breakIt;
};

const BrokenCase kBroken[] = {
    {"NavigationPackField", "NV_PCK_LBN (DSI)",
     [](const std::string& d) {
       EditVob(d, [](auto& v) {
         auto nav = PacksOf(v, vob::kSystemHeaderCode);
         ByteWriter(Pack(v, nav[1])).Be32(vob::kDsiOffset + vob::NV_PCK_LBN_DSI, 7);
       });
     }},
    {"CellElapsedTime", "C_ELTM (DSI)",
     [](const std::string& d) {
       EditVob(d, [](auto& v) {
         auto nav = PacksOf(v, vob::kSystemHeaderCode);
         ByteWriter(Pack(v, nav[2])).Be32(vob::kDsiOffset + vob::C_ELTM_DSI, 0x000000C1);
       });
     }},
    {"VobuEndAddress", "VOBU_EA",
     [](const std::string& d) {
       EditVob(d, [](auto& v) {
         auto nav = PacksOf(v, vob::kSystemHeaderCode);
         auto w = ByteWriter(Pack(v, nav[1]));
         w.Be32(vob::kDsiOffset + vob::VOBU_EA,
                ByteReader(Pack(v, nav[1])).Be32(vob::kDsiOffset + vob::VOBU_EA) + 1);
       });
     }},
    {"SecondReferenceEnd", "VOBU_2NDREF_EA",
     [](const std::string& d) {
       EditVob(d, [](auto& v) {
         auto nav = PacksOf(v, vob::kSystemHeaderCode);
         auto w = ByteWriter(Pack(v, nav[1]));
         w.Be32(vob::kDsiOffset + vob::VOBU_2NDREF_EA,
                ByteReader(Pack(v, nav[1])).Be32(vob::kDsiOffset + vob::VOBU_2NDREF_EA) + 1);
       });
     }},
    {"SearchEntry", "VOBU_SRI",
     [](const std::string& d) {
       EditVob(d, [](auto& v) {
         auto nav = PacksOf(v, vob::kSystemHeaderCode);
         ByteWriter(Pack(v, nav[0])).Be32(vob::kDsiOffset + vob::VOBU_SRI + 4 * 19, 0x80000001);
       });
     }},
    {"ScrMovedBack", "SCR",
     [](const std::string& d) {
       EditVob(d, [](auto& v) { vob::WriteClockReference(Pack(v, 12), {10, 0}); });
     }},
    {"AudioFrameCutShort", "audio frame",
     [](const std::string& d) {
       EditVob(d, [](auto& v) {
         // 200 bytes of an AC-3 pack's payload become a padding packet.
         auto audio = PacksOf(v, vob::kPrivateStream1Code);
         auto p = Pack(v, audio[audio.size() / 2]);
         const uint16_t length = ByteReader(p).Be16(vob::kPesPacketLength);
         ByteWriter(p).Be16(vob::kPesPacketLength, static_cast<uint16_t>(length - 200));
         vob::WritePadding(p, kSector - 200);
       });
     }},
    {"SequenceEndTimeWithoutEndCode", "VOBU_SE_E_PTM",
     [](const std::string& d) {
       EditVob(d, [](auto& v) {
         auto nav = PacksOf(v, vob::kSystemHeaderCode);
         ByteWriter(Pack(v, nav[1])).Be32(vob::kPciOffset + vob::VOBU_SE_E_PTM, 98093);
       });
     }},
    {"SequenceEndTimeOfTheLastVobu", "VOBU_SE_E_PTM",
     [](const std::string& d) {
       EditVob(d, [](auto& v) {
         auto last = Pack(v, PacksOf(v, vob::kSystemHeaderCode).back());
         const uint32_t end = ByteReader(last).Be32(vob::kPciOffset + vob::VOBU_SE_E_PTM);
         ByteWriter(last).Be32(vob::kPciOffset + vob::VOBU_SE_E_PTM, end - 3003);
       });
     }},
    {"PackShortened", "pack_start_code",
     [](const std::string& d) {
       EditVob(d, [](auto& v) {
         const auto at = static_cast<ptrdiff_t>(40 * kSector + 1000);
         v.erase(v.begin() + at, v.begin() + at + 100);
       });
     }},
    {"BackupDiffers", "backup copy",
     [](const std::string& d) {
       EditFile(d + "/VIDEO_TS/VTS_01_0.BUP", [](auto& b) { b[0x300] ^= 0x5A; });
     }},
    {"CellAddressSector", "VTS_C_ADT C_VOBU_EA",
     [](const std::string& d) {
       EditFile(d + "/VIDEO_TS/VTS_01_0.IFO", [](auto& b) {
         const uint32_t table = ByteReader(b).Be32(0xE0) * kSector;
         ByteWriter(b).Be32(table + 16, ByteReader(b).Be32(table + 16) - 3);
       });
     }},
    {"VobuAddressMap", "VTS_VOBU_ADMAP VOBU_SA",
     [](const std::string& d) {
       EditFile(d + "/VIDEO_TS/VTS_01_0.IFO", [](auto& b) {
         const uint32_t table = ByteReader(b).Be32(0xE4) * kSector;
         ByteWriter(b).Be32(table + 8, ByteReader(b).Be32(table + 8) + 1);
       });
     }},
    {"VideoAttributes", "aspect_ratio_information",
     [](const std::string& d) {
       for (const char* f : {"/VIDEO_TS/VTS_01_0.IFO", "/VIDEO_TS/VTS_01_0.BUP"})
         EditFile(d + f, [](auto& b) { b[0x200] = static_cast<uint8_t>(b[0x200] | 0x0C); });
     }},
};

void PrintTo(const BrokenCase& c, std::ostream* os) {
  *os << c.name;
}

class BrokenCopy : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenCopy, ProducesTheFindingThatNamesIt) {
  const GoodBuild& good = GoodBuild::Get();
  ASSERT_TRUE(good.built);
  const CheckRun before = test::RunCheck(good.folder());
  ASSERT_EQ(before.result.readable, 1) << before.Listing();

  TempDir dir;
  const std::string copy = dir / "copy";
  test::CopyTree(good.folder(), copy);
  GetParam().breakIt(copy);
  const CheckRun after = test::RunCheck(copy);
  EXPECT_EQ(after.status, 1);
  const auto was = before.Fields();
  const auto now = after.Fields();
  const std::string field = GetParam().field;
  const int countBefore = was.count(field) ? was.at(field) : 0;
  const int countAfter = now.count(field) ? now.at(field) : 0;
  EXPECT_GT(countAfter, countBefore) << "no new finding of " << field << " in\n" << after.Listing();
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenCopy, testing::ValuesIn(kBroken),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GoodCopy, FindingsAreRecordedAndNamePlaces) {
  const GoodBuild& good = GoodBuild::Get();
  ASSERT_TRUE(good.built);
  TempDir dir;
  const CheckRun run = test::RunCheck(good.folder(), dir / "plot.svg");
  ASSERT_EQ(run.result.readable, 1);
  EXPECT_EQ(run.result.errors + run.result.warnings + run.result.infos,
            static_cast<int>(run.findings.size()));
  // The facts: both buffers and the rates.
  int facts = 0;
  for (const auto& f : run.findings) {
    EXPECT_FALSE(f.field.empty()) << f.text;
    EXPECT_FALSE(f.text.empty());
    if (f.severity == PLOVDEK_CHECK_INFO) ++facts;
  }
  EXPECT_GE(facts, 4) << run.Listing();
  const auto svg = test::ReadAll(dir / "plot.svg");
  const std::string text(svg.begin(), svg.end());
  EXPECT_NE(text.find("<svg"), std::string::npos);
  EXPECT_NE(text.find("video decoder buffer"), std::string::npos);
  EXPECT_NE(text.find("data rate"), std::string::npos);
  std::cout << "[ findings ] ntsc.m2v + ac3-48k-stereo.ac3:\n" << run.Listing();
}

TEST(GoodCopy, ASplitTitleReadsAsOneStream) {
  const GoodBuild& good = GoodBuild::Get();
  ASSERT_TRUE(good.built);
  TempDir dir;
  const std::string copy = dir / "split";
  test::CopyTree(good.folder(), copy);
  // Cut the title before its third navigation pack into two parts.
  auto vob = test::ReadAll(Vob(copy));
  const size_t cut = PacksOf(vob, vob::kSystemHeaderCode)[2] * kSector;
  test::WriteAll(Vob(copy),
                 std::vector<uint8_t>(vob.begin(), vob.begin() + static_cast<ptrdiff_t>(cut)));
  test::WriteAll(copy + "/VIDEO_TS/VTS_01_2.VOB",
                 std::vector<uint8_t>(vob.begin() + static_cast<ptrdiff_t>(cut), vob.end()));
  const CheckRun whole = test::RunCheck(good.folder());
  const CheckRun split = test::RunCheck(copy);
  ASSERT_EQ(split.result.readable, 1);
  // The same rules broken (the counts differ: each part has its own
  // allowance of findings per field before they are summed up).
  auto keys = [](const CheckRun& r) {
    std::vector<std::string> k;
    for (const auto& [field, n] : r.Fields()) k.push_back(field);
    return k;
  };
  EXPECT_EQ(keys(split), keys(whole)) << split.Listing();
  bool namesSecondPart = false;
  for (const auto& f : split.findings)
    namesSecondPart = namesSecondPart || f.file == "VTS_01_2.VOB";
  EXPECT_TRUE(namesSecondPart || whole.Fields().empty()) << split.Listing();
}

TEST(Check, RefusesWhatIsNoDisc) {
  TempDir dir;
  EXPECT_EQ(test::RunCheck(dir / "missing").status, 1);
  EXPECT_EQ(test::RunCheck(dir.path()).status, 1);
  EXPECT_EQ(test::RunCheck(dir.path()).result.readable, 0);
  test::WriteAll(dir / "junk.iso", std::vector<uint8_t>(100000, 0x11));
  EXPECT_EQ(test::RunCheck(dir / "junk.iso").status, 1);
  PlovdekCheckArgs tooSmall{};
  tooSmall.size = 4;
  EXPECT_EQ(PlovdekCheck(&tooSmall, nullptr), 2);
  EXPECT_EQ(PlovdekCheck(nullptr, nullptr), 2);
}

TEST(Check, ToolExitStatusAndJsonLines) {
  const GoodBuild& good = GoodBuild::Get();
  ASSERT_TRUE(good.built);
  const std::string tool = test::ShellQuote(PLOVDEK_CLI);
  EXPECT_EQ(test::RunCommand(tool + " check 2>/dev/null"), 2);
  EXPECT_EQ(test::RunCommand(tool + " check --bogus x 2>/dev/null"), 2);
  EXPECT_EQ(test::RunCommand(tool + " check /nonexistent/x >/dev/null 2>&1"), 1);
  std::string out;
  const int status = test::RunCommand(
      tool + " check --json " + test::ShellQuote(good.folder()) + " 2>/dev/null", &out);
  const CheckRun run = test::RunCheck(good.folder());
  EXPECT_EQ(status, run.result.errors ? 1 : 0);
  size_t lines = 0;
  for (size_t at = 0; (at = out.find('\n', at)) != std::string::npos; ++at) ++lines;
  EXPECT_EQ(lines, run.findings.size() + 1) << out;
  EXPECT_NE(out.find("{\"summary\":true,\"errors\":" + std::to_string(run.result.errors)),
            std::string::npos)
      << out;
}

// Every fixture video with every kind of audio, built and read back: no
// crash, a readable disc, and no error but the input's own breach of the DVD
// rules (its frame rate, its GOP length), which the build warns about.
struct FixtureCase {
  std::string video;
  std::string audio;
};

void PrintTo(const FixtureCase& c, std::ostream* os) {
  *os << c.video << " + " << (c.audio.empty() ? "no audio" : c.audio);
}

std::vector<FixtureCase> FixtureCases() {
  std::vector<FixtureCase> cases = {{"ntsc.m2v", ""},
                                    {"ntsc.m2v", "ac3-48k-51.ac3"},
                                    {"ntsc.m2v", "ac3-wrapped.ac3"},
                                    {"ntsc.m2v", "pcm-48k-mono.wav"}};
  for (const char* video : {"ntsc.m2v", "pal.m2v", "pulldown.m2v", "film.m2v", "lowrate.m2v",
                            "bigfirst.m2v", "everyother.m2v", "longgop.m2v", "opengop.m2v"})
    for (const char* audio :
         {"ac3-48k-stereo.ac3", "mp2-48k-stereo.mp2", "pcm-48k-stereo.wav", "pcm-48k-stereo.aiff"})
      cases.push_back({video, audio});
  return cases;
}

// The rule a fixture breaks by design.
std::string OwnBreach(const std::string& video) {
  if (video == "film.m2v") return "frame_rate_code";  // 23.976 coded
  if (video == "longgop.m2v") return "GOP length";    // GOPs of 22 to 24 pictures
  return {};
}

class Fixture : public testing::TestWithParam<FixtureCase> {};

TEST_P(Fixture, BuildReadsBackWithoutErrors) {
  const FixtureCase& c = GetParam();
  TempDir dir;
  const std::string out = dir / "dvd";
  const std::string iso = dir / "dvd.iso";
  if (!test::BuildWithTool(c.video, c.audio, out, iso))
    GTEST_SKIP() << "the tool does not build this fixture";
  for (const std::string& disc : {out, iso}) {
    SCOPED_TRACE(disc == iso ? "image" : "folder");
    const CheckRun run = test::RunCheck(disc);
    if (disc == iso && run.result.readable == 0) continue;  // images need the image reader
    ASSERT_EQ(run.result.readable, 1) << run.Listing();
    EXPECT_TRUE(run.status == 0 || run.status == 1);
    for (const test::Finding& f : run.findings)
      if (f.severity == PLOVDEK_CHECK_ERROR) {
        EXPECT_EQ(f.field, OwnBreach(c.video)) << f.text;
      }
  }
}

INSTANTIATE_TEST_SUITE_P(All, Fixture, testing::ValuesIn(FixtureCases()), [](const auto& info) {
  std::string name = info.param.video + "_" + info.param.audio;
  for (char& ch : name)
    if (!isalnum(static_cast<unsigned char>(ch))) ch = '_';
  return name;
});

// Two fixture streams joined, the first ending with its sequence_end_code:
// the VOBU that holds the code inside the title gives the end of its
// pictures as VOBU_SE_E_PTM, as the last VOBU does, and the verifier reads
// every VOBU's field without an error.
TEST(JoinedStreams, TheSequenceEndInsideTheTitleIsTimed) {
  TempDir dir;
  auto joined = test::ReadAll(test::DataPath("pulldown.m2v"));
  const std::vector<uint8_t> sequenceEnd = {0x00, 0x00, 0x01, 0xB7};
  ASSERT_TRUE(std::equal(sequenceEnd.begin(), sequenceEnd.end(), joined.end() - 4));
  const size_t once = joined.size();
  joined.insert(joined.end(), joined.begin(), joined.begin() + static_cast<ptrdiff_t>(once));
  test::WriteAll(dir / "joined.m2v", joined);
  const std::string out = dir / "dvd";
  ASSERT_EQ(test::RunCommand(test::ShellQuote(PLOVDEK_CLI) + " -q -y --no-check " +
                             test::ShellQuote(dir / "joined.m2v") + " " +
                             test::ShellQuote(test::DataPath("ac3-48k-stereo.ac3")) + " -o " +
                             test::ShellQuote(out) + " >/dev/null 2>&1"),
            0);
  const CheckRun run = test::RunCheck(out);
  EXPECT_EQ(run.status, 0) << run.Listing();
  EXPECT_FALSE(run.Has("VOBU_SE_E_PTM")) << run.Listing();
  auto v = test::ReadAll(Vob(out));
  std::vector<size_t> ending;
  const auto nav = PacksOf(v, vob::kSystemHeaderCode);
  for (size_t k = 0; k < nav.size(); ++k) {
    const vob::NavigationData d = vob::ReadNavigationFields(Pack(v, nav[k]));
    if (d.sequenceEndPtm == 0) continue;
    ending.push_back(k);
    EXPECT_EQ(d.sequenceEndPtm, d.vobuEndPtm) << "VOBU " << k;
  }
  ASSERT_EQ(ending.size(), 2u);
  EXPECT_EQ(ending.back(), nav.size() - 1);
  EXPECT_EQ(ending.front(), nav.size() / 2 - 1);
}

// The open pipeline on the same input: mplex, dvdauthor, genisoimage.
TEST(OpenPipeline, ReadsWithoutACrashAndShowsItsKnownDeviations) {
  for (const char* tool : {"mplex", "dvdauthor", "genisoimage"})
    if (!test::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  TempDir dir;
  const std::string q = test::ShellQuote(dir.path());
  const std::string script =
      "cd " + q + " && export VIDEO_FORMAT=NTSC && mplex -f 8 -o x.mpg " +
      test::ShellQuote(test::DataPath("ntsc.m2v")) + " " +
      test::ShellQuote(test::DataPath("ac3-48k-stereo.ac3")) +
      " && dvdauthor -o d -t x.mpg && dvdauthor -o d -T && genisoimage -quiet -dvd-video -o "
      "x.iso d";
  ASSERT_EQ(test::RunCommand("(" + script + ") >/dev/null 2>&1"), 0);
  const CheckRun folder = test::RunCheck(dir / "d");
  ASSERT_EQ(folder.result.readable, 1) << folder.Listing();
  // Its search entries point one VOBU short.
  EXPECT_TRUE(folder.Has("VOBU_SRI")) << folder.Listing();
  std::cout << "[ findings ] mplex + dvdauthor (folder):\n" << folder.Listing();
  const CheckRun image = test::RunCheck(dir / "x.iso");
  EXPECT_TRUE(image.status == 0 || image.status == 1);
  std::cout << "[ findings ] mplex + dvdauthor + genisoimage (image):\n" << image.Listing();
}

// Another tool's disc with menus, two title sets and a title of two cells
// in two program chains: every VOB is read, each against its own tables.
TEST(OpenPipeline, ReadsMenusAndSeveralTitleSets) {
  for (const char* tool : {"mplex", "dvdauthor"})
    if (!test::HaveProgram(tool)) GTEST_SKIP() << tool << " is not installed";
  TempDir dir;
  test::WriteAll(dir / "disc.xml", [] {
    const std::string xml =
        "<dvdauthor dest=\"m\"><vmgm><menus><pgc><vob file=\"x.mpg\"/>"
        "<post>jump titleset 1 menu;</post></pgc></menus></vmgm>"
        "<titleset><menus><pgc entry=\"root\"><vob file=\"x.mpg\"/><post>jump title 1;</post>"
        "</pgc></menus><titles><pgc><vob file=\"x.mpg\"/><vob file=\"x.mpg\"/>"
        "<post>jump title 2;</post></pgc><pgc><vob file=\"x.mpg\"/></pgc></titles></titleset>"
        "<titleset><titles><pgc><vob file=\"x.mpg\"/></pgc></titles></titleset></dvdauthor>";
    return std::vector<uint8_t>(xml.begin(), xml.end());
  }());
  const std::string script = "cd " + test::ShellQuote(dir.path()) +
                             " && export VIDEO_FORMAT=NTSC && mplex -f 8 -o x.mpg " +
                             test::ShellQuote(test::DataPath("ntsc.m2v")) + " " +
                             test::ShellQuote(test::DataPath("ac3-48k-stereo.ac3")) +
                             " && dvdauthor -x disc.xml";
  ASSERT_EQ(test::RunCommand("(" + script + ") >/dev/null 2>&1"), 0);
  const CheckRun run = test::RunCheck(dir / "m");
  ASSERT_EQ(run.result.readable, 1) << run.Listing();
  std::map<std::string, int> facts;  // per file
  for (const auto& f : run.findings)
    if (f.severity == PLOVDEK_CHECK_INFO) ++facts[f.file];
  for (const char* vob : {"VIDEO_TS.VOB", "VTS_01_0.VOB", "VTS_01_1.VOB", "VTS_02_1.VOB"})
    EXPECT_GT(facts[vob], 0) << vob << " was not read:\n" << run.Listing();
  // No table of one set is held against another's.
  EXPECT_FALSE(run.Has("VTS_C_ADT")) << run.Listing();
  EXPECT_FALSE(run.Has("VTS_VOBU_ADMAP")) << run.Listing();
  EXPECT_FALSE(run.Has("TT_SRPT TITLE_SET_SECTOR")) << run.Listing();
}

}  // namespace
}  // namespace plovdek
