#include "video/CellPlan.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "video/PackFormats.h"

namespace plovdek {
namespace {

// Five VOBUs of 12 pictures at 30 a second: they start at 0, 0.4, 0.8, 1.2
// and 1.6 s, and the title plays 2 s.
CellPlan FiveVobus(uint8_t frameRateCode = 4) {
  return CellPlan({0, 12, 24, 36, 48}, 60, frameRateCode);
}

std::vector<size_t> Firsts(const CellPlan& plan) {
  std::vector<size_t> firsts;
  for (size_t c = 0; c < plan.cellCount(); ++c) firsts.push_back(plan.FirstVobu(c));
  return firsts;
}

TEST(CellPlan, EachChapterStartsAtTheFirstVobuAtOrAfterItsTime) {
  struct Case {
    std::vector<double> times;
    double every;
    std::vector<size_t> firsts;
  };
  const Case cases[] = {
      {{}, 0, {0}},
      {{0}, 0, {0}},                  // the implied first chapter, given
      {{0.4}, 0, {0, 1}},             // on a VOBU's start
      {{0.39}, 0, {0, 1}},            // just before it
      {{0.41}, 0, {0, 2}},            // just after it: the next VOBU
      {{0, 0.8, 1.6}, 0, {0, 2, 4}},  // the last VOBU
      {{}, 0.4, {0, 1, 2, 3, 4}},     // every 0.4 s up to the last VOBU's start
      {{}, 0.5, {0, 2, 3, 4}},        // 0.5, 1.0 and 1.5 s; 2.0 s is past it
      {{1.3}, 0.5, {0, 2, 3, 4}},     // an interval and a time that fall together
  };
  for (const Case& c : cases) {
    CellPlan plan = FiveVobus();
    std::vector<std::string> warnings;
    plan.PlaceChapters({c.times, c.every}, warnings);
    EXPECT_EQ(Firsts(plan), c.firsts) << testing::PrintToString(c.times) << " every " << c.every;
  }
}

TEST(CellPlan, TimesInOneVobuMakeOneChapterWithAWarning) {
  CellPlan plan = FiveVobus();
  std::vector<std::string> warnings;
  plan.PlaceChapters({{0.5, 0.6, 1.2}, 0}, warnings);  // 0.5 and 0.6 s both find VOBU 2
  EXPECT_EQ(Firsts(plan), (std::vector<size_t>{0, 2, 3}));
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_NE(warnings[0].find("0:00.500 and 0:00.600"), std::string::npos) << warnings[0];
  EXPECT_NE(warnings[0].find("0:00.800"), std::string::npos) << warnings[0];
}

TEST(CellPlan, TimesThatCannotBeKeptAreRefusedByName) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    std::vector<double> times;
    double every;
    const char* named;
  };
  std::vector<double> hundred;
  for (int k = 1; k <= 99; ++k) hundred.push_back(k * 0.01);
  const Case cases[] = {
      {{1.7}, 0, "0:01.700 is past the end"},  // after the last VOBU's start
      {{2.5}, 0, "0:02.500 is past the end"},  // after the title
      {{1.0, 0.5}, 0, "0:00.500 follows 0:01"},
      {{0.5, 0.5}, 0, "must rise"},
      {{-0.5}, 0, "-0.5"},
      {{nan}, 0, "nan"},
      {{}, -1, "interval"},
      {hundred, 0, "100 chapters asked"},
      {{}, 0.015, "107 chapters asked"},
  };
  for (const Case& c : cases) {
    CellPlan plan = FiveVobus();
    std::vector<std::string> warnings;
    try {
      plan.PlaceChapters({c.times, c.every}, warnings);
      ADD_FAILURE() << "kept " << c.named;
    } catch (const CChapterError& e) {
      EXPECT_NE(std::string(e.what()).find(c.named), std::string::npos) << e.what();
    }
  }
  // What any title refuses is refused before one is made.
  EXPECT_THROW(CellPlan::CheckRequest({hundred, 0}), CChapterError);
  EXPECT_NO_THROW(CellPlan::CheckRequest({{2.5}, 0}));
}

