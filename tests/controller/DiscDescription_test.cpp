// Disc descriptions as a person writes them: what a good one gives, and for
// each kind of fault the FILE:LINE: that names it.
#include "controller/DiscDescription.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace plovdek {
namespace {

using test::DataPath;
using test::TempDir;

void WriteText(const std::string& path, const std::string& text) {
  test::WriteAll(path, std::vector<uint8_t>(text.begin(), text.end()));
}

// A folder with the fixtures the descriptions name, under their own names.
class Folder {
 public:
  Folder() {
    for (const char* name : {"ntsc.m2v", "pal.m2v", "ac3-48k-stereo.ac3", "mp2-48k-stereo.mp2"})
      EXPECT_EQ(::symlink(DataPath(name).c_str(), (dir_ / name).c_str()), 0);
    for (const char* name : {"top.ass", "bom-crlf.srt"})
      EXPECT_EQ(
          ::symlink(DataPath(std::string("subtitles/") + name).c_str(), (dir_ / name).c_str()), 0);
  }
  std::string Write(const std::string& text) {
    WriteText(dir_ / "disc.toml", text);
    return dir_ / "disc.toml";
  }
  std::string operator/(const std::string& name) const { return dir_ / name; }

 private:
  TempDir dir_;
};

TEST(DiscDescription, GivesTheTitlesTheirStreamsAndTheDisc) {
  Folder folder;
  const std::string path = folder.Write(R"(label = "HOLIDAY"
end = "stop"

[[title]]
name = "Day one"
video = "ntsc.m2v"
chapters = "0,1"
audio = [ { file = "ac3-48k-stereo.ac3", language = "en" },
          { file = "mp2-48k-stereo.mp2", language = "de" } ]
subtitles = [ { file = "bom-crlf.srt", language = "fr", forced = true },
              { file = "top.ass" } ]

[[title]]
video = ")" + DataPath("pal.m2v") + R"("
chapter_every = "1m"
audio = [ { file = "mp2-48k-stereo.mp2" } ]
)");
  const DiscDescription d = ReadDiscDescription(path);
  ASSERT_TRUE(d.faults.empty()) << d.faults[0].Text();
  EXPECT_TRUE(d.labelGiven);
  EXPECT_EQ(d.disc.label, "HOLIDAY");
  EXPECT_EQ(d.disc.end, disc::EndAction::kStop);
  ASSERT_EQ(d.disc.titles.size(), 2u);
  const disc::Title& one = d.disc.titles[0];
  EXPECT_EQ(one.name, "Day one");
  EXPECT_EQ(one.videoPath, folder / "ntsc.m2v");  // relative to the file's folder
  EXPECT_EQ(one.chapters.times, std::vector<double>{1});
  ASSERT_EQ(one.audio.size(), 2u);
  EXPECT_EQ(one.audio[0].path, folder / "ac3-48k-stereo.ac3");
  EXPECT_EQ(one.audio[0].language, (disc::LanguageCode{'e', 'n'}));
  EXPECT_EQ(one.audio[1].language, (disc::LanguageCode{'d', 'e'}));
  ASSERT_EQ(one.subtitles.size(), 2u);
  EXPECT_EQ(one.subtitles[0].path, folder / "bom-crlf.srt");
  EXPECT_EQ(one.subtitles[0].language, (disc::LanguageCode{'f', 'r'}));
  EXPECT_TRUE(one.subtitles[0].forced);
  EXPECT_EQ(one.subtitles[1].path, folder / "top.ass");
  EXPECT_EQ(one.subtitles[1].language, disc::kDefaultLanguage);
  EXPECT_FALSE(one.subtitles[1].forced);
  const disc::Title& two = d.disc.titles[1];
  EXPECT_EQ(two.name, "");
  EXPECT_EQ(disc::DisplayName(two), "pal.m2v");
  EXPECT_EQ(two.videoPath, DataPath("pal.m2v"));  // absolute as given
  EXPECT_EQ(two.chapters.interval, 60);
  ASSERT_EQ(two.audio.size(), 1u);
  EXPECT_EQ(two.audio[0].language, disc::kDefaultLanguage);
  EXPECT_TRUE(two.subtitles.empty());
}

TEST(DiscDescription, TheLeastIsOneVideo) {
  Folder folder;
  const DiscDescription d = ReadDiscDescription(folder.Write("[[title]]\nvideo = \"ntsc.m2v\"\n"));
  ASSERT_TRUE(d.faults.empty()) << d.faults[0].Text();
  EXPECT_FALSE(d.labelGiven);
  EXPECT_EQ(d.disc.end, disc::EndAction::kLoop);
  ASSERT_EQ(d.disc.titles.size(), 1u);
  EXPECT_TRUE(d.disc.titles[0].audio.empty());
}

// A description read from a relative path names its files from the
// current folder's view of it.
TEST(DiscDescription, ARelativePathIsReadFromTheCurrentFolder) {
  Folder folder;
  folder.Write("[[title]]\nvideo = \"ntsc.m2v\"\n");
  std::vector<char> was(4096);
  ASSERT_NE(::getcwd(was.data(), was.size()), nullptr);
  ASSERT_EQ(::chdir((folder / "").c_str()), 0);
  const DiscDescription d = ReadDiscDescription("disc.toml");
  ASSERT_EQ(::chdir(was.data()), 0);
  ASSERT_TRUE(d.faults.empty()) << d.faults[0].Text();
  EXPECT_EQ(d.disc.titles[0].videoPath, folder / "ntsc.m2v");
}

struct FaultCase {
  const char* name;
  std::string text;
  std::vector<std::string> faults;  // each without "FILE:"; "(" ends a start
};

void PrintTo(const FaultCase& c, std::ostream* os) {
  *os << c.name;
}

class DescriptionFaults : public testing::TestWithParam<FaultCase> {};

TEST_P(DescriptionFaults, AreEachToldWithTheirLine) {
  Folder folder;
  const std::string path = folder.Write(GetParam().text);
  const DiscDescription d = ReadDiscDescription(path);
  const std::vector<std::string>& expected = GetParam().faults;
  ASSERT_EQ(d.faults.size(), expected.size()) << (d.faults.empty() ? "" : d.faults[0].Text());
  for (size_t k = 0; k < expected.size(); ++k) {
    // Each fault as FILE:LINE: and the words; the words' start where they go
    // on with what the system says.
    const std::string text = d.faults[k].Text();
    const std::string named = path + (d.faults[k].line ? ":" : ": ");
    ASSERT_EQ(text.rfind(named, 0), 0u) << text;
    EXPECT_EQ(text.substr(named.size(), expected[k].size()), expected[k]) << text;
    if (expected[k].back() != '(') {
      EXPECT_EQ(text.size(), named.size() + expected[k].size()) << text;
    }
  }
}

const std::string kTitle = "[[title]]\nvideo = \"ntsc.m2v\"\n";

std::string Streams(int count) {
  std::string list = "audio = [";
  for (int k = 0; k < count; ++k) list += "\n  { file = \"ac3-48k-stereo.ac3\" },";
  return list + "\n]\n";
}

std::string Subtitles(int count) {
  std::string list = "subtitles = [";
  for (int k = 0; k < count; ++k) list += "\n  { file = \"top.ass\" },";
  return list + "\n]\n";
}

std::string Titles(int count) {
  std::string titles;
  for (int k = 0; k < count; ++k) titles += kTitle;
  return titles;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, DescriptionFaults,
    testing::Values(
        FaultCase{
            "SyntaxError",
            kTitle + "name = \"Day one\nchapters = \"1\"\n",
            {"3: Error while parsing string: unescaped control characters other than TAB (U+0009) "
             "are explicitly prohibited"}},
        FaultCase{"UnknownKeyAtTheTop",
                  "lable = \"X\"\n" + kTitle,
                  {"1: unknown key 'lable' in the disc (its keys: label, end, title)"}},
        FaultCase{"UnknownKeyOfATitle",
                  kTitle + "nmae = \"Day one\"\n",
                  {"3: unknown key 'nmae' in [[title]] 1 (its keys: name, video, chapters, "
                   "chapter_every, audio, subtitles)"}},
        FaultCase{"UnknownKeyOfAStream",
                  kTitle + "audio = [ { file = \"ac3-48k-stereo.ac3\", lang = \"de\" } ]\n",
                  {"3: unknown key 'lang' in audio stream 1 of [[title]] 1 (its keys: file, "
                   "language)"}},
        FaultCase{"WrongTypes",
                  "label = 5\n" + kTitle + "chapters = [0, 60]\nname = true\n",
                  {"1: 'label' in the disc is an integer; it takes a string, e.g. \"HOLIDAY\"",
                   "4: 'chapters' in [[title]] 1 is an array; it takes a string, e.g. "
                   "\"0,5:00,12:30\"",
                   "5: 'name' in [[title]] 1 is a boolean; it takes a string, e.g. \"Day one\""}},
        FaultCase{"AudioNotAnArray",
                  kTitle + "audio = \"ac3-48k-stereo.ac3\"\n",
                  {"3: 'audio' in [[title]] 1 is a string; it takes an array of streams, e.g. [ "
                   "{ file = \"day1.ac3\", language = \"en\" } ]"}},
        FaultCase{"TitleAsOneTable",
                  "[title]\nvideo = \"ntsc.m2v\"\n",
                  {"1: 'title' is a table; each title is a table of its own under [[title]]",
                   "no [[title]]: a disc needs at least one title, e.g. [[title]] video = "
                   "\"day1.m2v\""}},
        FaultCase{"BadLanguage",
                  kTitle + "audio = [ { file = \"ac3-48k-stereo.ac3\", language = \"eng\" } ]\n",
                  {"3: 'eng' in audio stream 1 of [[title]] 1 is no ISO 639-1 language code (two "
                   "lower-case letters, e.g. en, de)"}},
        FaultCase{"MissingFiles",
                  "[[title]]\nvideo = \"day1.m2v\"\naudio = [ { file = \"day1.ac3\" } ]\n",
                  {"2: the video file 'day1.m2v' (", "3: the audio file 'day1.ac3' ("}},
        FaultCase{
            "NoVideoNoFile",
            "[[title]]\nname = \"x\"\naudio = [ { language = \"en\" } ]\n",
            {"1: [[title]] 1 has no 'video'", "3: audio stream 1 of [[title]] 1 has no 'file'"}},
        FaultCase{"BadChapters",
                  kTitle + "chapters = \"0,5:00,4:00\"\nchapter_every = \"0\"\n",
                  {"3: the chapters times must rise: '4:00' comes after a later time",
                   "4: '0' in chapter_every is not a duration above 0 (e.g. 300, 5m, 2:30)"}},
        FaultCase{"EndInAMenu",
                  "end = \"menu\"\n" + kTitle,
                  {"1: end = \"menu\" goes to the disc's menu after the last title, and this disc "
                   "has no menus: give \"loop\" or \"stop\""}},
        FaultCase{"EndOfAnotherWord",
                  "end = \"pause\"\n" + kTitle,
                  {"1: 'end' takes \"loop\", \"stop\" or \"menu\", not 'pause'"}},
        FaultCase{"LabelTooLong",
                  "label = \"ABCDEFGHIJABCDEFGHIJABCDEFGHIJK\"\n" + kTitle,
                  {"1: the label has 31 characters; a disc image takes 1 to 30"}},
        FaultCase{"NineStreams",
                  kTitle + Streams(9),
                  {"12: audio stream 9 of [[title]] 1 is one too many: a title holds at most 8"}},
        FaultCase{"ThirtyThreeSubtitles",
                  kTitle + Subtitles(33),
                  {"36: subtitle stream 33 of [[title]] 1 is one too many: a title holds at most "
                   "32"}},
        FaultCase{"SubtitleFaults",
                  kTitle +
                      "subtitles = [ { file = \"top.ass\", forced = \"yes\", lang = \"de\" },\n"
                      "  { file = \"day1.srt\", language = \"FR\" },\n"
                      "  { language = \"en\" }, \"top.ass\" ]\n",
                  {"3: 'forced' in subtitle stream 1 of [[title]] 1 is a string; it takes true or "
                   "false",
                   "3: unknown key 'lang' in subtitle stream 1 of [[title]] 1 (its keys: file, "
                   "language, forced)",
                   "4: the subtitle file 'day1.srt' (",
                   "4: 'FR' in subtitle stream 2 of [[title]] 1 is no ISO 639-1 language code (two "
                   "lower-case letters, e.g. en, de)",
                   "5: subtitle stream 3 of [[title]] 1 has no 'file'",
                   "5: subtitle stream 4 of [[title]] 1 is a string; each stream is a table, "
                   "e.g. { file = \"day1.srt\", language = \"en\" }"}},
        FaultCase{"SubtitlesNotAnArray",
                  kTitle + "subtitles = { file = \"top.ass\" }\n",
                  {"3: 'subtitles' in [[title]] 1 is a table; it takes an array of streams, e.g. "
                   "[ { file = \"day1.srt\", language = \"en\" } ]"}},
        FaultCase{"HundredTitles",
                  Titles(100),
                  {"199: [[title]] 100 is one too many: a disc holds at most 99"}},
        FaultCase{"NoTitle",
                  "label = \"X\"\n",
                  {"no [[title]]: a disc needs at least one title, e.g. [[title]] video = "
                   "\"day1.m2v\""}}),
    [](const auto& info) { return std::string(info.param.name); });

// A missing file is named with what the system finds at its path.
TEST(DiscDescription, AMissingFileSaysWhatIsThere) {
  Folder folder;
  const DiscDescription d = ReadDiscDescription(folder.Write("[[title]]\nvideo = \"day1.m2v\"\n"));
  ASSERT_EQ(d.faults.size(), 1u);
  EXPECT_EQ(d.faults[0].line, 2u);
  EXPECT_EQ(d.faults[0].what.rfind(
                "the video file 'day1.m2v' (" + folder / "day1.m2v" + ") cannot be used: ", 0),
            0u)
      << d.faults[0].what;
}

TEST(DiscDescription, AFileThatCannotBeReadHasNoLine) {
  TempDir dir;
  const DiscDescription d = ReadDiscDescription(dir / "absent.toml");
  ASSERT_EQ(d.faults.size(), 1u);
  EXPECT_EQ(d.faults[0].Text().rfind(dir / "absent.toml: the description cannot be read: ", 0), 0u)
      << d.faults[0].Text();
}

}  // namespace
}  // namespace plovdek
