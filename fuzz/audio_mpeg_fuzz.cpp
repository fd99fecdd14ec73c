// The audio analysis of MPEG audio streams, and of whatever else the bytes
// hold (program streams included).
#include "AudioFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return plovdek::fuzz::AnalyzeAudio({}, data, size);
}
