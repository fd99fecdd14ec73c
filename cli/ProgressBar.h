// The tool's progress bar on the terminal: one line per stage, redrawn in
// place on stderr, ended when a message or another stage comes.
#pragma once

namespace plovdek::cli {

class ProgressBar {
 public:
  // Only an enabled bar draws anything (a terminal, and not --quiet).
  bool enabled = false;

  // Draws stage `stage` named `label` at `percent` (held to 0-100); another
  // stage than the one on the line ends that line first.
  void Show(int stage, const char* label, int percent);
  // Ends the line of the bar on it, if any.
  void End();

 private:
  int stage_ = 0;  // the stage whose bar is on the line, 0 for none
  int percent_ = -1;
};

}  // namespace plovdek::cli
