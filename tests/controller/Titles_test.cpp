// Discs of several titles and audio streams, built as a user builds them and
// then driven as a player drives them: lsdvd's listing, libdvdnav playing
// through the titles and choosing streams, ffmpeg decoding every stream, and
// the tool's own check of folder and image.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "controller/ToolRuns.h"
#include "support/TestSupport.h"

namespace plovdek {
namespace {

using test::DataPath;
using test::Exists;
using test::ListFolder;
using test::RunCommand;
using test::ShellQuote;
using test::TempDir;

int Cli(const std::string& arguments, std::string* output = nullptr) {
  return RunCommand(ShellQuote(PLOVDEK_CLI) + " " + arguments + " 2>&1 </dev/null", output);
}

bool Contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

size_t CountOf(const std::string& haystack, const std::string& needle) {
  size_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string::npos;
       at = haystack.find(needle, at + 1))
    ++n;
  return n;
}

// Lines that hold both texts.
size_t LinesWith(const std::string& text, const std::string& a, const std::string& b) {
  size_t n = 0;
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    if (Contains(line, a) && Contains(line, b)) ++n;
    start = end + 1;
  }
  return n;
}

// The SCR of a pack (ISO/IEC 13818-1 2.5.3.3), its base in 90 kHz ticks.
uint64_t PackClock(const uint8_t* p) {
  auto bits = [p](int byte, int shift, uint8_t mask) {
    return static_cast<uint64_t>(p[byte] >> shift & mask);
  };
  return bits(4, 3, 7) << 30 | bits(4, 0, 3) << 28 | bits(5, 0, 0xFF) << 20 |
         bits(6, 3, 0x1F) << 15 | bits(6, 0, 3) << 13 | bits(7, 0, 0xFF) << 5 | bits(8, 3, 0x1F);
}

// The VOBs of a title set's VOB file: a new one begins where the clock
// starts again.
std::vector<std::vector<uint8_t>> SplitAtClockRestarts(const std::vector<uint8_t>& bytes) {
  std::vector<std::vector<uint8_t>> vobs;
  uint64_t last = 0;
  for (size_t at = 0; at + 2048 <= bytes.size(); at += 2048) {
    const uint64_t clock = PackClock(&bytes[at]);
    if (vobs.empty() || clock < last) vobs.emplace_back();
    vobs.back().insert(vobs.back().end(), bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + 2048));
    last = clock;
  }
  return vobs;
}

std::string Data(const char* name) {
  return ShellQuote(DataPath(name));
}

std::string Tool(const char* name) {
  return std::string(PLOVDEK_TEST_TOOLS) + "/" + name;
}

bool HaveTools() {
  for (const char* tool : {"ffprobe", "ffmpeg", "lsdvd"})
    if (!test::HaveProgram(tool)) return false;
  return Exists(Tool("dvdnav_titles"));
}

// What the libdvdnav client prints, without the libraries' own notes.
std::string Navigate(const std::string& folder, const std::string& arguments) {
  std::string said;
  RunCommand(ShellQuote(Tool("dvdnav_titles")) + " " + ShellQuote(folder) + " " + arguments +
                 " 2>/dev/null",
             &said);
  std::string lines;
  for (size_t start = 0; start < said.size();) {
    size_t end = said.find('\n', start);
    if (end == std::string::npos) end = said.size();
    const std::string line = said.substr(start, end - start);
    for (const char* word :
         {"title", "audio ", "map ", "next ", "blocks ", "looped ", "stopped ", "limit ", "error "})
      if (line.rfind(word, 0) == 0) {
        lines += line + "\n";
        break;
      }
    start = end + 1;
  }
  return lines;
}

// Three titles: the first two with English AC-3 and German MPEG audio share
// title set 1; the third, with one stream, has title set 2.
const std::string kThreeTitles = Data("ntsc.m2v") + " " + Data("ac3-48k-stereo.ac3") +
                                 " --lang de " + Data("mp2-48k-stereo.mp2") + " --name Second " +
                                 Data("ntsc.m2v") + " " + Data("ac3-48k-stereo.ac3") +
                                 " --lang de " + Data("mp2-48k-stereo.mp2") + " " +
                                 Data("ntsc.m2v") + " --lang fr " + Data("pcm-48k-stereo.wav");

