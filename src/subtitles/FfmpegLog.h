// FFmpeg's messages about one reader, kept with that reader.
//
// FFmpeg has one log callback for the whole process (av_log_set_callback);
// that callback is the only state shared here, and it is set once. It finds
// the owner of a message from the context FFmpeg logs it for: a format or
// codec context whose opaque points at a CFfmpegLog. Messages of any other
// context go on to FFmpeg's own default callback, as if none were set, so
// other users of FFmpeg in the process see what they saw before.
#pragma once

#include <string>
#include <vector>

struct AVFormatContext;
struct AVCodecContext;

namespace plovdek {

class CFfmpegLog {
 public:
  CFfmpegLog();
  CFfmpegLog(const CFfmpegLog&) = delete;
  CFfmpegLog& operator=(const CFfmpegLog&) = delete;

  // Messages of these contexts come here from now on.
  void Own(AVFormatContext* context);
  void Own(AVCodecContext* context);

  // The warnings and errors said so far, one line each, without the newline.
  const std::vector<std::string>& lines() const { return lines_; }
  // The lines joined by "; ", or an empty string.
  std::string Joined() const;

  void Add(int level, std::string line);

 private:
  std::vector<std::string> lines_;
  std::string pending_;  // a line FFmpeg has not ended yet
};

}  // namespace plovdek
