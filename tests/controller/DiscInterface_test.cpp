// The C interface of a disc of titles: PlovdekBuildArgs.titles, the end
// action and PlovdekBuildFromDescription. What cannot be built is refused in
// words before anything is written; a disc of one title given in any form
// is the same bytes.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>
#include <vector>

#include "plovdek.h"
#include "support/TestSupport.h"

namespace plovdek {
namespace {

using test::DataPath;
using test::RecordingHost;
using test::TempDir;

void WriteText(const std::string& path, const std::string& text) {
  test::WriteAll(path, std::vector<uint8_t>(text.begin(), text.end()));
}

struct Titles {
  std::string video = DataPath("ntsc.m2v");
  std::string audio = DataPath("ac3-48k-stereo.ac3");
  std::vector<PlovdekAudioStream> streams{{sizeof(PlovdekAudioStream), audio.c_str(), nullptr}};
  std::string subtitle = "/nowhere/day1.srt";  // refused before any file is read
  std::vector<PlovdekSubtitleStream> subtitles{
      {sizeof(PlovdekSubtitleStream), subtitle.c_str(), "de", 1}};
  std::vector<PlovdekTitle> titles;

  void GiveSubtitles() {
    titles[0].subtitles = subtitles.data();
    titles[0].subtitleCount = static_cast<uint32_t>(subtitles.size());
  }

  Titles() {
    PlovdekTitle t{};
    t.size = sizeof t;
    t.videoPath = video.c_str();
    t.audio = streams.data();
    t.audioCount = 1;
    titles.push_back(t);
  }
};

struct Build {
  TempDir dir;
  std::string output = dir / "dvd/";
  RecordingHost recorder;

