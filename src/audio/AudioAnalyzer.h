// Recognises the audio input: WAV and AIFF by their containers, MPEG audio
// and AC-3 by their sync words, and the first audio packet of a program
// stream.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "platform/Wnd.h"

namespace plovdek {

// AudioKind codes.
enum AudioKind : uint8_t {
  kAudioUnknown = 0,
  kAudioProgramStreamPcm = 1,
  kAudioMpeg = 2,
  kAudioAc3 = 3,
  kAudioWav = 10,
  kAudioAiff = 11,
};

struct AudioStreamInfo {
  uint8_t kind = kAudioUnknown;
  uint32_t sampleRate = 0;
  // The stream as it will be written (0 where not read): channels, and bits
  // per sample of linear PCM.
  uint8_t channels = 0;
  uint8_t bitsPerSample = 0;
};

class CAudioAnalyzer : public CWnd, public AudioStreamInfo {
 public:
  ~CAudioAnalyzer() override = default;

  // Fills AudioStreamInfo; a missing file is reported and leaves kind 0.
  void AnalyzeAudio(std::string path);
  // Recognises kind and rate from 2048 bytes of the file or of one pack.
  void DecodeAudioHeader(std::span<const uint8_t> block);

  // True after AnalyzeAudio when the file cannot be built (missing, or not a
  // stream the packetizer handles); the analysis has already said why.
  bool refused = false;
};

}  // namespace plovdek
