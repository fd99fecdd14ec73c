// The names of the DVD-Video file set: its two folders and the files of
// VIDEO_TS that a build writes, as every stage from the folder maker to the
// image names them.
#pragma once

#include <string>

namespace plovdek::names {

inline constexpr const char* kVideoFolder = "VIDEO_TS";
inline constexpr const char* kAudioFolder = "AUDIO_TS";

// The video manager and title set 1, in VIDEO_TS.
inline constexpr const char* kManagerIfo = "VIDEO_TS.IFO";
inline constexpr const char* kManagerVob = "VIDEO_TS.VOB";
inline constexpr const char* kManagerBup = "VIDEO_TS.BUP";
inline constexpr const char* kTitleSetIfo = "VTS_01_0.IFO";
inline constexpr const char* kTitleSetBup = "VTS_01_0.BUP";
inline constexpr const char* kTitleVob = "VTS_01_1.VOB";

// "VTS_nn_k.ext" of title set nn (01 to 99).
inline std::string TitleSetFile(unsigned set, unsigned k, const char* extension) {
  const std::string number = std::to_string(set);
  return "VTS_" + std::string(number.size() < 2 ? "0" : "") + number + "_" + std::to_string(k) +
         "." + extension;
}
inline std::string TitleSetIfo(unsigned set) {
  return TitleSetFile(set, 0, "IFO");
}
inline std::string TitleSetBup(unsigned set) {
  return TitleSetFile(set, 0, "BUP");
}
// Part k (1 to 9) of the title VOB of a title set: VTS_nn_1.VOB to VTS_nn_9.VOB.
inline std::string TitleVobPart(unsigned set, unsigned k) {
  return TitleSetFile(set, k, "VOB");
}
// Part k of the title VOB of title set 1.
inline std::string TitleVobPart(unsigned k) {
  return TitleVobPart(1, k);
}

}  // namespace plovdek::names