TEST(CellPlan, CellsKnowTheirVobusAndTimes) {
  CellPlan plan = FiveVobus();
  std::vector<std::string> warnings;
  plan.PlaceChapters({{0.8}, 0}, warnings);
  ASSERT_EQ(plan.cellCount(), 2u);
  EXPECT_EQ(plan.EndVobu(0), 2u);
  EXPECT_EQ(plan.EndVobu(1), 5u);
  EXPECT_EQ(plan.CellOf(1), 0u);
  EXPECT_EQ(plan.CellOf(2), 1u);
  EXPECT_EQ(plan.CellFrames(0), 24u);
  EXPECT_EQ(plan.CellFrames(1), 36u);  // to the end of the title
  EXPECT_EQ(plan.VobuAtFrame(23), 1u);
  EXPECT_EQ(plan.VobuAtFrame(24), 2u);
  EXPECT_EQ(plan.VobuAtFrame(1000), 4u);
}

// The navigation packs of two cells over VOBUs at LBN 0, 10, 20, 30, 40:
// the cell number, the time from the cell's start, and search entries that
// stop at the cell's bounds.
TEST(CellPlan, NavigationPacksAreCountedPerCell) {
  const std::vector<uint32_t> lbns = {0, 10, 20, 30, 40};
  for (const uint8_t rate : {uint8_t{4}, uint8_t{3}}) {
    CellPlan plan = FiveVobus(rate);
    std::vector<std::string> warnings;
    plan.PlaceChapters({{rate == 3 ? 24.0 / 25 : 0.8}, 0}, warnings);
    std::vector<vob::NavigationData> navs;
    for (size_t k = 0; k < lbns.size(); ++k) {
      std::vector<uint8_t> pack(vob::kPackSize);
      vob::NavigationData data;
      data.lbn = lbns[k];
      vob::WriteNavigationPack(pack, {}, data);
      plan.CompleteNavigationPack(pack, lbns, k);
      navs.push_back(vob::ReadNavigationPack(pack));
    }
    const uint8_t cells[] = {1, 1, 2, 2, 2};
    const uint64_t elapsed[] = {0, 12, 0, 12, 24};
    for (size_t k = 0; k < lbns.size(); ++k) {
      EXPECT_EQ(navs[k].cellIdn, cells[k]) << k;
      EXPECT_EQ(navs[k].cellElapsedTime, vob::CellElapsedTime(elapsed[k], rate)) << k;
    }
    // Last VOBU of cell 1: nothing ahead of it; first of cell 2: nothing behind.
    EXPECT_EQ(navs[1].search[0], 0xBFFFFFFFu);
    EXPECT_EQ(navs[1].search[20], 0x3FFFFFFFu);
    EXPECT_EQ(navs[1].search[21], 0x8000000Au);
    EXPECT_EQ(navs[2].search[21], 0x3FFFFFFFu);
    EXPECT_EQ(navs[2].search[41], 0xBFFFFFFFu);
    EXPECT_EQ(navs[2].search[0], 0x8000000Au);
    EXPECT_EQ(navs[2].search, vob::ComputeSearchEntries(std::span(lbns).subspan(2), 0));
  }
}

TEST(CellPlan, OneCellNumbersThePacksAsTheTitleAlone) {
  const std::vector<uint32_t> lbns = {0, 10, 20, 30, 40};
  const CellPlan plan = FiveVobus();
  for (size_t k = 0; k < lbns.size(); ++k) {
    std::vector<uint8_t> pack(vob::kPackSize);
    vob::WriteNavigationPack(pack, {}, {});
    plan.CompleteNavigationPack(pack, lbns, k);
    const vob::NavigationData d = vob::ReadNavigationPack(pack);
    EXPECT_EQ(d.cellIdn, 1);
    EXPECT_EQ(d.cellElapsedTime, vob::CellElapsedTime(12 * k, 4));
    EXPECT_EQ(d.search, vob::ComputeSearchEntries(lbns, k));
  }
}

}  // namespace
}  // namespace plovdek
