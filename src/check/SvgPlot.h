// A plain SVG drawing of a title over its time: the mux rate used per
// second against the 10.08 Mbit/s limit, the video buffer fullness and each
// audio buffer's fullness against their sizes.
#pragma once

#include <string>

#include "check/VobChecker.h"

namespace plovdek {

class CSvgPlot {
 public:
  // Raises CFileException when the file cannot be written.
  static void Write(const std::string& path, const TitleTimeline& timeline);

 private:
  static std::string Panel(int top, const std::string& title, const std::vector<double>& values,
                           double seconds, double limit, const char* unit);
};

}  // namespace plovdek
