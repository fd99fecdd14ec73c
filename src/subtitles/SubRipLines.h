// What the SubRip demuxer passes over in silence: a block whose time line or
// number is broken is read by it as more text of the event before. These
// checks find such a line before the file is read, and the text encoding.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace plovdek {

// A line of a file that is not what it must be there.
struct LineFault {
  int line = 0;  // from 1
  std::string fault;
};

// The first broken time line or cue number of a SubRip text, if any. A block
// (lines after a blank line) that begins with a number must go on with a
// time line "HH:MM:SS,mmm --> HH:MM:SS,mmm"; a block whose second line is a
// time line must begin with a number (or be a time line itself).
std::optional<LineFault> FindBrokenCue(std::string_view text);

// Whether the bytes are UTF-8 (a byte order mark included).
bool IsUtf8(std::string_view bytes);

}  // namespace plovdek
