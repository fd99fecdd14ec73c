// The video analysis on any bytes.
#include "FuzzInput.h"
#include "video/VideoAnalyzer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static plovdek::fuzz::InputFile file("video");
  const plovdek::CHost host = plovdek::fuzz::QuietHost();
  plovdek::CVideoAnalyzer analyzer;
  analyzer.host = &host;
  analyzer.AnalyzeVideo(file.Hold({}, data, size));
  return 0;
}
