// The failure of a subtitle file: the file, the line where it is known and
// what is wrong there.
#pragma once

#include <string>

#include "platform/BuildRefusal.h"

namespace plovdek {

class CSubtitleError : public CBuildRefusal {
 public:
  // line 0: the fault is of the whole file, or its line is not known.
  CSubtitleError(std::string path, int line, std::string fault);

  const std::string& path() const { return path_; }
  int line() const { return line_; }
  const std::string& fault() const { return fault_; }

 private:
  std::string path_;
  int line_;
  std::string fault_;
};

}  // namespace plovdek
