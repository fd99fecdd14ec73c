#include "subtitles/SubtitleReader.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "subtitles/SubtitleError.h"
#include "support/TestSupport.h"

namespace plovdek {
namespace {

std::string DataPath(const std::string& name) {
  return std::string(PLOVDEK_TEST_DATA) + "/subtitles/" + name;
}

struct ReadCase {
  const char* name;
  const char* file;
  std::vector<SubtitleEvent> events;  // expected when no error
  std::optional<std::string> error;   // "<file>:<line>: <fault>" as said
};

void PrintTo(const ReadCase& c, std::ostream* out) {
  *out << c.name;
}

// Each file read, or refused with the file, the line and the fault.
std::vector<ReadCase> ReadCases() {
  return {
      {"SubRipWithBomAndCrlf",
       "bom-crlf.srt",
       {{1000, 2500, "0,0,Default,,0,0,0,,{\\i1}Hello{\\i0} there"},
        {3000, 4000, "1,0,Default,,0,0,0,,Two {\\b1}lines{\\b0}\\Nhere"}},
       std::nullopt},
      {"SubRipInLatin1",
       "latin1.srt",
       {{1000, 2000, "0,0,Default,,0,0,0,,Grüße aus Köln"}},
       std::nullopt},
      {"WebVtt", "basic.vtt", {{1000, 2000, "0,0,Default,,0,0,0,,Web text"}}, std::nullopt},
      {"AssInItsOrder",
       "top.ass",
       {{1000, 3000, "0,0,Top,,0,0,0,,Above"}, {2000, 4000, "1,0,Default,,0,0,0,,Below"}},
       std::nullopt},
      {"EmptyFile", "empty.srt", {}, std::nullopt},
      {"BrokenTimeLine",
       "broken-time.srt",
       {},
       "broken-time.srt:6: broken time line \"00:00:03,000 -> 00:00:04,000\" after cue number 2"},
      {"BrokenCueNumber", "broken-number.srt", {}, "broken-number.srt:5: broken cue number \"2x\""},
      {"AssWithoutEvents", "no-events.ass", {}, "no-events.ass: has no [Events] section"},
      {"MissingFile",
       "missing.srt",
       {},
       "missing.srt: cannot be opened: No such file or directory"},
  };
}

class SubtitleReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(SubtitleReadTest, GivesTheEventsOrNamesTheFault) {
  const ReadCase& c = GetParam();
  CSubtitleReader reader;
  if (c.error) {
    try {
      reader.ReadText(DataPath(c.file));
      FAIL() << "read without an error";
    } catch (const CSubtitleError& error) {
      EXPECT_EQ(error.what(), "subtitle file " + DataPath(*c.error));
      EXPECT_EQ(error.path(), DataPath(c.file));
    }
    return;
  }
  SubtitleTrack track = reader.ReadText(DataPath(c.file));
  ASSERT_EQ(track.events.size(), c.events.size());
  for (size_t i = 0; i < c.events.size(); ++i) {
    EXPECT_EQ(track.events[i].startMs, c.events[i].startMs) << i;
    EXPECT_EQ(track.events[i].endMs, c.events[i].endMs) << i;
    EXPECT_EQ(track.events[i].dialogue, c.events[i].dialogue) << i;
  }
  if (!c.events.empty()) {
    EXPECT_NE(track.header.find("[Events]"), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(Files, SubtitleReadTest, testing::ValuesIn(ReadCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(SubtitleReader, GivesTheAssHeaderWithItsStylesAndPlayRes) {
  CSubtitleReader reader;
  SubtitleTrack ass = reader.ReadText(DataPath("top.ass"));
  EXPECT_NE(ass.header.find("PlayResY: 480"), std::string::npos);
  EXPECT_NE(ass.header.find("Style: Top,DejaVu Sans"), std::string::npos);
  EXPECT_TRUE(ass.namesFonts);
  SubtitleTrack srt = reader.ReadText(DataPath("bom-crlf.srt"));
  EXPECT_NE(srt.header.find("PlayResX"), std::string::npos);
  EXPECT_FALSE(srt.namesFonts);
}

// FFmpeg's complaints about a file stay with the reader that read it, and
// end up in its error.
TEST(SubtitleReader, KeepsFfmpegsMessagesForItself) {
  test::TempDir dir;
  // Latin-1 is taken for SubRip only: in ASS the decoder refuses it.
  std::ofstream(dir / "latin1.ass")
      << "[Script Info]\nPlayResX: 384\n\n[Events]\n"
         "Format: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n"
         "Dialogue: 0,0:00:01.00,0:00:02.00,Default,,0,0,0,,K\xf6ln\n";
  CSubtitleReader reader;
  CSubtitleReader other;
  try {
    reader.ReadText(dir / "latin1.ass");
    FAIL() << "read without an error";
  } catch (const CSubtitleError& error) {
    EXPECT_EQ(error.line(), 6);
    EXPECT_NE(error.fault().find("(FFmpeg: Invalid UTF-8 in decoded subtitles text"),
              std::string::npos)
        << error.fault();
  }
  ASSERT_EQ(reader.ffmpegMessages().size(), 1u);
  EXPECT_TRUE(other.ffmpegMessages().empty());
}

TEST(SubtitleReader, RefusesAVobSubWithoutItsIdxNamingBoth) {
  test::TempDir dir;
  std::ofstream(dir / "film.sub") << "x";
  CSubtitleReader reader;
  try {
    reader.ReadVobSub(dir / "film.sub");
    FAIL() << "read without an error";
  } catch (const CSubtitleError& error) {
    std::string text = error.what();
    EXPECT_NE(text.find(dir / "film.idx"), std::string::npos) << text;
    EXPECT_NE(text.find(dir / "film.sub"), std::string::npos) << text;
  }
}

}  // namespace
}  // namespace plovdek
