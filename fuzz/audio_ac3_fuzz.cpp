// The audio analysis of AC-3 streams.
#include "AudioFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return plovdek::fuzz::AnalyzeAudio("\x0B\x77", data, size);
}
