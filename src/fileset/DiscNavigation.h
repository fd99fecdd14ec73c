// How the disc plays without menus: first play starts title 1, each title's
// end goes on to the next title, and the last title's end does what the
// disc's end action asks (title 1 again, or the player stops).
//
// A title of the same title set is reached with JumpVTS_TT. The title domain
// has no JumpTT, so a title of another set is reached through the
// first-play program chain: the title's post commands set GPRM 0 to the
// target title and call first play, whose pre-commands jump to the title
// GPRM 0 names (and to title 1 when it names none of them).
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "disc/Disc.h"
#include "fileset/NavigationCommands.h"

namespace plovdek::ifo {

// The register that carries the target title to first play.
inline constexpr uint8_t kTargetTitleGprm = 0;
// The register first play compares it with, holding each title in turn.
inline constexpr uint8_t kDispatchGprm = 1;
// Where a title resumes should first play return to it (it does not).
inline constexpr uint8_t kResumeCell = 1;

// The title (index into disc.titles) that follows title `title`; nothing
// when the player stops. The end action kMenu has no meaning without menus
// and raises std::logic_error.
std::optional<size_t> NextTitle(const disc::Disc& disc, size_t title);

// The post commands of the program chain of title `title`. A title that
// follows itself plays again from its first cell.
std::vector<nav::Command> TitleEndCommands(const disc::Disc& disc, size_t title);

// The pre-commands of the first-play program chain: a dispatch on GPRM 0 for
// every title reached from another title set, then JumpTT 1. A jump compares
// registers only, so each title dispatched to takes two commands, and a
// program chain holds at most 128: a disc that plays on into more titles of
// other title sets than that allows is refused (CBuildRefusal) naming how
// many it asks for.
std::vector<nav::Command> FirstPlayCommands(const disc::Disc& disc);
inline constexpr size_t kMaxDispatchedTitles = 63;

}  // namespace plovdek::ifo