  PlovdekBuildArgs Args() {
    PlovdekBuildArgs args{};
    args.size = sizeof args;
    args.outputFolder = output.c_str();
    args.buildType = PLOVDEK_BUILD_FILE_SET;
    args.messageHandler = &RecordingHost::OnMessage;
    args.messageContext = &recorder;
    return args;
  }
  std::string LastText() const {
    return recorder.messages.empty() ? std::string() : recorder.messages.back().text;
  }
};

// Every file of the file set, by name.
std::vector<std::pair<std::string, std::vector<uint8_t>>> FileSet(const std::string& output) {
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
  for (const std::string& name : test::ListFolder(output + "VIDEO_TS"))
    files.emplace_back(name, test::ReadAll(output + "VIDEO_TS/" + name));
  return files;
}

struct RefusalCase {
  const char* name;
  void (*change)(PlovdekBuildArgs& args, Titles& t);
  const char* says;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusedArguments : public testing::TestWithParam<RefusalCase> {};

TEST_P(RefusedArguments, AreRefusedInWordsBeforeAnythingIsWritten) {
  Build b;
  Titles t;
  PlovdekBuildArgs args = b.Args();
  args.titles = t.titles.data();
  args.titleCount = static_cast<uint32_t>(t.titles.size());
  GetParam().change(args, t);
  EXPECT_EQ(PlovdekBuild(&args), PLOVDEK_STATUS_REFUSED);
  ASSERT_EQ(b.recorder.messages.size(), 1u) << b.LastText();
  EXPECT_EQ(b.recorder.messages[0].style, static_cast<unsigned>(PLOVDEK_STYLE_STOP));
  EXPECT_NE(b.LastText().find(GetParam().says), std::string::npos) << b.LastText();
  EXPECT_FALSE(test::Exists(b.output));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedArguments,
    testing::Values(
        RefusalCase{"VideoPathBesideTitles",
                    [](PlovdekBuildArgs& a, Titles& t) { a.videoPath = t.video.c_str(); },
                    "not both: videoPath is given beside 1 titles"},
        RefusalCase{"ChaptersBesideTitles",
                    [](PlovdekBuildArgs& a, Titles&) { a.chapterInterval = 60; },
                    "not both: chapterInterval is given beside 1 titles"},
        RefusalCase{"NullTitles", [](PlovdekBuildArgs& a, Titles&) { a.titles = nullptr; },
                    "titles is null, but titleCount is 1"},
        RefusalCase{"HundredTitles",
                    [](PlovdekBuildArgs& a, Titles& t) {
                      t.titles.resize(100, t.titles[0]);
                      a.titles = t.titles.data();
                      a.titleCount = 100;
                    },
                    "The disc has 100 titles; a DVD holds at most 99."},
        RefusalCase{"NineStreams",
                    [](PlovdekBuildArgs&, Titles& t) {
                      t.streams.resize(9, t.streams[0]);
                      t.titles[0].audio = t.streams.data();
                      t.titles[0].audioCount = 9;
                    },
                    "Title 1 ("},
        RefusalCase{"NullStreams",
                    [](PlovdekBuildArgs&, Titles& t) { t.titles[0].audio = nullptr; },
                    "The audio of title 1 is null, but its audioCount is 1."},
        RefusalCase{"NoVideo", [](PlovdekBuildArgs&, Titles& t) { t.titles[0].videoPath = ""; },
                    "The videoPath of title 1 is empty."},
        RefusalCase{"StreamWithoutPath",
                    [](PlovdekBuildArgs&, Titles& t) { t.streams[0].path = nullptr; },
                    "The path of audio stream 1 of title 1 is empty."},
        RefusalCase{"BadLanguage",
                    [](PlovdekBuildArgs&, Titles& t) { t.streams[0].language = "EN"; },
                    "The language 'EN' of audio stream 1 of title 1 is no ISO 639-1 code"},
        RefusalCase{"NullSubtitles",
                    [](PlovdekBuildArgs&, Titles& t) { t.titles[0].subtitleCount = 2; },
                    "The subtitles of title 1 are null, but its subtitleCount is 2."},
        RefusalCase{"ThirtyThreeSubtitles",
                    [](PlovdekBuildArgs&, Titles& t) {
                      t.subtitles.resize(33, t.subtitles[0]);
                      t.GiveSubtitles();
                    },
                    "has 33 subtitle streams; a title holds at most 32."},
        RefusalCase{"SubtitleWithoutPath",
                    [](PlovdekBuildArgs&, Titles& t) {
                      t.subtitles.push_back(t.subtitles[0]);
                      t.subtitles[1].path = "";
                      t.GiveSubtitles();
                    },
                    "The path of subtitle stream 2 of title 1 is empty."},
        RefusalCase{"BadSubtitleLanguage",
                    [](PlovdekBuildArgs&, Titles& t) {
                      t.subtitles[0].language = "deu";
                      t.GiveSubtitles();
                    },
                    "The language 'deu' of subtitle stream 1 of title 1 is no ISO 639-1 code"},
        RefusalCase{"EndInAMenu",
                    [](PlovdekBuildArgs& a, Titles&) { a.endAction = PLOVDEK_END_MENU; },
                    "this disc has no menus"},
        RefusalCase{"EndOfNoKind", [](PlovdekBuildArgs& a, Titles&) { a.endAction = 3; },
                    "endAction 3 is none of PLOVDEK_END_LOOP (0), PLOVDEK_END_STOP (1) and "
                    "PLOVDEK_END_MENU (2)"},
        RefusalCase{"TitleSizeWithoutItsVideo",
                    [](PlovdekBuildArgs&, Titles& t) {
                      t.titles[0].size = offsetof(PlovdekTitle, videoPath);
                    },
                    "does not hold their videoPath"}),
    [](const auto& info) { return std::string(info.param.name); });

// One title given by the first fields, by titles and by a description: the
// same disc, byte for byte; the title handler hears of it once, as title 1 of 1.
TEST(DiscInterface, OneTitleInEveryFormIsTheSameDisc) {
  Build old;
  PlovdekBuildArgs args = old.Args();
  const std::string video = DataPath("ntsc.m2v"), audio = DataPath("ac3-48k-stereo.ac3");
  args.videoPath = video.c_str();
  args.audioPath = audio.c_str();
  ASSERT_EQ(PlovdekBuild(&args), PLOVDEK_STATUS_BUILT) << old.LastText();

  Build titled;
  Titles t;
  args = titled.Args();
  args.titles = t.titles.data();
  args.titleCount = 1;
  struct Heard {
    int calls = 0;
    PlovdekTitleInfo info{};
    std::string name;
  } heard;
  args.titleHandler = [](void* context, const PlovdekTitleInfo* info) {
    auto& h = *static_cast<Heard*>(context);
    ++h.calls;
    h.info = *info;
    h.name = info->name ? info->name : "(null)";
  };
  args.titleContext = &heard;
  ASSERT_EQ(PlovdekBuild(&args), PLOVDEK_STATUS_BUILT) << titled.LastText();
  EXPECT_EQ(FileSet(titled.output), FileSet(old.output));
  EXPECT_EQ(heard.calls, 1);
  EXPECT_EQ(heard.info.title, 1u);
  EXPECT_EQ(heard.info.titleCount, 1u);
  EXPECT_EQ(heard.info.audioStreamCount, 1u);
  EXPECT_EQ(heard.name, "ntsc.m2v");
  EXPECT_EQ(heard.info.audioStreams[0].kind, PLOVDEK_AUDIO_AC3);
  EXPECT_EQ(heard.info.audioStreams[0].bitRate, heard.info.audioBitRate);
  EXPECT_EQ(std::string(heard.info.audioStreams[0].language), "en");
  EXPECT_EQ(heard.info.audioStreams[1].kind, PLOVDEK_AUDIO_NONE);

  Build described;
  const std::string file = described.dir / "disc.toml";
  WriteText(file, "[[title]]\nvideo = \"" + video + "\"\naudio = [ { file = \"" + audio +
                      "\", language = \"en\" } ]\n");
  args = described.Args();
  ASSERT_EQ(PlovdekBuildFromDescription(file.c_str(), &args), PLOVDEK_STATUS_BUILT)
      << described.LastText();
  EXPECT_EQ(FileSet(described.output), FileSet(old.output));
}

// A caller built before the titles existed passes a shorter struct: what
// lies past it counts as zero, and the one title of videoPath is built.
TEST(DiscInterface, FieldsPastAnOlderCallersSizeCountAsZero) {
  Build b;
  const std::string video = DataPath("ntsc.m2v"), audio = DataPath("ac3-48k-stereo.ac3");
  PlovdekBuildArgs args = b.Args();
  args.videoPath = video.c_str();
  args.audioPath = audio.c_str();
  args.size = offsetof(PlovdekBuildArgs, titles);
  args.titles = reinterpret_cast<const PlovdekTitle*>(&args);  // not read
  args.titleCount = 5;
  args.endAction = 9;
  EXPECT_EQ(PlovdekBuild(&args), PLOVDEK_STATUS_BUILT) << b.LastText();
}

// Titles of an older, shorter struct are read with their own stride: the
// chapters that their struct does not hold count as zero.
TEST(DiscInterface, TitlesOfAnOlderSizeAreReadWithTheirStride) {
  Build plain;
  Titles t;
  PlovdekBuildArgs args = plain.Args();
  args.titles = t.titles.data();
  args.titleCount = 1;
  ASSERT_EQ(PlovdekBuild(&args), PLOVDEK_STATUS_BUILT) << plain.LastText();

  Build older;
  constexpr size_t kOlder = offsetof(PlovdekTitle, chapterTimes);
  std::vector<unsigned char> bytes(2 * kOlder);
  PlovdekTitle title = t.titles[0];
  title.size = kOlder;
  std::memcpy(bytes.data(), &title, kOlder);
  std::memcpy(bytes.data() + kOlder, &title, kOlder);
  // The bytes past the first title's struct start the second title: read
  // as its chapters, its pointers would give an interval of a denormal, and
  // the title more chapters than it holds.
  args = older.Args();
  args.titles = reinterpret_cast<const PlovdekTitle*>(bytes.data());
  args.titleCount = 1;
  ASSERT_EQ(PlovdekBuild(&args), PLOVDEK_STATUS_BUILT) << older.LastText();
  EXPECT_EQ(FileSet(older.output), FileSet(plain.output));
}

// The subtitle files are read with the other inputs: a fault names the file
// and its line and nothing is written; a file of no subtitles warns and is
// no stream, so the disc is the one without it; the streams that hold
// subtitles are the title set's, in their order.
TEST(DiscInterface, SubtitleFilesAreReadWithTheInputs) {
  Build plain;
  Titles t;
  PlovdekBuildArgs args = plain.Args();
  args.titles = t.titles.data();
  args.titleCount = 1;
  ASSERT_EQ(PlovdekBuild(&args), PLOVDEK_STATUS_BUILT) << plain.LastText();

  Build broken;
  Titles b;
  b.subtitle = DataPath("subtitles/broken-time.srt");
  b.subtitles[0].path = b.subtitle.c_str();
  b.GiveSubtitles();
  args = broken.Args();
  args.titles = b.titles.data();
  args.titleCount = 1;
  EXPECT_EQ(PlovdekBuild(&args), PLOVDEK_STATUS_INPUT_ERROR);
  EXPECT_NE(broken.LastText().find("subtitle file " + b.subtitle + ":6: "), std::string::npos)
      << broken.LastText();
  EXPECT_FALSE(test::Exists(broken.output));

  Build empty;
  Titles e;
  e.subtitle = DataPath("subtitles/empty.srt");
  e.subtitles[0].path = e.subtitle.c_str();
  e.GiveSubtitles();
  args = empty.Args();
  args.titles = e.titles.data();
  args.titleCount = 1;
  ASSERT_EQ(PlovdekBuild(&args), PLOVDEK_STATUS_BUILT) << empty.LastText();
  bool warned = false;
  for (const auto& m : empty.recorder.messages)
    warned |=
        m.style == PLOVDEK_STYLE_EXCLAMATION &&
        m.text.find("The subtitle file " + e.subtitle + " holds no subtitles") != std::string::npos;
  EXPECT_TRUE(warned);
  EXPECT_EQ(FileSet(empty.output), FileSet(plain.output));

  Build two;
  Titles w;
  const std::string ass = DataPath("subtitles/top.ass");
  w.subtitle = DataPath("subtitles/bom-crlf.srt");
  w.subtitles = {{sizeof(PlovdekSubtitleStream), ass.c_str(), "fr", 0},
                 {sizeof(PlovdekSubtitleStream), e.subtitle.c_str(), "ja", 0},
                 {sizeof(PlovdekSubtitleStream), w.subtitle.c_str(), "de", 1}};
  w.GiveSubtitles();
  args = two.Args();
  args.titles = w.titles.data();
  args.titleCount = 1;
  ASSERT_EQ(PlovdekBuild(&args), PLOVDEK_STATUS_BUILT) << two.LastText();
  const std::vector<uint8_t> ifo = test::ReadAll(two.output + "VIDEO_TS/VTS_01_0.IFO");
  EXPECT_EQ(ifo.at(0x254), 0);
  EXPECT_EQ(ifo.at(0x255), 2);  // NR_OF_VTS_SUBP_STREAMS: the empty file is none
  EXPECT_EQ(std::string(ifo.begin() + 0x258, ifo.begin() + 0x25A), "fr");
  EXPECT_EQ(std::string(ifo.begin() + 0x25E, ifo.begin() + 0x260), "de");
}

struct DescriptionCase {
  const char* name;
  std::string text;
  const char* says;  // after "FILE:"
};

void PrintTo(const DescriptionCase& c, std::ostream* os) {
  *os << c.name;
}

class RefusedDescription : public testing::TestWithParam<DescriptionCase> {};

TEST_P(RefusedDescription, IsToldByLineAndNothingIsWritten) {
  Build b;
  const std::string file = b.dir / "disc.toml";
  WriteText(file, GetParam().text);
  PlovdekBuildArgs args = b.Args();
  EXPECT_EQ(PlovdekBuildFromDescription(file.c_str(), &args), PLOVDEK_STATUS_REFUSED);
  ASSERT_FALSE(b.recorder.messages.empty());
  for (const test::ShownMessage& m : b.recorder.messages) {
    EXPECT_EQ(m.id, PLOVDEK_MESSAGE_DESCRIPTION);
    EXPECT_EQ(m.style, static_cast<unsigned>(PLOVDEK_STYLE_STOP));
  }
  EXPECT_EQ(b.recorder.messages[0].text.rfind(file + ":" + GetParam().says, 0), 0u)
      << b.recorder.messages[0].text;
  EXPECT_FALSE(test::Exists(b.output));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RefusedDescription,
    testing::Values(DescriptionCase{"Syntax", "[[title]\n", "1: "},
                    DescriptionCase{"MissingVideo", "[[title]]\nvideo = \"absent.m2v\"\n",
                                    "2: the video file 'absent.m2v' ("},
                    DescriptionCase{"UnknownKey",
                                    "labl = \"X\"\n[[title]]\nvideo = \"absent.m2v\"\n",
                                    "1: unknown key 'labl'"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DiscInterface, ADescriptionRefusesTitlesOfTheArguments) {
  Build b;
  const std::string file = b.dir / "disc.toml";
  const std::string video = DataPath("ntsc.m2v");
  WriteText(file, "[[title]]\nvideo = \"" + video + "\"\n");
  PlovdekBuildArgs args = b.Args();
  args.videoPath = video.c_str();
  EXPECT_EQ(PlovdekBuildFromDescription(file.c_str(), &args), PLOVDEK_STATUS_REFUSED);
  EXPECT_EQ(b.LastText(), "videoPath is given, and the description gives the titles.");
  args.videoPath = nullptr;
  args.endAction = PLOVDEK_END_STOP;
  EXPECT_EQ(PlovdekBuildFromDescription(file.c_str(), &args), PLOVDEK_STATUS_REFUSED);
  EXPECT_NE(b.LastText().find("the description gives the end"), std::string::npos);
  EXPECT_EQ(PlovdekBuildFromDescription(nullptr, &args), PLOVDEK_STATUS_REFUSED);
  EXPECT_EQ(PlovdekBuildFromDescription(file.c_str(), nullptr), PLOVDEK_STATUS_REFUSED);
  EXPECT_FALSE(test::Exists(b.output));
}

}  // namespace
}  // namespace plovdek
