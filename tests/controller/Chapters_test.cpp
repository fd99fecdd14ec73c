// Chapters and the time map of whole builds, as the players' libraries read
// and play them: libdvdread (tests/tools/dvd_ifo_dump), lsdvd and libdvdnav
// (tests/tools/dvdnav_play). The title is made with ffmpeg: 42 s at 352x480
// in GOPs of 12 pictures, 106 VOBUs, enough for 99 chapters.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "controller/BuildController.h"
#include "platform/Messages.h"
#include "support/OneTitle.h"
#include "support/TestSupport.h"
#include "video/PackFormats.h"

namespace plovdek {
namespace {

using Fields = std::map<std::string, std::string>;
using test::RunCommand;
using test::ShellQuote;

const std::string kIfoDump = std::string(PLOVDEK_TEST_TOOLS) + "/dvd_ifo_dump";
const std::string kPlay = std::string(PLOVDEK_TEST_TOOLS) + "/dvdnav_play";
constexpr uint64_t kPictures = 1260;
constexpr uint32_t kPicturePeriod = 3003;

Fields ParseFields(const std::string& text) {
  Fields fields;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    const size_t space = line.find(' ');
    if (space != std::string::npos) fields[line.substr(0, space)] = line.substr(space + 1);
  }
  return fields;
}

std::vector<std::vector<std::string>> Lines(const std::string& text, const std::string& key) {
  std::vector<std::vector<std::string>> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (!w.empty() && w[0] == key) lines.push_back(w);
  }
  return lines;
}

// What the navigation pack of each VOBU of a title VOB says: its sector, its
// first picture counted from the title's, its cell, C_ELTM and VOBU_SRI.
struct Nav {
  uint32_t lbn;
  uint64_t startPicture;
  uint8_t cell;
  uint64_t elapsedPictures;
  vob::SearchEntries search;
};
std::vector<Nav> ReadNavigation(const std::string& vob) {
  const std::vector<uint8_t> bytes = test::ReadAll(vob);
  std::vector<Nav> navs;
  for (size_t at = 0; at + vob::kPackSize <= bytes.size(); at += vob::kPackSize) {
    const std::span<const uint8_t> pack(bytes.data() + at, vob::kPackSize);
    if (!vob::IsNavigationPack(pack)) continue;
    const vob::NavigationData d = vob::ReadNavigationPack(pack);
    const uint64_t start = (d.vobuStartPtm - d.vobVideoStartPtm) / kPicturePeriod;
    navs.push_back(
        {d.lbn, start, d.cellIdn, vob::CellElapsedPictures(d.cellElapsedTime), d.search});
  }
  return navs;
}

// Seconds on the clock of the playback times (30 pictures a second).
double Seconds(uint64_t pictures) {
  return static_cast<double>(pictures) / 30.0;
}

class Chapters : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!test::HaveProgram("ffmpeg")) return;
    input_ = std::make_unique<test::TempDir>();
    const std::string command =
        "ffmpeg -hide_banner -loglevel error -y -f lavfi -i "
        "'testsrc=size=352x480:rate=30000/1001,format=yuv420p' -frames:v " +
        std::to_string(kPictures) +
        " -c:v mpeg2video -b:v 400k -maxrate 2000k -bufsize 1835k -g 12 -bf 2 "
        "-sc_threshold 1000000000 -aspect 4:3 -f mpeg2video " +
        ShellQuote(*input_ / "title.m2v");
    if (RunCommand(command) != 0) {
      input_.reset();
      return;
    }
    // The VOBUs as a build of one chapter lays them out; chapters do not move them.
    test::TempDir out;
    test::RecordingHost recorder;
    recorder.answers = {kAnswerYes};
    CBuildController controller(recorder.host());
    test::OneTitle(controller).videoPath = *input_ / "title.m2v";
    controller.outputFolder = out.path();
    controller.RunBuild(3);
    vobus_ = ReadNavigation(out / "VIDEO_TS/VTS_01_1.VOB");
  }
  static void TearDownTestSuite() { input_.reset(); }

  void SetUp() override {
    if (!input_) GTEST_SKIP() << "ffmpeg cannot make the title";
    ASSERT_GE(vobus_.size(), 100u);
  }
  // The time where VOBU k starts, and where the VOBU that shows second t starts.
  static double VobuSeconds(size_t k) { return Seconds(vobus_.at(k).startPicture); }
  static size_t VobuAt(double seconds) {
    size_t k = 0;
    while (k + 1 < vobus_.size() && VobuSeconds(k + 1) <= seconds + 1e-9) ++k;
    return k;
  }

  // Builds the title with the chapters given; the ids of the messages shown.
  std::vector<int> Build(std::vector<double> times, double every = 0, bool timeMap = true) {
    recorder_.answers = {kAnswerYes};
    CBuildController controller(recorder_.host());
    test::OneTitle(controller).videoPath = *input_ / "title.m2v";
    controller.outputFolder = out_.path();
    test::OneTitle(controller).chapters.times = std::move(times);
    test::OneTitle(controller).chapters.interval = every;
    controller.writeTimeMap = timeMap;
    controller.RunBuild(3);
    return recorder_.Ids();
  }
  std::string Run(const std::string& tool, const std::string& arguments = "") {
    std::string said;
    EXPECT_EQ(RunCommand(ShellQuote(tool) + " " + ShellQuote(out_.path()) + " " + arguments +
                             " 2>/dev/null",
                         &said),
              0)
        << said;
    return said;
  }
  // What ifoOpen read; its own checks stay silent.
  Fields IfoFields() {
    std::string said;
    EXPECT_EQ(RunCommand(ShellQuote(kIfoDump) + " " + ShellQuote(out_.path()) + " 2>&1", &said), 0);
    for (const char* complaint : {"CHECK_VALUE", "Zero check", "failed", "Invalid"})
      EXPECT_EQ(said.find(complaint), std::string::npos) << said;
    return ParseFields(said);
  }
  std::string Vob() const { return out_ / "VIDEO_TS/VTS_01_1.VOB"; }

  static std::unique_ptr<test::TempDir> input_;
  static std::vector<Nav> vobus_;
  test::TempDir out_;
  test::RecordingHost recorder_;
};

