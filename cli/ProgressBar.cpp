#include "ProgressBar.h"

#include <cstdio>
#include <string>

namespace plovdek::cli {

void ProgressBar::Show(int stage, const char* label, int percent) {
  if (!enabled) return;
  percent = percent < 0 ? 0 : percent > 100 ? 100 : percent;
  if (stage != stage_) {
    End();
    stage_ = stage;
  } else if (percent == percent_) {
    return;
  }
  percent_ = percent;
  constexpr int kWidth = 40;
  const int filled = percent * kWidth / 100;
  std::fflush(stdout);
  std::fprintf(stderr, "\r%-14s [%s%s] %3d%%", label, std::string(filled, '#').c_str(),
               std::string(kWidth - filled, ' ').c_str(), percent);
  std::fflush(stderr);
}

void ProgressBar::End() {
  if (stage_ != 0) std::fputc('\n', stderr);
  stage_ = 0;
  percent_ = -1;
}

}  // namespace plovdek::cli
