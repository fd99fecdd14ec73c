// The audio analysis of AIFF files.
#include "AudioFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return plovdek::fuzz::AnalyzeAudio("FORM", data, size);
}
