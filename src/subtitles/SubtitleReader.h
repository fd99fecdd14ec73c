// Subtitle files read through FFmpeg's libraries: SubRip, ASS/SSA and WebVTT
// as ASS events with their header, VobSub as its bitmaps and palette.
#pragma once

#include <string>
#include <vector>

#include "subtitles/FfmpegLog.h"
#include "subtitles/SubtitleTrack.h"

namespace plovdek {

class CSubtitleReader {
 public:
  // A text subtitle file, its format named by its extension (.srt, .ass,
  // .ssa, .vtt; found by probing for any other). SubRip that is not UTF-8 is
  // read as Latin-1. An empty file gives no events (and no header). Throws
  // CSubtitleError naming the file, the line where known and the fault.
  SubtitleTrack ReadText(const std::string& path);

  // A VobSub, named by its .idx or its .sub: both must be there. Throws
  // CSubtitleError.
  VobSubTrack ReadVobSub(const std::string& path);

  // What FFmpeg said about the files this reader read: warnings and errors.
  const std::vector<std::string>& ffmpegMessages() const { return log_.lines(); }

 private:
  CFfmpegLog log_;
};

}  // namespace plovdek