std::unique_ptr<test::TempDir> Chapters::input_;
std::vector<Nav> Chapters::vobus_;

TEST_F(Chapters, EveryTableDescribesTheChaptersAsLibdvdreadReadsThem) {
  if (!test::Exists(kIfoDump)) GTEST_SKIP() << "built without libdvdread";
  // Chapters at VOBUs 0, 10, 25 and the last: a time just before a VOBU's
  // start starts the chapter there, one exactly on it too.
  const size_t last = vobus_.size() - 1;
  ASSERT_EQ(Build({VobuSeconds(10) - 0.1, VobuSeconds(25), VobuSeconds(last)}).back(),
            kMsgFileSetBuilt);
  const std::vector<Nav> navs = ReadNavigation(Vob());
  ASSERT_EQ(navs.size(), vobus_.size());
  const size_t kVobus = navs.size();
  const Fields f = IfoFields();
  const size_t firsts[] = {0, 10, 25, last};
  EXPECT_EQ(f.at("tt_nr_of_ptts"), "4");
  EXPECT_EQ(f.at("ptt_nr_of_ptts"), "4");
  EXPECT_EQ(f.at("pgc_nr_of_programs"), "4");
  EXPECT_EQ(f.at("pgc_nr_of_cells"), "4");
  EXPECT_EQ(f.at("c_adt_entries"), "4");
  for (size_t c = 0; c < 4; ++c) {
    const std::string k = std::to_string(c + 1);
    const size_t first = firsts[c], end = c < 3 ? firsts[c + 1] : kVobus;
    EXPECT_EQ(f.at("ptt_" + k + "_pgcn"), "1");
    EXPECT_EQ(f.at("ptt_" + k + "_pgn"), k);
    EXPECT_EQ(f.at("program_" + k + "_cell"), k);
    EXPECT_EQ(f.at("cell_" + k + "_first_sector"), std::to_string(navs[first].lbn));
    EXPECT_EQ(f.at("cell_" + k + "_last_vobu_start_sector"), std::to_string(navs[end - 1].lbn));
    if (end < kVobus) {
      EXPECT_EQ(f.at("cell_" + k + "_last_sector"), std::to_string(navs[end].lbn - 1));
    }
    EXPECT_EQ(f.at("cell_" + k + "_cell_id"), k);
    EXPECT_EQ(f.at("c_adt_" + k + "_cell_id"), k);
    EXPECT_EQ(f.at("c_adt_" + k + "_start_sector"), f.at("cell_" + k + "_first_sector"));
    EXPECT_EQ(f.at("c_adt_" + k + "_last_sector"), f.at("cell_" + k + "_last_sector"));
    // The navigation packs count the cell and its time from the cell's start.
    for (size_t v = first; v < end; ++v) {
      EXPECT_EQ(navs[v].cell, c + 1) << "VOBU " << v;
      EXPECT_EQ(navs[v].elapsedPictures, navs[v].startPicture - navs[first].startPicture)
          << "VOBU " << v;
    }
    // No search entry points out of the cell: forward one at the cell's last
    // VOBU and back one at its first say "end of cell".
    EXPECT_EQ(navs[end - 1].search[20], 0x3FFFFFFFu) << "cell " << k;
    EXPECT_EQ(navs[first].search[21], 0x3FFFFFFFu) << "cell " << k;
  }
  // 42 s: 1-second units; entry i at (i + 1) s, each in the VOBU that plays then.
  EXPECT_EQ(f.at("tmap_tmu"), "1");
  const size_t seconds = kPictures / 30;
  ASSERT_EQ(f.at("tmap_nr_of_entries"), std::to_string(seconds));
  for (size_t i = 1; i <= seconds; ++i) {
    const size_t vobu = VobuAt(static_cast<double>(i));
    char expected[16];
    std::snprintf(expected, sizeof expected, "%08x", navs[vobu].lbn);
    EXPECT_EQ(f.at("tmap_entry_" + std::to_string(i)), expected) << "entry " << i;
  }
}

