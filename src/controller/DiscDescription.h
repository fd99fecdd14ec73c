// A disc description: a TOML file that gives a disc's titles, their audio
// streams with their languages, their chapters and names, the volume label
// and what follows the last title (PlovdekBuildFromDescription in plovdek.h
// shows its keys). Its paths are relative to its own folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "disc/Disc.h"

namespace plovdek {

// One thing wrong with a description: where (the file as the caller named
// it, and its line from 1; 0 when the fault has no line) and what.
struct DescriptionFault {
  std::string file;
  uint32_t line = 0;
  std::string what;

  // "FILE:LINE: what", or "FILE: what" without a line.
  std::string Text() const;
};

struct DiscDescription {
  // The titles with their paths made absolute, the label and the end; the
  // analyses are left to the build.
  disc::Disc disc;
  bool labelGiven = false;
  // Every fault found, in the order of the file; empty when the disc can be
  // built. A syntax error is the only fault then.
  std::vector<DescriptionFault> faults;
};

// Reads the description at path. Nothing is thrown for what the file holds
// or for a file that cannot be read: each is a fault.
DiscDescription ReadDiscDescription(const std::string& path);

}  // namespace plovdek