class ThreeTitles : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    if (!HaveTools()) return;
    dir_ = new TempDir;
    built_ = Cli(kThreeTitles + " --end stop -o " + ShellQuote(Out()) + " --image " +
                     ShellQuote(Image()) + " --label THREE",
                 &said_);
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override {
    if (!HaveTools()) GTEST_SKIP() << "ffmpeg, lsdvd or the libdvdnav client is missing";
    ASSERT_EQ(built_, 0) << said_;
  }
  static std::string Out() { return *dir_ / "dvd"; }
  static std::string Image() { return *dir_ / "dvd.iso"; }
  static std::string Video() { return Out() + "/VIDEO_TS"; }

  static inline TempDir* dir_ = nullptr;
  static inline int built_ = -1;
  static inline std::string said_;
};

TEST_F(ThreeTitles, TitleSetsByAttributes) {
  EXPECT_EQ(
      ListFolder(Video()),
      (std::vector<std::string>{"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VTS_01_0.BUP", "VTS_01_0.IFO",
                                "VTS_01_1.VOB", "VTS_02_0.BUP", "VTS_02_0.IFO", "VTS_02_1.VOB"}));
}

TEST_F(ThreeTitles, LsdvdListsEveryTitleWithItsStreamsAndLanguages) {
  std::string listing;
  ASSERT_EQ(RunCommand("lsdvd -a " + ShellQuote(Out()) + " 2>/dev/null", &listing), 0) << listing;
  EXPECT_EQ(CountOf(listing, "\nTitle: "), 3u) << listing;
  EXPECT_EQ(LinesWith(listing, "Language: en", "Format: ac3"), 2u) << listing;
  EXPECT_EQ(LinesWith(listing, "Language: de", "Format: mpeg1"), 2u) << listing;
  EXPECT_EQ(LinesWith(listing, "Language: fr", "Format: lpcm"), 1u) << listing;
}

TEST_F(ThreeTitles, PlayerPlaysEveryTitleInTurnAndStops) {
  EXPECT_EQ(Navigate(Out(), "--sequence"), "title 1\ntitle 2\ntitle 3\nstopped 1\n");
}

// libdvdnav reports MPEG-1 audio (coding mode 2) as its format 3.
TEST_F(ThreeTitles, PlayerFindsEachStreamByItsNumber) {
  const std::string listing = Navigate(Out(), "--list");
  EXPECT_TRUE(Contains(listing, "titles 3\n")) << listing;
  for (const char* line : {"title 1 parts 1 audio 2\n", "audio 1 0 en 0 2\n", "audio 1 1 de 3 2\n",
                           "map 1 0 0\n", "map 1 1 1\n", "title 2 parts 1 audio 2\n", "map 2 1 1\n",
                           "title 3 parts 1 audio 1\n", "audio 3 0 fr 4 2\n", "map 3 0 0\n"})
    EXPECT_TRUE(Contains(listing, line)) << line << " in\n" << listing;
}

TEST_F(ThreeTitles, EachTitleEndsInTheNext) {
  for (const auto& [title, next] : std::vector<std::pair<int, int>>{{1, 2}, {2, 3}, {3, 0}}) {
    const std::string played = Navigate(Out(), "--play " + std::to_string(title));
    EXPECT_TRUE(Contains(played, "next " + std::to_string(next) + "\n"))
        << "title " << title << ":\n"
        << played;
  }
}

// Every stream of every title decodes without an error and lasts as long as
// its video. A title set's VOB holds its titles one after the other, each
// with its own clock: each is decoded on its own.
TEST_F(ThreeTitles, FfmpegDecodesEveryStreamAsLongAsItsVideo) {
  TempDir pieces;
  std::vector<std::string> titles;
  for (const char* vob : {"/VTS_01_1.VOB", "/VTS_02_1.VOB"})
    for (const std::vector<uint8_t>& title : SplitAtClockRestarts(test::ReadAll(Video() + vob))) {
      titles.push_back(pieces / ("title" + std::to_string(titles.size() + 1) + ".vob"));
      test::WriteAll(titles.back(), title);
    }
  ASSERT_EQ(titles.size(), 3u);
  for (const std::string& title : titles) {
    std::string errors;
    RunCommand("ffmpeg -v error -i " + ShellQuote(title) + " -map 0 -f null - 2>&1", &errors);
    EXPECT_EQ(errors, "") << title;
    std::string frames, durations;
    RunCommand(
        "ffprobe -v error -select_streams v -count_frames -show_entries "
        "stream=nb_read_frames -of csv=p=0 " +
            ShellQuote(title),
        &frames);
    RunCommand("ffprobe -v error -select_streams a -show_entries stream=duration -of csv=p=0 " +
                   ShellQuote(title),
               &durations);
    const double video = std::atof(frames.c_str()) * 1001 / 30000;
    EXPECT_GT(video, 1.9) << title;
    size_t streams = 0;
    for (size_t at = 0; at < durations.size(); ++streams) {
      size_t end = durations.find('\n', at);
      if (end == std::string::npos) end = durations.size();
      // Each stream ends within one audio frame (32 ms) after the last picture.
      EXPECT_NEAR(std::atof(durations.substr(at, end - at).c_str()), video, 0.04) << title << "\n"
                                                                                  << durations;
      at = end + 1;
    }
    EXPECT_GE(streams, 1u) << title;
  }
  std::string streams;
  RunCommand("ffprobe -v error -show_entries stream=id,codec_name -of csv=p=0 " +
                 ShellQuote(Video() + "/VTS_01_1.VOB"),
             &streams);
  for (const char* id : {"mpeg2video,0x1e0", "ac3,0x80", "mp2,0x1c1"})
    EXPECT_TRUE(Contains(streams, id)) << id << " in\n" << streams;
}