TEST_F(Chapters, LsdvdChapterLengthsAddUpToTheTitle) {
  if (!test::HaveProgram("lsdvd")) GTEST_SKIP() << "lsdvd is not installed";
  ASSERT_EQ(Build({5, 12.5, 30}).back(), kMsgFileSetBuilt);
  std::string out;
  ASSERT_EQ(RunCommand("lsdvd -c -d -Oy " + ShellQuote(out_.path()) + " 2>/dev/null", &out), 0);
  std::vector<double> lengths;
  for (size_t at = out.find("'length' : "); at != std::string::npos;
       at = out.find("'length' : ", at + 1))
    lengths.push_back(std::stod(out.substr(at + 11)));
  // The title, then its four chapters, then its four cells.
  ASSERT_EQ(lengths.size(), 9u) << out;
  const double title = Seconds(kPictures);
  EXPECT_NEAR(lengths[0], title, 0.002) << out;
  double sum = 0;
  for (size_t k = 1; k <= 4; ++k) sum += lengths[k];
  EXPECT_NEAR(sum, title, 0.002) << out;
  // Each chapter starts at the first VOBU at or after its time.
  auto start = [](double t) {
    return VobuSeconds(VobuAt(t - 1e-9) + (VobuSeconds(VobuAt(t)) < t - 1e-9));
  };
  const double starts[] = {0, start(5), start(12.5), start(30), title};
  for (size_t k = 1; k <= 4; ++k)
    EXPECT_NEAR(lengths[k], starts[k] - starts[k - 1], 0.002) << "chapter " << k << "\n" << out;
  for (size_t k = 1; k <= 4; ++k)
    EXPECT_NEAR(lengths[4 + k], lengths[k], 0.002) << "cell " << k << "\n" << out;
}

TEST_F(Chapters, LibdvdnavPlaysEachChapterFromItsVobuAndLoops) {
  if (!test::Exists(kPlay)) GTEST_SKIP() << "built without libdvdnav";
  ASSERT_EQ(Build({}, 10).back(), kMsgFileSetBuilt);  // chapters at 0, 10, 20, 30 and 40 s
  const std::vector<Nav> navs = ReadNavigation(Vob());
  std::vector<size_t> firsts = {0};
  for (double t : {10.0, 20.0, 30.0, 40.0}) {
    size_t k = VobuAt(t);
    if (VobuSeconds(k) < t - 1e-9) ++k;
    firsts.push_back(k);
  }

  // Part play lands on each chapter's first VOBU and is in that chapter.
  const auto parts = Lines(Run(kPlay, "--parts 5"), "partplay");
  ASSERT_EQ(parts.size(), 5u);
  for (size_t k = 0; k < 5; ++k) {
    EXPECT_EQ(parts[k][2], std::to_string(navs[firsts[k]].lbn)) << "part " << k + 1;
    EXPECT_EQ(parts[k][3], std::to_string(k + 1)) << "part " << k + 1;
  }

  // Playing through meets every VOBU once, in the chapter it belongs to, and
  // starts again at chapter 1.
  const std::string played = Run(kPlay);
  const Fields f = ParseFields(played);
  EXPECT_EQ(f.at("looped"), "1") << played;
  std::vector<uint32_t> lbns;
  std::string part;
  size_t wrong = 0;
  std::istringstream in(played);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("part ", 0) == 0) part = line.substr(5);
    if (line.rfind("nav ", 0) != 0) continue;
    lbns.push_back(static_cast<uint32_t>(std::stoul(line.substr(4))));
    const size_t v = lbns.size() - 1;
    const auto chapter =
        static_cast<size_t>(std::upper_bound(firsts.begin(), firsts.end(), v) - firsts.begin());
    if (v < navs.size() && part != std::to_string(chapter)) ++wrong;
  }
  ASSERT_EQ(lbns.size(), navs.size()) << played;
  for (size_t v = 0; v < navs.size(); ++v) EXPECT_EQ(lbns[v], navs[v].lbn);
  EXPECT_EQ(wrong, 0u) << played;

  // A time search lands within one VOBU of the time asked.
  const double asked[] = {3, 9.9, 10, 21.7, 33.3, 41};
  std::string times;
  for (double t : asked) times += (times.empty() ? "" : ",") + std::to_string(t);
  const auto found = Lines(Run(kPlay, "--times " + times), "timesearch");
  ASSERT_EQ(found.size(), std::size(asked));
  for (size_t i = 0; i < found.size(); ++i) {
    const auto lbn = static_cast<uint32_t>(std::stoul(found[i][2]));
    const auto at =
        std::find_if(navs.begin(), navs.end(), [&](const Nav& n) { return n.lbn == lbn; });
    ASSERT_NE(at, navs.end()) << "no VOBU at " << lbn;
    // The VOBU that shows the time asked, or one beside it.
    const auto landed = static_cast<long>(at - navs.begin());
    EXPECT_LE(std::labs(landed - static_cast<long>(VobuAt(asked[i]))), 1) << "asked " << asked[i];
  }
}

