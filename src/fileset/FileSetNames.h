// The names of the DVD-Video file set: its two folders and the files of
// VIDEO_TS that a build writes, as every stage from the folder maker to the
// image names them.
#pragma once

#include <string>

namespace plovdek::names {

inline constexpr const char* kVideoFolder = "VIDEO_TS";
inline constexpr const char* kAudioFolder = "AUDIO_TS";

// The video manager and the one title set, in VIDEO_TS.
inline constexpr const char* kManagerIfo = "VIDEO_TS.IFO";
inline constexpr const char* kManagerVob = "VIDEO_TS.VOB";
inline constexpr const char* kManagerBup = "VIDEO_TS.BUP";
inline constexpr const char* kTitleSetIfo = "VTS_01_0.IFO";
inline constexpr const char* kTitleSetBup = "VTS_01_0.BUP";
inline constexpr const char* kTitleVob = "VTS_01_1.VOB";

// Part k (1 to 9) of the title: VTS_01_1.VOB to VTS_01_9.VOB.
inline std::string TitleVobPart(unsigned k) {
  return "VTS_01_" + std::to_string(k) + ".VOB";
}

}  // namespace plovdek::names
