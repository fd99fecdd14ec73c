// The command line of a build as the tool reads it, before anything is
// built: the titles it gives, their streams with their languages, their
// names and chapters, and what follows the last title. (A build of several
// titles from the command line, end to end, waits for the controller that
// builds every title of the disc; until then the parsed request stands for
// it, and tests/controller/DiscInterface_test.cpp shows the request reaching
// the library.)
#include "CommandLine.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace plovdek::cli {
namespace {

using test::DataPath;

// The words of a command line; $NAME is the fixture NAME.
std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words{"plovdek"};
  std::istringstream in(line);
  for (std::string word; in >> word;)
    words.push_back(word[0] == '$' ? DataPath(word.substr(1)) : word);
  return words;
}

ParsedCommand Parse(const std::vector<std::string>& words, BuildRequest& request) {
  std::vector<std::string> copies = words;
  std::vector<char*> argv;
  for (std::string& word : copies) argv.push_back(word.data());
  argv.push_back(nullptr);
  return ParseBuildCommand(static_cast<int>(copies.size()), argv.data(), request);
}

ParsedCommand Parse(const std::string& line, BuildRequest& request) {
  return Parse(Words(line), request);
}

// A title as a line: "name|video|audio:lang,audio:lang|chapters|every",
// each file by its fixture name, then "|subtitle:lang,..." when it has
// subtitles.
std::string Describe(const TitleRequest& t) {
  auto base = [](const std::string& path) { return path.substr(path.find_last_of('/') + 1); };
  std::string line = t.name + "|" + base(t.video) + "|";
  for (size_t k = 0; k < t.audio.size(); ++k)
    line += (k ? "," : "") + base(t.audio[k].path) + ":" + t.audio[k].language;
  line += "|";
  for (size_t k = 0; k < t.chapters.size(); ++k)
    line += (k ? "," : "") + std::to_string(static_cast<int>(t.chapters[k]));
  line += "|" + std::to_string(static_cast<int>(t.chapterEvery));
  for (size_t k = 0; k < t.subtitles.size(); ++k)
    line += (k ? "," : "|") + base(t.subtitles[k].path) + ":" + t.subtitles[k].language;
  return line;
}

struct TitlesCase {
  const char* name;
  const char* line;
  std::vector<std::string> titles;  // as Describe gives them
  int32_t end;
};

void PrintTo(const TitlesCase& c, std::ostream* os) {
  *os << c.name;
}

class CommandLineTitles : public testing::TestWithParam<TitlesCase> {};