TEST_F(Chapters, NinetyNineChaptersOneOnEachOfTheLastVobus) {
  if (!test::Exists(kIfoDump)) GTEST_SKIP() << "built without libdvdread";
  std::vector<double> times;
  for (size_t k = vobus_.size() - 98; k < vobus_.size(); ++k) times.push_back(VobuSeconds(k));
  ASSERT_EQ(Build(times).back(), kMsgFileSetBuilt);
  const Fields f = IfoFields();
  EXPECT_EQ(f.at("tt_nr_of_ptts"), "99");
  EXPECT_EQ(f.at("pgc_nr_of_cells"), "99");
  EXPECT_EQ(f.at("cell_99_first_sector"), f.at("cell_99_last_vobu_start_sector"));
  char lastTime[32];  // the pictures of the last VOBU
  std::snprintf(lastTime, sizeof lastTime, "00:00:00.%02x",
                0xC0 + static_cast<unsigned>((kPictures - vobus_.back().startPicture) / 10 * 16 +
                                             (kPictures - vobus_.back().startPicture) % 10));
  EXPECT_EQ(f.at("cell_99_playback_time"), lastTime);
  if (test::Exists(kPlay)) {
    const auto parts = Lines(Run(kPlay, "--parts 99"), "partplay");
    ASSERT_EQ(parts.size(), 99u);
    EXPECT_EQ(parts[98][2], f.at("cell_99_first_sector"));
    EXPECT_EQ(parts[98][3], "99");
  }
}

// The disc image carries the chapters and the time map as the folder does.
TEST_F(Chapters, TheImageHoldsTheChaptersAsTheFolderDoes) {
  if (!test::Exists(kIfoDump) || !test::Exists(kPlay)) GTEST_SKIP() << "built without the players";
  recorder_.answers = {kAnswerYes};
  CBuildController controller(recorder_.host());
  test::OneTitle(controller).videoPath = *input_ / "title.m2v";
  controller.outputFolder = out_ / "dvd/";
  controller.imagePath = out_ / "dvd.iso";
  controller.disc.label = "CHAPTERS";
  test::OneTitle(controller).chapters.times = {10, 20, 30};
  controller.writeTimeMap = true;
  controller.RunBuild(4);
  ASSERT_TRUE(test::Exists(out_ / "dvd.iso"));
  auto run = [](const std::string& tool, const std::string& path, const std::string& arguments) {
    std::string said;
    EXPECT_EQ(
        RunCommand(ShellQuote(tool) + " " + ShellQuote(path) + arguments + " 2>/dev/null", &said),
        0);
    return said;
  };
  Fields folder = ParseFields(run(kIfoDump, out_ / "dvd", ""));
  Fields image = ParseFields(run(kIfoDump, out_ / "dvd.iso", ""));
  EXPECT_EQ(image.at("tt_nr_of_ptts"), "4");
  EXPECT_EQ(image, folder);
  EXPECT_EQ(Lines(run(kPlay, out_ / "dvd.iso", " --parts 4"), "partplay"),
            Lines(run(kPlay, out_ / "dvd", " --parts 4"), "partplay"));
}

