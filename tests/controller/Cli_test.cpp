// The command-line tool, run as a user runs it.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/TestSupport.h"

namespace plovdek {
namespace {

using test::DataPath;
using test::RunCommand;
using test::ShellQuote;
using test::TempDir;

int Cli(const std::string& arguments, std::string* output = nullptr) {
  return RunCommand(ShellQuote(PLOVDEK_CLI) + " " + arguments + " 2>&1 </dev/null", output);
}

struct UsageCase {
  const char* name;
  const char* arguments;
  const char* says;
};

class UsageError : public testing::TestWithParam<UsageCase> {};

TEST_P(UsageError, ExitsWithStatus2AndAHelpfulLine) {
  std::string out;
  EXPECT_EQ(Cli(GetParam().arguments, &out), 2) << out;
  EXPECT_NE(out.find(GetParam().says), std::string::npos) << out;
  EXPECT_NE(out.find("Try 'plovdek --help'"), std::string::npos) << out;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UsageError,
    testing::Values(
        UsageCase{"NoVideo", "-o /tmp/x", "no VIDEO file given"},
        UsageCase{"NoOutput", "a.m2v", "no output folder given"},
        UsageCase{"TooManyFiles", "a b c -o /tmp/x", "too many files"},
        UsageCase{"UnknownOption", "--frobnicate a -o /tmp/x", "unknown option '--frobnicate'"},
        // A file whose name starts with '-' is named, with the way to give it.
        UsageCase{"FileNameLikeAnOption", "a.m2v -v.m2v -o /tmp/x",
                  "unknown option '-v.m2v' (to name a file that starts with '-', put -- before it"},
        UsageCase{"FileNameLikeAnOptionFirst", "-v.m2v -o /tmp/x", "unknown option '-v.m2v'"},
        UsageCase{"UnknownLetterAfterAKnownOne", "-yx a.m2v -o /tmp/x", "unknown option '-yx'"},
        UsageCase{"UnknownOptionAtTheEnd", "a.m2v -o /tmp/x -x", "unknown option '-x'"},
        UsageCase{"OptionsAfterTheDoubleDash", "-- -v.m2v -o /tmp/x",
                  "'-o' comes after -- and so names a file: put the options before --"},
        // -v.m2v reads as a file (its '.' is no option), -vq as options.
        UsageCase{"ShortOptionsAfterTheDoubleDash", "-- -v.m2v a.ac3 -vq",
                  "('-vq' comes after -- and so names a file"},
        UsageCase{"MissingValue", "a.m2v -o", "needs a value"},
        UsageCase{"NoAudioWithAudio", "a.m2v b.ac3 --no-audio -o /tmp/x", "exclude each other"},
        UsageCase{"LabelTooLong",
                  "a.m2v -o /tmp/x --image /tmp/x.iso --label "
                  "ABCDEFGHIJABCDEFGHIJABCDEFGHIJK",
                  "at most 30"},
        UsageCase{"ChaptersNotATime", "a.m2v -o /tmp/x --chapters 0,five",
                  "'five' in --chapters is not a time"},
        UsageCase{"ChaptersOutOfOrder", "a.m2v -o /tmp/x --chapters 5:00,4:00", "must rise"},
        UsageCase{"ChapterEveryZero", "a.m2v -o /tmp/x --chapter-every 0",
                  "not a duration above 0"},
        UsageCase{"LanguageNoCode", "a.m2v --lang english b.ac3 -o /tmp/x",
                  "--lang 'english' is no ISO 639-1 language code"},
        UsageCase{"EndInAMenu", "a.m2v b.ac3 -o /tmp/x --end menu", "this disc has no menus"},
        UsageCase{"DescriptionBesideFiles", "--disc d.toml a.m2v -o /tmp/x",
                  "the description gives the titles"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Cli, CheckNamesTheUnknownOption) {
  std::string out;
  EXPECT_EQ(Cli("check -v.iso", &out), 2) << out;
  EXPECT_NE(out.find("plovdek check: unknown option '-v.iso' (to name a file that starts with '-'"),
            std::string::npos)
      << out;
}

// After the options, -- lets a file name start with '-'.
TEST(Cli, AFileNamedLikeAnOptionBuildsAfterTheDoubleDash) {
  TempDir dir;
  test::WriteAll(dir / "-v.m2v", test::ReadAll(DataPath("ntsc.m2v")));
  std::string out;
  EXPECT_EQ(RunCommand("cd " + ShellQuote(dir.path()) + " && " + ShellQuote(PLOVDEK_CLI) +
                           " -q --no-audio -o dvd -- -v.m2v 2>&1 </dev/null",
                       &out),
            0)
      << out;
  EXPECT_TRUE(test::Exists(dir / "dvd/VIDEO_TS/VTS_01_1.VOB"));
}

TEST(Cli, HelpAndVersionExitZero) {
  std::string out;
  EXPECT_EQ(Cli("--help", &out), 0);
  EXPECT_NE(out.find("Usage: plovdek"), std::string::npos);
  EXPECT_EQ(Cli("--version", &out), 0);
  EXPECT_EQ(out.rfind("plovdek ", 0), 0u) << out;
}

TEST(Cli, RefusedBuildsExitWithStatus1AndSayWhy) {
  TempDir dir;
  std::string out;
  EXPECT_EQ(Cli(ShellQuote(dir / "absent.m2v") + " -o " + ShellQuote(dir / "dvd"), &out), 1);
  EXPECT_NE(out.find("plovdek: error: The video file is not found (" + dir / "absent.m2v)"),
            std::string::npos)
      << out;
  // No terminal: the question about missing audio is answered No.
  EXPECT_EQ(Cli(ShellQuote(DataPath("ntsc.m2v")) + " -o " + ShellQuote(dir / "dvd"), &out), 1);
  EXPECT_NE(out.find("answered No"), std::string::npos) << out;
  EXPECT_FALSE(test::Exists(dir / "dvd/VIDEO_TS"));
  // A warning is printed as such, and the program stream is not built.
  EXPECT_EQ(Cli(ShellQuote(DataPath("program.mpg")) + " -o " + ShellQuote(dir / "dvd"), &out), 1);
  EXPECT_NE(out.find("plovdek: warning: The video file " + DataPath("program.mpg") +
                     " is a program stream whose system header (the list of its streams) gives "
                     "its length as 9 bytes; a DVD's gives 18 bytes."),
            std::string::npos)
      << out;
}

TEST(Cli, MoreThan99ChaptersIsAUsageError) {
  std::string list = "0";
  // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) on `"," + std::to_string(k)`.
  for (int k = 1; k <= 99; ++k) (list += ',') += std::to_string(k);
  std::string out;
  EXPECT_EQ(Cli("a.m2v -o /tmp/x --chapters " + list, &out), 2) << out;
  EXPECT_NE(out.find("100 chapters"), std::string::npos) << out;
}

// The NTSC fixture plays 2 s in VOBUs of half a second.
TEST(Cli, ChaptersAndTheTimeMapOfABuild) {
  TempDir dir;
  std::string out;
  ASSERT_EQ(Cli(ShellQuote(DataPath("ntsc.m2v")) + " --no-audio -q -o " + ShellQuote(dir / "dvd") +
                    " --chapters 0,0:01",
                &out),
            0)
      << out;
  const std::string dump = std::string(PLOVDEK_TEST_TOOLS) + "/dvd_ifo_dump";
  if (test::Exists(dump)) {
    ASSERT_EQ(RunCommand(ShellQuote(dump) + " " + ShellQuote(dir / "dvd") + " 2>/dev/null", &out),
              0);
    EXPECT_NE(out.find("\ntt_nr_of_ptts 2\n"), std::string::npos) << out;
    EXPECT_NE(out.find("\ntmap_tmu 1\n"), std::string::npos) << out;
  }
  // A time past the end is a usage error that names it, and nothing is left.
  EXPECT_EQ(Cli(ShellQuote(DataPath("ntsc.m2v")) + " --no-audio -o " + ShellQuote(dir / "late") +
                    " --chapters 1,30",
                &out),
            2)
      << out;
  EXPECT_NE(out.find("The chapter time 0:30 is past the end"), std::string::npos) << out;
  EXPECT_NE(out.find("Try 'plovdek --help'"), std::string::npos) << out;
  EXPECT_FALSE(test::Exists(dir / "late/VIDEO_TS/VTS_01_1.VOB"));
}

// A description that cannot be used is a usage error told as FILE:LINE:,
// and nothing is written; one that can builds.
TEST(Cli, ADescriptionIsToldByLineOrBuilt) {
  TempDir dir;
  const std::string file = dir / "disc.toml";
  const std::string bad = "[[title]]\nvideo = \"ntsc.m2v\"\nlanguage = \"de\"\n";
  test::WriteAll(file, std::vector<uint8_t>(bad.begin(), bad.end()));
  std::string out;
  EXPECT_EQ(Cli("--disc " + ShellQuote(file) + " -o " + ShellQuote(dir / "dvd"), &out), 2) << out;
  EXPECT_NE(out.find("plovdek: " + file + ":2: the video file 'ntsc.m2v' ("), std::string::npos)
      << out;
  EXPECT_NE(out.find("plovdek: " + file + ":3: unknown key 'language' in [[title]] 1"),
            std::string::npos)
      << out;
  EXPECT_FALSE(test::Exists(dir / "dvd/VIDEO_TS"));

  const std::string good = "label = \"HOLIDAY\"\n[[title]]\nvideo = \"" + DataPath("ntsc.m2v") +
                           "\"\naudio = [ { file = \"" + DataPath("ac3-48k-stereo.ac3") +
                           "\", language = \"de\" } ]\n";
  test::WriteAll(file, std::vector<uint8_t>(good.begin(), good.end()));
  EXPECT_EQ(Cli("-q --disc " + ShellQuote(file) + " -o " + ShellQuote(dir / "dvd") + " --image " +
                    ShellQuote(dir / "dvd.iso"),
                &out),
            0)
      << out;
  EXPECT_TRUE(test::Exists(dir / "dvd/VIDEO_TS/VTS_01_1.VOB"));
  if (test::HaveProgram("isoinfo")) {
    ASSERT_EQ(RunCommand("isoinfo -d -i " + ShellQuote(dir / "dvd.iso"), &out), 0);
    EXPECT_NE(out.find("Volume id: HOLIDAY"), std::string::npos) << out;
  }
}

// The quoted texts of a line, in order.
std::vector<std::string> Quoted(const std::string& line) {
  std::vector<std::string> texts;
  for (size_t open = line.find('"'); open != std::string::npos;) {
    const size_t close = line.find('"', open + 1);
    if (close == std::string::npos) break;
    texts.push_back(line.substr(open + 1, close - open - 1));
    open = line.find('"', close + 1);
  }
  return texts;
}

// The warning about a label says what each UDF identifier holds, as a UDF
// reader finds it there.
TEST(Cli, TheLabelWarningSaysWhatEachIdentifierHolds) {
  if (!test::HaveProgram("udfinfo")) GTEST_SKIP() << "udfinfo is not installed";
  const std::string cjk =
      "\xE6\x98\xA5\xE7\x9C\xA0\xE4\xB8\x8D\xE8\xA6\x9A\xE6\x9A\x81\xE5\x87\xA6\xE5\x87\xA6"
      "\xE8\x81\x9E\xE5\x95\xBC\xE9\xB3\xA5";  // ten characters
  struct Case {
    const char* name;
    std::string label;
  };
  for (const Case& c :
       {Case{"30 CJK characters", cjk + cjk + cjk},
        Case{"29 and one beyond 16 bits", cjk + cjk + cjk.substr(0, 27) + "\xF0\x9F\x93\x80"},
        Case{"Latin-1", "Caf\xC3\xA9 \xC3\xA0 la carte"}}) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string out;
    ASSERT_EQ(Cli(ShellQuote(DataPath("ntsc.m2v")) + " --no-audio -o " + ShellQuote(dir / "dvd") +
                      " --image " + ShellQuote(dir / "dvd.iso") + " --label " + ShellQuote(c.label),
                  &out),
              0)
        << out;
    std::string info;
    ASSERT_EQ(RunCommand("udfinfo " + ShellQuote(dir / "dvd.iso"), &info), 0);
    auto field = [&](const std::string& name) {
      const size_t at = info.find("\n" + name + "=");
      return info.substr(at + name.size() + 2, info.find('\n', at + 1) - at - name.size() - 2);
    };
    const std::string warning = out.substr(out.find("warning: The volume label"));
    const std::vector<std::string> quoted = Quoted(warning.substr(0, warning.find('\n')));
    ASSERT_GE(quoted.size(), 2u) << warning;
    EXPECT_EQ(quoted[0], c.label);
    if (warning.find("UDF keeps it as given") != std::string::npos) {
      EXPECT_EQ(field("vid"), c.label);
      EXPECT_EQ(field("lvid"), c.label);
      EXPECT_EQ(field("fsid"), c.label);
      continue;
    }
    // The label, its ISO 9660 form, then what the 32-byte and the 128-byte
    // identifiers hold.
    ASSERT_EQ(quoted.size(), 4u) << warning;
    EXPECT_EQ(field("vid"), quoted[2]);
    EXPECT_EQ(field("fsid"), quoted[2]);
    EXPECT_EQ(field("lvid"), quoted[3]);
  }
}

}  // namespace
}  // namespace plovdek
