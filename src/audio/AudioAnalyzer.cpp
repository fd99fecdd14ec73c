#include "audio/AudioAnalyzer.h"

#include <stdexcept>

namespace plovdek {

void CAudioAnalyzer::AnalyzeAudio(std::string) {
  throw std::logic_error("the audio analysis is not built yet");
}
void CAudioAnalyzer::DecodeAudioHeader(std::span<const uint8_t>) {}

}  // namespace plovdek
