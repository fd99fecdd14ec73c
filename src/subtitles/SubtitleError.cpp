#include "subtitles/SubtitleError.h"

#include <utility>

namespace plovdek {

namespace {

// "<path>:<line>: <fault>", or "<path>: <fault>" without a line.
std::string ErrorText(const std::string& path, int line, const std::string& fault) {
  std::string text = "subtitle file " + path;
  if (line > 0) text.append(1, ':').append(std::to_string(line));
  text.append(": ").append(fault);
  return text;
}

}  // namespace

CSubtitleError::CSubtitleError(std::string path, int line, std::string fault)
    : CBuildRefusal(ErrorText(path, line, fault)),
      path_(std::move(path)),
      line_(line),
      fault_(std::move(fault)) {}

}  // namespace plovdek
