// A build of one title, as the tests set it up: the controller's disc with
// one title whose video and audio the test names.
#pragma once

#include <string>
#include <vector>

#include "controller/BuildController.h"

namespace plovdek::test {

// The one title of the build's disc, made when it has none.
inline disc::Title& OneTitle(CBuildController& build) {
  if (build.disc.titles.empty()) build.disc.titles.emplace_back();
  return build.disc.titles.front();
}

// The title's one audio stream; an empty path leaves it without audio.
inline void SetAudio(CBuildController& build, const std::string& path) {
  disc::Title& title = OneTitle(build);
  title.audio.clear();
  if (!path.empty()) title.audio.push_back({path, disc::kDefaultLanguage, {}});
}

// What the analysis read of that stream.
inline const AudioStreamInfo& AnalysedAudio(const CBuildController& build) {
  return build.disc.titles.at(0).audio.at(0).info;
}

// Messages without the warnings of audio that ends before its video: for the
// tests of other messages on fixtures whose audio is the shorter.
inline std::vector<std::string> BesidesShortAudio(std::vector<std::string> texts) {
  std::erase_if(texts, [](const std::string& text) {
    return text.find("play without this stream's sound") != std::string::npos;
  });
  return texts;
}

}  // namespace plovdek::test
