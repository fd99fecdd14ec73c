#include "fileset/DiscNavigation.h"

#include <set>
#include <stdexcept>
#include <string>

#include "platform/BuildRefusal.h"
#include "plovdek.h"

namespace plovdek::ifo {

namespace {

// Title numbers as TT_SRPT counts them, from 1.
uint16_t TitleNumber(size_t title) {
  return static_cast<uint16_t>(title + 1);
}

bool InOtherSet(const disc::Disc& disc, size_t from, size_t to) {
  return disc.titles.at(from).titleSet != disc.titles.at(to).titleSet;
}

}  // namespace

std::optional<size_t> NextTitle(const disc::Disc& disc, size_t title) {
  if (title + 1 < disc.titles.size()) return title + 1;
  switch (disc.end) {
    case disc::EndAction::kLoop:
      return 0;
    case disc::EndAction::kStop:
      return std::nullopt;
    case disc::EndAction::kMenu:
      break;
  }
  throw std::logic_error("the disc ends in a menu, but it has no menu");
}

std::vector<nav::Command> TitleEndCommands(const disc::Disc& disc, size_t title) {
  const std::optional<size_t> next = NextTitle(disc, title);
  if (!next) return {nav::Encode(nav::Exit())};
  if (*next == title) return {nav::Encode(nav::LinkCN(1))};
  if (!InOtherSet(disc, title, *next))
    return {nav::Encode(nav::JumpVTS_TT(static_cast<uint16_t>(disc.titles[*next].titleInSet)))};
  return {nav::Encode(nav::SetGPRM(kTargetTitleGprm, TitleNumber(*next))),
          nav::Encode(nav::CallFirstPlay(kResumeCell))};
}

std::vector<nav::Command> FirstPlayCommands(const disc::Disc& disc) {
  std::set<size_t> targets;
  for (size_t t = 0; t < disc.titles.size(); ++t) {
    const std::optional<size_t> next = NextTitle(disc, t);
    // Title 1 is where the dispatch goes when no other target is named.
    if (next && *next != 0 && InOtherSet(disc, t, *next)) targets.insert(*next);
  }
  if (targets.size() > kMaxDispatchedTitles)
    throw CBuildRefusal(
        "The disc plays on from one title set into " + std::to_string(targets.size()) +
            " titles of other title sets, where a disc without menus can do so into at most " +
            std::to_string(kMaxDispatchedTitles) +
            ": put titles of the same picture size, aspect and audio streams next to each other.",
        PLOVDEK_STATUS_REFUSED);
  // A jump compares two registers: each target's number goes into a second
  // register first.
  std::vector<nav::Command> commands;
  for (size_t target : targets) {
    commands.push_back(nav::Encode(nav::SetGPRM(kDispatchGprm, TitleNumber(target))));
    commands.push_back(nav::Encode(
        nav::IfGPRMsEqual(kTargetTitleGprm, kDispatchGprm, nav::JumpTT(TitleNumber(target)))));
  }
  commands.push_back(nav::Encode(nav::JumpTT(TitleNumber(0))));
  return commands;
}

}  // namespace plovdek::ifo
