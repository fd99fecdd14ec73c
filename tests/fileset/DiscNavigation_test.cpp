#include "fileset/DiscNavigation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace plovdek::ifo {
namespace {

// A disc whose title t lies in title set sets[t]; the sets are numbered in
// the order of their first title, as GroupTitleSets numbers them.
disc::Disc DiscOf(const std::vector<unsigned>& sets, disc::EndAction end) {
  disc::Disc disc;
  disc.end = end;
  std::vector<unsigned> titlesIn(sets.size() + 1, 0);
  for (unsigned set : sets) {
    disc::Title title;
    title.titleSet = set;
    title.titleInSet = ++titlesIn[set];
    disc.titles.push_back(title);
  }
  return disc;
}

std::vector<std::string> Described(const std::vector<nav::Command>& commands) {
  std::vector<std::string> text;
  for (const nav::Command& c : commands) text.push_back(nav::Describe(nav::Decode(c).value()));
  return text;
}

TEST(DiscNavigation, EachTitleGoesOnToTheNextThenTheEndAction) {
  using disc::EndAction;
  using Texts = std::vector<std::string>;
  struct Case {
    const char* name;
    std::vector<unsigned> sets;
    EndAction end;
    std::vector<Texts> post;  // per title
    Texts firstPlay;
  };
  const Texts kCall2 = {"GPRM0 = 2", "CallSS FP (resume cell 1)"};
  const Texts kCall3 = {"GPRM0 = 3", "CallSS FP (resume cell 1)"};
  const Case cases[] = {
      {"one title loops on itself", {1}, EndAction::kLoop, {{"LinkCN 1"}}, {"JumpTT 1"}},
      {"one title stops", {1}, EndAction::kStop, {{"Exit"}}, {"JumpTT 1"}},
      {"one set",
       {1, 1, 1},
       EndAction::kLoop,
       {{"JumpVTS_TT 2"}, {"JumpVTS_TT 3"}, {"JumpVTS_TT 1"}},
       {"JumpTT 1"}},
      {"two sets",
       {1, 2, 1},
       EndAction::kLoop,
       {kCall2, kCall3, {"JumpVTS_TT 1"}},
       {"GPRM1 = 2", "if (GPRM0 == GPRM1) JumpTT 2", "GPRM1 = 3", "if (GPRM0 == GPRM1) JumpTT 3",
        "JumpTT 1"}},
      {"back to title 1 of another set",
       {1, 2},
       EndAction::kLoop,
       {kCall2, {"GPRM0 = 1", "CallSS FP (resume cell 1)"}},
       {"GPRM1 = 2", "if (GPRM0 == GPRM1) JumpTT 2", "JumpTT 1"}},
      {"two sets, stop",
       {1, 2},
       EndAction::kStop,
       {kCall2, {"Exit"}},
       {"GPRM1 = 2", "if (GPRM0 == GPRM1) JumpTT 2", "JumpTT 1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const disc::Disc disc = DiscOf(c.sets, c.end);
    for (size_t t = 0; t < disc.titles.size(); ++t)
      EXPECT_EQ(Described(TitleEndCommands(disc, t)), c.post[t]) << "title " << t + 1;
    EXPECT_EQ(Described(FirstPlayCommands(disc)), c.firstPlay);
  }
  EXPECT_THROW(NextTitle(DiscOf({1}, EndAction::kMenu), 0), std::logic_error);
}

}  // namespace
}  // namespace plovdek::ifo
