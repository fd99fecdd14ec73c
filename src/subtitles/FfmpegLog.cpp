#include "subtitles/FfmpegLog.h"

#include <cstdarg>
#include <mutex>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

namespace plovdek {

namespace {

constexpr int kLogLineSize = 1024;

// The log the context belongs to, or nullptr for a context of no reader.
CFfmpegLog* OwnerOf(void* context) {
  if (context == nullptr) return nullptr;
  const AVClass* cls = *static_cast<const AVClass**>(context);
  if (cls == avformat_get_class()) {
    return static_cast<CFfmpegLog*>(static_cast<AVFormatContext*>(context)->opaque);
  }
  if (cls == avcodec_get_class()) {
    return static_cast<CFfmpegLog*>(static_cast<AVCodecContext*>(context)->opaque);
  }
  return nullptr;
}

void Route(void* context, int level, const char* format, va_list arguments) {
  CFfmpegLog* owner = OwnerOf(context);
  if (owner == nullptr) {
    av_log_default_callback(context, level, format, arguments);
    return;
  }
  if (level > AV_LOG_WARNING) return;
  char line[kLogLineSize];
  int printPrefix = 0;
  av_log_format_line2(context, level, format, arguments, line, sizeof line, &printPrefix);
  owner->Add(level, line);
}

void InstallRoute() {
  static std::once_flag installed;  // FFmpeg's callback is the process's
  std::call_once(installed, [] { av_log_set_callback(Route); });
}

}  // namespace

CFfmpegLog::CFfmpegLog() {
  InstallRoute();
}

void CFfmpegLog::Own(AVFormatContext* context) {
  context->opaque = this;
}

void CFfmpegLog::Own(AVCodecContext* context) {
  context->opaque = this;
}

void CFfmpegLog::Add(int /*level*/, std::string line) {
  pending_ += line;
  if (pending_.empty() || pending_.back() != '\n') return;
  pending_.pop_back();
  lines_.push_back(std::move(pending_));
  pending_.clear();
}

std::string CFfmpegLog::Joined() const {
  std::string joined;
  for (const std::string& line : lines_) joined += (joined.empty() ? "" : "; ") + line;
  return joined;
}

}  // namespace plovdek