// The verifier finds no error in builds of 1, 2 and 99 chapters, nor with a
// chapter on the last VOBU.
TEST_F(Chapters, TheVerifierFindsNoError) {
  std::string help;
  if (RunCommand(ShellQuote(PLOVDEK_CLI) + " check --help 2>&1", &help) != 0 ||
      help.find("plovdek check") == std::string::npos)
    GTEST_SKIP() << "the tool has no verifier";
  std::vector<double> ninetyNine;
  for (size_t k = vobus_.size() - 98; k < vobus_.size(); ++k) ninetyNine.push_back(VobuSeconds(k));
  const std::vector<double> cases[] = {{}, {20}, ninetyNine, {VobuSeconds(vobus_.size() - 1)}};
  for (const std::vector<double>& times : cases) {
    test::TempDir out;
    recorder_.answers = {kAnswerYes};
    CBuildController controller(recorder_.host());
    test::OneTitle(controller).videoPath = *input_ / "title.m2v";
    controller.outputFolder = out.path();
    test::OneTitle(controller).chapters.times = times;
    controller.writeTimeMap = true;
    controller.RunBuild(3);
    ASSERT_EQ(recorder_.Ids().back(), kMsgFileSetBuilt);
    std::string said;
    EXPECT_EQ(RunCommand(ShellQuote(PLOVDEK_CLI) + " check -q " + ShellQuote(out.path()) + " 2>&1",
                         &said),
              0)
        << times.size() + 1 << " chapters:\n"
        << said;
  }
}

TEST_F(Chapters, TimesThatCannotBeKept) {
  // Two times in one VOBU make one chapter, with a warning.
  std::vector<int> ids = Build({5.0, 5.1});
  ASSERT_EQ(ids.back(), kMsgFileSetBuilt);
  EXPECT_EQ(std::count(ids.begin(), ids.end(), kMsgChaptersMerged), 1);
  const std::string warning = recorder_.messages[ids.size() - 2].text;
  EXPECT_NE(warning.find("0:05 and 0:05.100"), std::string::npos) << warning;

  struct Case {
    std::vector<double> times;
    double every;
    const char* named;  // in the message
    bool written;       // whether the title VOB was multiplexed first
  };
  const Case cases[] = {
      {{10, 43}, 0, "0:43", true},         // past the end
      {{10, 41.99}, 0, "0:41.990", true},  // after the last VOBU's start
      {{10, 5}, 0, "0:05", false},         // out of order
      {{-1}, 0, "-1", false},
      {{}, 0.1, "chapters asked", true},  // more than 99
  };
  for (const Case& c : cases) {
    test::RecordingHost recorder;
    recorder.answers = {kAnswerYes};
    CBuildController controller(recorder.host());
    test::TempDir out;
    test::OneTitle(controller).videoPath = *input_ / "title.m2v";
    controller.outputFolder = out.path();
    test::OneTitle(controller).chapters.times = c.times;
    test::OneTitle(controller).chapters.interval = c.every;
    controller.writeTimeMap = true;
    controller.RunBuild(3);
    ASSERT_FALSE(recorder.messages.empty());
    const test::ShownMessage& last = recorder.messages.back();
    EXPECT_EQ(last.id, kMsgChapterTimes) << c.named;
    EXPECT_NE(last.text.find(c.named), std::string::npos) << last.text;
    EXPECT_FALSE(test::Exists(out / "VIDEO_TS/VTS_01_1.VOB")) << c.named;
    EXPECT_FALSE(test::Exists(out / "VIDEO_TS/VTS_01_0.IFO")) << c.named;
    (void)c.written;
  }
}

// Without the new call's time map and chapters the file set is as it was: no
// time map, one chapter of one cell.
TEST_F(Chapters, WithoutThemTheFileSetHasNoTimeMap) {
  if (!test::Exists(kIfoDump)) GTEST_SKIP() << "built without libdvdread";
  ASSERT_EQ(Build({}, 0, false).back(), kMsgFileSetBuilt);
  const Fields f = IfoFields();
  EXPECT_EQ(f.at("vts_tmapt"), "0");
  EXPECT_EQ(f.count("tmap_tmu"), 0u);
  EXPECT_EQ(f.at("tt_nr_of_ptts"), "1");
  EXPECT_EQ(f.at("pgc_nr_of_cells"), "1");
  EXPECT_EQ(f.at("cell_1_cell_id"), "1");
  EXPECT_EQ(f.at("cell_playback_time"), f.at("pgc_playback_time"));
}

}  // namespace
}  // namespace plovdek
