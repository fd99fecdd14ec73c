// Writes the information files of the title set and of the video manager
// with their backups, and splits the title VOB into parts.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "platform/Wnd.h"

namespace plovdek {

struct AudioStreamInput {
  uint8_t kind = 0;
  uint8_t channelByte = 0;  // bits 5-4 sample-frequency code, bits 2-0 channels - 1
  uint8_t bitsPerSample = 16;
  std::array<char, 2> language{'e', 'n'};
};

struct SubpictureStreamInput {
  std::array<char, 2> language{'e', 'n'};
};

class CIfoBuilder : public CWnd {
 public:
  ~CIfoBuilder() override;

  ProgressWindow progressWindow = nullptr;
  std::string outputPath;
  uint16_t horizontalSize = 0;
  uint8_t frameRateCode = 0;
  uint8_t aspectRatioCode = 0;
  AudioStreamInput managerMenuAudio;
  std::array<char, 2> managerMenuSubpictureLanguage{'e', 'n'};
  uint8_t titleMenuAudioCount = 0;
  AudioStreamInput titleMenuAudio;
  uint8_t titleMenuSubpictureCount = 0;
  std::array<char, 2> titleMenuSubpictureLanguage{'e', 'n'};
  uint8_t titleAudioCount = 0;
  std::array<AudioStreamInput, 8> titleAudio{};
  uint8_t titleSubpictureCount = 0;
  std::array<SubpictureStreamInput, 32> titleSubpicture{};

  // folder is the VIDEO_TS folder's parent, ending with '/'.
  void BuildFileSet(const std::string& folder);
};

}  // namespace plovdek
