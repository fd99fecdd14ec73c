// Cuts the audio input into DVD audio packs, each 2048 bytes with its pack
// header and PES packet, in the intermediate audio file "avli.tmp".
#pragma once

#include <cstdint>
#include <string>

#include "platform/Wnd.h"

namespace plovdek {

class CAudioPacketizer : public CWnd {
 public:
  ~CAudioPacketizer() override = default;

  ProgressWindow progressWindow = nullptr;
  uint8_t kind = 0;
  std::string workFolder;  // ends with '/'
  uint32_t startPts = 0;

  void PacketizeAudio(const std::string& path);
};

}  // namespace plovdek
