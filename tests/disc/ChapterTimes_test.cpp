// Chapter times as the command line and a disc description give them.
#include "disc/ChapterTimes.h"

#include <gtest/gtest.h>

namespace plovdek::disc {
namespace {

TEST(ChapterTimes, TimesInEveryForm) {
  struct Case {
    const char* text;
    double seconds;
  };
  const Case good[] = {
      {"300", 300},
      {"12.5", 12.5},
      {"0", 0},
      {"90s", 90},
      {"5m", 300},
      {"1.5h", 5400},
      {"2:30", 150},
      {"12:30.5", 750.5},
      {"0:05:00", 300},
      {"0:00:00.000", 0},
      {"1:02:03.25", 3723.25},
      {"75:00", 4500},
  };
  for (const Case& c : good) {
    double t = -1;
    EXPECT_TRUE(ParseTime(c.text, t)) << c.text;
    EXPECT_DOUBLE_EQ(t, c.seconds) << c.text;
  }
  for (const char* bad : {"", "-5", "1e3", "5x", "m", ".5", "5.", "1:60", "1:5", "1.5:00",
                          "1:2:3:4", "2:30.", "nan", "inf", "0x10", " 5"}) {
    double t = 0;
    EXPECT_FALSE(ParseTime(bad, t)) << bad;
  }
}

TEST(ChapterTimes, ListsRiseAndStartAtZero) {
  std::vector<double> times;
  std::string error;
  ASSERT_TRUE(ParseChapterList("0,5:00,12:30.5", times, error)) << error;
  EXPECT_EQ(times, (std::vector<double>{300, 750.5}));  // the first chapter is implied
  ASSERT_TRUE(ParseChapterList("300", times, error)) << error;
  EXPECT_EQ(times, (std::vector<double>{300}));

  struct Case {
    const char* list;
    const char* says;
  };
  std::string ninetyNine, hundred = "0";
  // Appended piece by piece: `"," + std::to_string(k)` draws a false
  // -Wrestrict from GCC 12's inlined operator+ in Release builds.
  for (int k = 1; k <= 98; ++k) (ninetyNine += k > 1 ? "," : "") += std::to_string(k);
  for (int k = 1; k <= 99; ++k) (hundred += ',') += std::to_string(k);
  const Case bad[] = {
      {"0,5:00,4:00", "must rise"}, {"5,5", "must rise"},   {"5,0", "must rise"},
      {"0,,5", "'' in --chapters"}, {"0,5 min", "'5 min'"}, {hundred.c_str(), "100 chapters"},
  };
  for (const Case& c : bad) {
    EXPECT_FALSE(ParseChapterList(c.list, times, error)) << c.list;
    EXPECT_NE(error.find(c.says), std::string::npos) << error;
  }
  EXPECT_TRUE(ParseChapterList(ninetyNine, times, error)) << error;  // 99 with the first
  EXPECT_EQ(times.size(), 98u);
}

TEST(ChapterTimes, IntervalsAreAboveZero) {
  double every = 0;
  std::string error;
  EXPECT_TRUE(ParseChapterInterval("5m", every, error));
  EXPECT_EQ(every, 300);
  EXPECT_TRUE(ParseChapterInterval("2:30", every, error));
  EXPECT_EQ(every, 150);
  EXPECT_FALSE(ParseChapterInterval("0", every, error));
  EXPECT_NE(error.find("above 0"), std::string::npos) << error;
  EXPECT_FALSE(ParseChapterInterval("soon", every, error));
}

}  // namespace
}  // namespace plovdek::disc