TEST_P(CommandLineTitles, GiveTheseTitles) {
  BuildRequest request;
  const ParsedCommand parsed = Parse(GetParam().line, request);
  ASSERT_EQ(parsed.kind, CommandKind::kBuild) << parsed.error;
  std::vector<std::string> titles;
  for (const TitleRequest& t : request.titles) titles.push_back(Describe(t));
  EXPECT_EQ(titles, GetParam().titles);
  EXPECT_EQ(request.end, GetParam().end);
  EXPECT_EQ(request.output, "/tmp/dvd");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineTitles,
    testing::Values(
        // The one title of today, its options anywhere.
        TitlesCase{"VideoAndAudio",
                   "$ntsc.m2v $ac3-48k-stereo.ac3 -o /tmp/dvd",
                   {"|ntsc.m2v|ac3-48k-stereo.ac3:||0"},
                   PLOVDEK_END_LOOP},
        TitlesCase{"VideoAlone", "--no-audio $ntsc.m2v -o /tmp/dvd", {"|ntsc.m2v|||0"}, 0},
        TitlesCase{"OneTitlesOptionsAfterItsFiles",
                   "$ntsc.m2v $ac3-48k-stereo.ac3 -o /tmp/dvd --chapters 0,1 --chapter-every 5m "
                   "--name Pilot --lang de",
                   {"Pilot|ntsc.m2v|ac3-48k-stereo.ac3:de|1|300"},
                   0},
        TitlesCase{"OneTitlesOptionsBeforeAndAfterTheLastWins",
                   "--chapters 5 $ntsc.m2v --chapters 7 -o /tmp/dvd --no-audio",
                   {"|ntsc.m2v||7|0"},
                   0},
        // Two files are VIDEO and AUDIO, whatever the second holds.
        TitlesCase{"TwoVideosAreVideoAndAudio",
                   "$ntsc.m2v $pal.m2v -o /tmp/dvd",
                   {"|ntsc.m2v|pal.m2v:||0"},
                   0},
        // Each video starts a title; the audio after it is its own, in order.
        TitlesCase{"TwoTitlesOneInTwoLanguages",
                   "$ntsc.m2v $ac3-48k-stereo.ac3 --lang de $mp2-48k-stereo.mp2 $pal.m2v "
                   "$ac3-48k-51.ac3 -o /tmp/dvd",
                   {"|ntsc.m2v|ac3-48k-stereo.ac3:,mp2-48k-stereo.mp2:de||0",
                    "|pal.m2v|ac3-48k-51.ac3:||0"},
                   0},
        TitlesCase{"EachTitlesOptionsBeforeItsVideo",
                   "--name One --chapters 1 $ntsc.m2v --lang fr $pcm-48k-stereo.wav --name Two "
                   "--chapter-every 1m $pal.m2v --lang ja $pcm-48k-stereo.aiff "
                   "$ps-ac3.mpg -o /tmp/dvd --end stop",
                   {"One|ntsc.m2v|pcm-48k-stereo.wav:fr|1|0",
                    "Two|pal.m2v|pcm-48k-stereo.aiff:ja,ps-ac3.mpg:||60"},
                   PLOVDEK_END_STOP},
        TitlesCase{"TitlesWithoutAudio",
                   "$ntsc.m2v $pal.m2v $film.m2v --no-audio -o /tmp/dvd --end loop",
                   {"|ntsc.m2v|||0", "|pal.m2v|||0", "|film.m2v|||0"},
                   PLOVDEK_END_LOOP},
        // A subtitle file is a stream of the title before it, in any place
        // among its audio, with the language given before it.
        TitlesCase{"VideoAndASubtitleAreNoVideoAndAudio",
                   "$ntsc.m2v $subtitles/bom-crlf.srt -o /tmp/dvd --no-audio --lang fr",
                   {"|ntsc.m2v|||0|bom-crlf.srt:fr"},
                   0},
        TitlesCase{"SubtitlesAmongTheAudioOfTwoTitles",
                   "$ntsc.m2v --lang de $subtitles/bom-crlf.srt $ac3-48k-stereo.ac3 --lang fr "
                   "$subtitles/top.ass $pal.m2v --lang ja $subtitles/basic.vtt "
                   "$ac3-48k-51.ac3 -o /tmp/dvd",
                   {"|ntsc.m2v|ac3-48k-stereo.ac3:||0|bom-crlf.srt:de,top.ass:fr",
                    "|pal.m2v|ac3-48k-51.ac3:||0|basic.vtt:ja"},
                   0},
        TitlesCase{"FilesAfterTheDoubleDash",
                   "-o /tmp/dvd -- $ntsc.m2v $ac3-wrapped.ac3 $pal.m2v $mp2-24k-mono.mp2",
                   {"|ntsc.m2v|ac3-wrapped.ac3:||0", "|pal.m2v|mp2-24k-mono.mp2:||0"},
                   0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLine, ADescriptionGivesTheTitles) {
  BuildRequest request;
  const ParsedCommand parsed =
      Parse("--disc holiday.toml -o /tmp/dvd --image /tmp/dvd.iso -y", request);
  ASSERT_EQ(parsed.kind, CommandKind::kBuild) << parsed.error;
  EXPECT_EQ(request.description, "holiday.toml");
  EXPECT_TRUE(request.titles.empty());
  EXPECT_EQ(request.image, "/tmp/dvd.iso");
  EXPECT_TRUE(request.yesToAll);
}

struct ErrorCase {
  const char* name;
  std::string line;
  const char* says;
};

void PrintTo(const ErrorCase& c, std::ostream* os) {
  *os << c.name;
}

class CommandLineError : public testing::TestWithParam<ErrorCase> {};

TEST_P(CommandLineError, IsAUsageErrorThatSaysWhy) {
  BuildRequest request;
  const ParsedCommand parsed = Parse(GetParam().line, request);
  EXPECT_EQ(parsed.kind, CommandKind::kUsageError);
  EXPECT_NE(parsed.error.find(GetParam().says), std::string::npos) << parsed.error;
}

std::string Repeated(const std::string& word, int times) {
  std::string line;
  for (int k = 0; k < times; ++k) (line += ' ') += word;
  return line;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineError,
    testing::Values(
        ErrorCase{"LanguageOfThreeLetters", "$ntsc.m2v --lang eng $ac3-48k-stereo.ac3 -o /tmp/x",
                  "--lang 'eng' is no ISO 639-1 language code"},
        ErrorCase{"LanguageInCapitals", "$ntsc.m2v --lang DE $ac3-48k-stereo.ac3 -o /tmp/x",
                  "--lang 'DE' is no ISO 639-1"},
        ErrorCase{"NineStreams", "$ntsc.m2v" + Repeated("$ac3-48k-stereo.ac3", 9) + " -o /tmp/x",
                  "would be audio stream 9 of title 1 ("},
        ErrorCase{"HundredTitles", Repeated("$ntsc.m2v", 100) + " -o /tmp/x",
                  "ntsc.m2v' would be title 100; a disc holds at most 99"},
        ErrorCase{"EndInAMenu", "$ntsc.m2v -o /tmp/x --end menu",
                  "this disc has no menus: give --end loop or --end stop"},
        ErrorCase{"EndOfAnotherWord", "$ntsc.m2v -o /tmp/x --end again",
                  "--end takes loop, stop or menu, not 'again'"},
        ErrorCase{"TitleOptionAfterTheLastVideo",
                  "$ntsc.m2v $pal.m2v $film.m2v -o /tmp/x --chapters 1",
                  "come before the VIDEO of their title"},
        ErrorCase{"LanguageAfterTheLastAudio",
                  "$ntsc.m2v $pal.m2v $ac3-48k-stereo.ac3 -o /tmp/x --lang de",
                  "--lang de comes after the last AUDIO"},
        ErrorCase{"LanguageOfOneTitleWithTwoStreams",
                  "$ntsc.m2v $ac3-48k-stereo.ac3 $mp2-48k-stereo.mp2 --lang de -o /tmp/x",
                  "--lang de comes after the last AUDIO"},
        ErrorCase{"LanguageAfterTheLastSubtitle",
                  "$ntsc.m2v $ac3-48k-stereo.ac3 $subtitles/top.ass --lang de -o /tmp/x",
                  "--lang de comes after the last AUDIO or SUBTITLE"},
        ErrorCase{"ThirtyThreeSubtitles",
                  "$ntsc.m2v" + Repeated("$subtitles/top.ass", 33) + " -o /tmp/x",
                  "top.ass' would be subtitle stream 33 of title 1 ("},
        ErrorCase{"NeitherVideoNorAudio", "$ntsc.m2v $make-fixtures.sh $pal.m2v -o /tmp/x",
                  "make-fixtures.sh' is neither a video nor an audio file"},
        ErrorCase{"UnreadableAmongSeveral", "$ntsc.m2v /nonexistent.ac3 $pal.m2v -o /tmp/x",
                  "too many files for one title (VIDEO and at most one AUDIO), and "
                  "'/nonexistent.ac3' cannot be read"},
        ErrorCase{"NoAudioWhenEveryTitleHasSome",
                  "$ntsc.m2v $ac3-48k-stereo.ac3 $pal.m2v $ac3-48k-stereo.ac3 --no-audio -o /tmp/x",
                  "every title has AUDIO"},
        ErrorCase{"DescriptionBesideFiles", "--disc d.toml $ntsc.m2v -o /tmp/x",
                  "--disc and the file"},
        ErrorCase{"DescriptionBesideAName", "--name X --disc d.toml -o /tmp/x",
                  "--disc and --name, --chapters, --chapter-every or --lang exclude each other"},
        ErrorCase{"DescriptionBesideAnEnd", "--disc d.toml --end stop -o /tmp/x",
                  "the description gives the end"},
        ErrorCase{"DescriptionBesideALabel", "--disc d.toml --image /tmp/x.iso --label L -o /tmp/x",
                  "the description gives the label"},
        ErrorCase{"NeitherFilesNorDescription", "-o /tmp/x", "no VIDEO file given"}),
    [](const auto& info) { return std::string(info.param.name); });

// A subtitle file is told by its extension before its bytes (a VobSub's
// .sub is a program stream, which would be audio), and without one of the
// extensions by the words it starts with; a text of other words is none.
TEST(CommandLine, SubtitleFilesAreToldByExtensionThenByTheirWords) {
  test::TempDir dir;
  auto write = [&](const std::string& name, const std::string& text) {
    const std::string path = dir / name;
    test::WriteAll(path, std::vector<uint8_t>(text.begin(), text.end()));
    return path;
  };
  const std::string pack("\x00\x00\x01\xBA\x44\x00\x04\x00\x04\x01", 10);
  enum Kind { kSubtitle, kAudio, kNeither };
  struct Case {
    std::string path;
    Kind kind;
  } cases[] = {
      {write("movie.SUB", pack), kSubtitle},
      {write("movie.idx", "# VobSub index file, v7\nsize: 720x480\n"), kSubtitle},
      {write("cues.txt",
             "\xEF\xBB\xBF"
             "1\r\n00:00:01,000 --> 00:00:02,000\r\nHi\r\n"),
       kSubtitle},
      {write("styled", "[Script Info]\nScriptType: v4.00+\n"), kSubtitle},
      {write("web.txt", "WEBVTT\n\n00:01.000 --> 00:02.000\nHi\n"), kSubtitle},
      {write("stream.mpg", pack), kAudio},
      {write("notes.txt", "12\napples and pears, not a time at all\n"), kNeither},
  };
  for (const Case& c : cases) {
    BuildRequest request;
    const ParsedCommand parsed =
        Parse(std::vector<std::string>{"plovdek", DataPath("ntsc.m2v"), DataPath("pal.m2v"), c.path,
                                       "-o", "/tmp/x"},
              request);
    if (c.kind == kNeither) {
      EXPECT_NE(parsed.error.find("nor a subtitle file"), std::string::npos) << parsed.error;
      continue;
    }
    ASSERT_EQ(parsed.kind, CommandKind::kBuild) << c.path << ": " << parsed.error;
    ASSERT_EQ(request.titles.size(), 2u) << c.path;
    EXPECT_EQ(request.titles[1].subtitles.size(), c.kind == kSubtitle ? 1u : 0u) << c.path;
    EXPECT_EQ(request.titles[1].audio.size(), c.kind == kAudio ? 1u : 0u) << c.path;
  }
}

}  // namespace
}  // namespace plovdek::cli