// The image lays the files out as a player reads them: the manager, then
// each title set's information file, VOBs and backup, set after set.
TEST_F(ThreeTitles, ImageHoldsTheFilesInDvdOrder) {
  if (!test::HaveProgram("isoinfo")) GTEST_SKIP() << "isoinfo is not installed";
  std::string listing;
  ASSERT_EQ(RunCommand("isoinfo -i " + ShellQuote(Image()) + " -l 2>/dev/null", &listing), 0);
  const std::vector<std::string> order = {"VIDEO_TS.IFO", "VIDEO_TS.BUP", "VTS_01_0.IFO",
                                          "VTS_01_1.VOB", "VTS_01_0.BUP", "VTS_02_0.IFO",
                                          "VTS_02_1.VOB", "VTS_02_0.BUP"};
  long before = -1;
  for (const std::string& name : order) {
    const size_t at = listing.find(name + ";1");
    ASSERT_NE(at, std::string::npos) << name << " in\n" << listing;
    const size_t open = listing.rfind('[', at);
    const long sector = std::atol(listing.c_str() + open + 1);
    EXPECT_GT(sector, before) << name << " in\n" << listing;
    before = sector;
  }
}

TEST_F(ThreeTitles, CheckIsSilentOnFolderAndImage) {
  for (const std::string& disc : {Out(), Image()}) {
    std::string said;
    EXPECT_EQ(Cli("check " + ShellQuote(disc), &said), 0) << said;
    EXPECT_TRUE(Contains(said, "0 errors, 0 warnings")) << said;
  }
}

// A disc description gives the disc the command line gives, byte for byte.
TEST_F(ThreeTitles, DescriptionFileBuildsTheSameDisc) {
  TempDir dir;
  const std::string toml = dir / "disc.toml";
  const std::string data = DataPath("");
  test::WriteAll(toml, [&] {
    const std::string text =
        "label = \"THREE\"\nend = \"stop\"\n"
        "[[title]]\nvideo = \"" +
        data +
        "ntsc.m2v\"\n"
        "audio = [ { file = \"" +
        data + "ac3-48k-stereo.ac3\" }, { file = \"" + data +
        "mp2-48k-stereo.mp2\", language = \"de\" } ]\n"
        "[[title]]\nname = \"Second\"\nvideo = \"" +
        data +
        "ntsc.m2v\"\n"
        "audio = [ { file = \"" +
        data + "ac3-48k-stereo.ac3\", language = \"en\" }, { file = \"" + data +
        "mp2-48k-stereo.mp2\", language = \"de\" } ]\n"
        "[[title]]\nvideo = \"" +
        data +
        "ntsc.m2v\"\n"
        "audio = [ { file = \"" +
        data + "pcm-48k-stereo.wav\", language = \"fr\" } ]\n";
    return std::vector<uint8_t>(text.begin(), text.end());
  }());
  std::string said;
  ASSERT_EQ(Cli("--disc " + ShellQuote(toml) + " -o " + ShellQuote(dir / "dvd"), &said), 0) << said;
  for (const std::string& name : ListFolder(Video()))
    EXPECT_EQ(test::ReadAll(dir / ("dvd/VIDEO_TS/" + name)), test::ReadAll(Video() + "/" + name))
        << name;
}

