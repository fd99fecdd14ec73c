// Which input a file of the command line is, told by its first bytes: the
// video that starts a title, or an audio or subtitle stream of the title
// before it. A subtitle file is told by its extension first (a VobSub's .sub
// begins as a program stream does), else by the words it starts with.
#pragma once

#include <string>

namespace plovdek::cli {

enum class InputKind {
  kVideo,       // an MPEG elementary stream, or another video the build names
  kAudio,       // AC-3, MPEG audio, WAV, AIFF, or a program stream of audio
  kSubtitle,    // SubRip, ASS/SSA, WebVTT, a VobSub's .idx or .sub
  kUnknown,     // neither
  kUnreadable,  // cannot be opened or read
};

// The kind of the file at path; for kUnreadable, cause says why (as a
// clause after the path).
InputKind KindOfInput(const std::string& path, std::string& cause);

}  // namespace plovdek::cli
