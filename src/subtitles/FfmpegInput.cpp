#include "subtitles/FfmpegInput.h"

#include "subtitles/SubtitleError.h"

extern "C" {
#include <libavutil/dict.h>
}

namespace plovdek {

namespace {

constexpr AVRational kMillisecond{1, 1000};

FormatHandle OpenFormat(const std::string& path, const char* formatName, CFfmpegLog& log) {
  AVFormatContext* context = avformat_alloc_context();
  if (context == nullptr) throw CSubtitleError(path, 0, "out of memory");
  log.Own(context);
  const AVInputFormat* format = formatName ? av_find_input_format(formatName) : nullptr;
  int error = avformat_open_input(&context, path.c_str(), format, nullptr);
  if (error < 0) throw CSubtitleError(path, 0, FfmpegFault("cannot be opened", error, log));
  return FormatHandle(context);
}

int FirstSubtitleStream(const AVFormatContext& context) {
  for (unsigned i = 0; i < context.nb_streams; ++i) {
    if (context.streams[i]->codecpar->codec_type == AVMEDIA_TYPE_SUBTITLE) return int(i);
  }
  return -1;
}

CodecHandle OpenDecoder(const std::string& path, const AVStream& stream,
                        const char* characterEncoding, CFfmpegLog& log) {
  const AVCodec* decoder = avcodec_find_decoder(stream.codecpar->codec_id);
  if (decoder == nullptr) throw CSubtitleError(path, 0, "no decoder for its subtitle format");
  CodecHandle codec(avcodec_alloc_context3(decoder));
  if (!codec) throw CSubtitleError(path, 0, "out of memory");
  log.Own(codec.get());
  int error = avcodec_parameters_to_context(codec.get(), stream.codecpar);
  if (error < 0) throw CSubtitleError(path, 0, FfmpegFault("cannot be decoded", error, log));
  codec->pkt_timebase = stream.time_base;
  AVDictionary* options = nullptr;
  if (characterEncoding) av_dict_set(&options, "sub_charenc", characterEncoding, 0);
  error = avcodec_open2(codec.get(), decoder, &options);
  av_dict_free(&options);
  if (error < 0) throw CSubtitleError(path, 0, FfmpegFault("cannot be decoded", error, log));
  return codec;
}

}  // namespace

FfmpegInput OpenFfmpegInput(const std::string& path, const char* formatName,
                            const char* characterEncoding, CFfmpegLog& log) {
  FfmpegInput input;
  input.format = OpenFormat(path, formatName, log);
  input.streamIndex = FirstSubtitleStream(*input.format);
  if (input.streamIndex < 0) throw CSubtitleError(path, 0, "holds no subtitle stream");
  const AVStream& stream = *input.format->streams[input.streamIndex];
  input.timeBase = stream.time_base;
  input.codec = OpenDecoder(path, stream, characterEncoding, log);
  return input;
}

int64_t Milliseconds(int64_t time, AVRational timeBase) {
  return av_rescale_q(time, timeBase, kMillisecond);
}

std::string FfmpegFault(const std::string& what, int error, const CFfmpegLog& log) {
  std::string fault = what + ": " + FfmpegErrorText(error);
  std::string said = log.Joined();
  return said.empty() ? fault : fault + " (FFmpeg: " + said + ")";
}

}  // namespace plovdek