TEST(Titles, DiscLoopsBackToTitleOneByDefault) {
  if (!HaveTools()) GTEST_SKIP() << "the libdvdnav client is missing";
  TempDir dir;
  std::string said;
  ASSERT_EQ(Cli(Data("ntsc.m2v") + " " + Data("ac3-48k-stereo.ac3") + " " + Data("pal.m2v") + " " +
                    Data("ac3-48k-stereo.ac3") + " -o " + ShellQuote(dir / "x"),
                &said),
            1)
      << said;
  // NTSC and PAL on one disc: both files named, nothing written.
  EXPECT_TRUE(Contains(said, "ntsc.m2v") && Contains(said, "pal.m2v")) << said;
  EXPECT_FALSE(Exists(dir / "x"));

  ASSERT_EQ(Cli(Data("ntsc.m2v") + " " + Data("ac3-48k-stereo.ac3") + " " + Data("ntsc.m2v") + " " +
                    Data("mp2-48k-stereo.mp2") + " -o " + ShellQuote(dir / "dvd"),
                &said),
            0)
      << said;
  EXPECT_EQ(Navigate(dir / "dvd", "--sequence"), "title 1\ntitle 2\nlooped 1\n");
}

// Eight streams of every coding in one title: each listed, each decoded.
TEST(Titles, EightAudioStreams) {
  if (!HaveTools()) GTEST_SKIP() << "ffmpeg, lsdvd or the libdvdnav client is missing";
  const std::vector<std::pair<const char*, const char*>> streams = {
      {"ac3-48k-stereo.ac3", "en"}, {"mp2-48k-stereo.mp2", "de"}, {"pcm-48k-stereo.wav", "fr"},
      {"ac3-48k-51.ac3", "es"},     {"mp2-48k-stereo.mp2", "it"}, {"ac3-48k-stereo.ac3", "nl"},
      {"mp2-48k-stereo.mp2", "sv"}, {"ac3-48k-stereo.ac3", "ja"}};
  std::string arguments = Data("ntsc.m2v");
  for (const auto& [file, language] : streams)
    arguments += std::string(" --lang ") + language + " " + Data(file);
  TempDir dir;
  std::string said;
  ASSERT_EQ(Cli(arguments + " -o " + ShellQuote(dir / "dvd"), &said), 0) << said;
  const std::string listing = Navigate(dir / "dvd", "--list");
  EXPECT_TRUE(Contains(listing, "title 1 parts 1 audio 8\n")) << listing;
  for (size_t k = 0; k < streams.size(); ++k)
    EXPECT_TRUE(Contains(listing, "map 1 " + std::to_string(k) + " " + std::to_string(k) + "\n"))
        << k << " in\n"
        << listing;
  std::string errors;
  RunCommand("ffmpeg -v error -i " + ShellQuote(dir / "dvd/VIDEO_TS/VTS_01_1.VOB") +
                 " -map 0 -f null - 2>&1",
             &errors);
  EXPECT_EQ(errors, "");
  std::string probe;
  RunCommand("ffprobe -v error -show_entries stream=codec_type -of csv=p=0 " +
                 ShellQuote(dir / "dvd/VIDEO_TS/VTS_01_1.VOB"),
             &probe);
  EXPECT_EQ(CountOf(probe, "audio"), 8u) << probe;
}

// As many titles as a disc numbers: each listed, the last one plays.
TEST(Titles, NinetyNineTitles) {
  if (!HaveTools()) GTEST_SKIP() << "ffmpeg, lsdvd or the libdvdnav client is missing";
  TempDir dir;
  const std::string video = test::TinyVideo(dir);
  ASSERT_FALSE(video.empty());
  std::string arguments;
  for (int t = 0; t < 99; ++t)
    arguments += ShellQuote(video) + " " + Data("ac3-48k-stereo.ac3") + " ";
  std::string said;
  ASSERT_EQ(Cli(arguments + "-o " + ShellQuote(dir / "dvd") + " --end stop", &said), 0) << said;
  std::string listing;
  ASSERT_EQ(RunCommand("lsdvd " + ShellQuote(dir / "dvd") + " 2>/dev/null", &listing), 0);
  EXPECT_EQ(CountOf(listing, "\nTitle: "), 99u);
  EXPECT_TRUE(Contains(Navigate(dir / "dvd", "--play 99"), "next 0\n"));
  std::string too;
  EXPECT_EQ(Cli(arguments + ShellQuote(video) + " -o " + ShellQuote(dir / "more"), &too), 2);
  EXPECT_TRUE(Contains(too, "99")) << too;
}

}  // namespace
}  // namespace plovdek
