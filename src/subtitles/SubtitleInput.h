// A title's subtitle file as the build reads it once: its text events or its
// VobSub pictures, kept for the stages after the analysis (the multiplexer
// renders or passes them through) so that no file is read twice.
#pragma once

#include <cstddef>
#include <string>

#include "subtitles/SubtitleReader.h"
#include "subtitles/SubtitleTrack.h"

namespace plovdek {

struct SubtitleContent {
  bool vobSub = false;  // pictures holds the file; else text does
  SubtitleTrack text;
  VobSubTrack pictures;

  // Its events, or its pictures.
  size_t count() const { return vobSub ? pictures.pictures.size() : text.events.size(); }
  bool empty() const { return count() == 0; }
};

// Whether the file is a VobSub, by its extension (.idx or .sub, in any case).
bool IsVobSubPath(const std::string& path);

// For a VobSub's .idx the .sub beside it and the other way round; empty for
// any other file.
std::string VobSubPartner(const std::string& path);

// Reads the file at path as its extension says. Throws CSubtitleError
// naming the file and, where known, the line.
SubtitleContent ReadSubtitleFile(CSubtitleReader& reader, const std::string& path);

}  // namespace plovdek
