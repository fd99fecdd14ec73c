// Owners of FFmpeg's objects, and the words of its error codes.
#pragma once

#include <memory>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace plovdek {

struct FormatCloser {
  void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecFreer {
  void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct PacketFreer {
  void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
// An AVSubtitle decoded into, freed when it goes.
class CDecodedSubtitle {
 public:
  CDecodedSubtitle() = default;
  ~CDecodedSubtitle() { avsubtitle_free(&subtitle_); }
  CDecodedSubtitle(const CDecodedSubtitle&) = delete;
  CDecodedSubtitle& operator=(const CDecodedSubtitle&) = delete;
  AVSubtitle* get() { return &subtitle_; }
  const AVSubtitle& operator*() const { return subtitle_; }

 private:
  AVSubtitle subtitle_{};
};

using FormatHandle = std::unique_ptr<AVFormatContext, FormatCloser>;
using CodecHandle = std::unique_ptr<AVCodecContext, CodecFreer>;
using PacketHandle = std::unique_ptr<AVPacket, PacketFreer>;

inline std::string FfmpegErrorText(int error) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(error, text, sizeof text);
  return text;
}

}  // namespace plovdek
