// Writes the title VOB: cuts the video elementary stream into sequences, one
// VOBU each, places the audio packs of the intermediate audio file by their
// time stamps, and completes the navigation packs in a finishing pass.
#pragma once

#include <cstdint>
#include <string>

#include "platform/Wnd.h"

namespace plovdek {

class CVideoMuxer : public CWnd {
 public:
  ~CVideoMuxer() override;

  ProgressWindow progressWindow = nullptr;
  std::string workFolder;  // holds "avli.tmp"; ends with '/'
  uint8_t frameRateCode = 0;
  uint32_t ptsOffset = 0;
  uint32_t dtsOffset = 0;

  void MultiplexTitle(const std::string& videoPath, const std::string& titleVobPath);
  void ReleaseAudio();
  void FinishNavigation(const std::string& titleVobPath);
};

}  // namespace plovdek
