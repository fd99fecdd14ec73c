// The audio analysis of WAV files.
#include "AudioFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return plovdek::fuzz::AnalyzeAudio("RIFF", data, size);
}
