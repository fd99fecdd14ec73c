#include "subtitles/SubtitleReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>

#include "subtitles/FfmpegInput.h"
#include "subtitles/SubRipLines.h"
#include "subtitles/SubtitleError.h"

namespace plovdek {

namespace {

// The encoding of SubRip text that is not UTF-8.
constexpr const char* kLatin1 = "ISO-8859-1";
constexpr std::string_view kEventsSection = "[events]";

enum class TextFormat { kSubRip, kAss, kWebVtt, kProbed };

std::string LowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

TextFormat FormatOf(const std::string& path) {
  size_t dot = path.rfind('.');
  std::string extension = dot == std::string::npos ? "" : LowerCase(path.substr(dot + 1));
  if (extension == "srt") return TextFormat::kSubRip;
  if (extension == "ass" || extension == "ssa") return TextFormat::kAss;
  if (extension == "vtt") return TextFormat::kWebVtt;
  return TextFormat::kProbed;
}

const char* DemuxerName(TextFormat format) {
  switch (format) {
    case TextFormat::kSubRip:
      return "srt";
    case TextFormat::kAss:
      return "ass";
    case TextFormat::kWebVtt:
      return "webvtt";
    case TextFormat::kProbed:
      return nullptr;
  }
  return nullptr;
}

std::string ReadBytes(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file)
    throw CSubtitleError(path, 0, std::string("cannot be opened: ") + std::strerror(errno));
  std::string bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
  if (file.bad()) throw CSubtitleError(path, 0, "cannot be read");
  return bytes;
}

// The line (from 1) of a byte position, or 0 when it is not known.
int LineAt(const std::string& bytes, int64_t position) {
  if (position < 0 || position > static_cast<int64_t>(bytes.size())) return 0;
  return 1 + static_cast<int>(std::count(bytes.begin(), bytes.begin() + position, '\n'));
}

// What the file holds that FFmpeg would read over without a word.
void CheckText(const std::string& path, const std::string& bytes, TextFormat format) {
  if (format == TextFormat::kSubRip) {
    if (std::optional<LineFault> broken = FindBrokenCue(bytes)) {
      throw CSubtitleError(path, broken->line, broken->fault);
    }
  }
  if (format == TextFormat::kAss && LowerCase(bytes).find(kEventsSection) == std::string::npos) {
    throw CSubtitleError(path, 0, "has no [Events] section");
  }
}

// The events of one decoded packet.
void AddEvents(const AVSubtitle& subtitle, const AVPacket& packet, AVRational timeBase,
               std::vector<SubtitleEvent>& events) {
  int64_t start = Milliseconds(packet.pts, timeBase) + subtitle.start_display_time;
  int64_t end = Milliseconds(packet.pts + packet.duration, timeBase);
  for (unsigned i = 0; i < subtitle.num_rects; ++i) {
    const AVSubtitleRect& rect = *subtitle.rects[i];
    if (rect.type != SUBTITLE_ASS || rect.ass == nullptr) continue;
    events.push_back(SubtitleEvent{start, std::max(start, end), rect.ass});
  }
}

std::vector<SubtitleEvent> DecodeEvents(const std::string& path, const std::string& bytes,
                                        FfmpegInput& input, const CFfmpegLog& log) {
  std::vector<SubtitleEvent> events;
  PacketHandle packet(av_packet_alloc());
  int error = 0;
  while ((error = av_read_frame(input.format.get(), packet.get())) >= 0) {
    if (packet->stream_index == input.streamIndex) {
      CDecodedSubtitle subtitle;
      int got = 0;
      int used = avcodec_decode_subtitle2(input.codec.get(), subtitle.get(), &got, packet.get());
      if (used < 0) {
        throw CSubtitleError(path, LineAt(bytes, packet->pos),
                             FfmpegFault("event cannot be decoded", used, log));
      }
      if (got) AddEvents(*subtitle, *packet, input.timeBase, events);
    }
    av_packet_unref(packet.get());
  }
  if (error != AVERROR_EOF)
    throw CSubtitleError(path, 0, FfmpegFault("cannot be read", error, log));
  std::stable_sort(
      events.begin(), events.end(),
      [](const SubtitleEvent& a, const SubtitleEvent& b) { return a.startMs < b.startMs; });
  return events;
}

}  // namespace

SubtitleTrack CSubtitleReader::ReadText(const std::string& path) {
  std::string bytes = ReadBytes(path);
  if (bytes.empty()) return {};
  TextFormat format = FormatOf(path);
  CheckText(path, bytes, format);
  const char* encoding = format == TextFormat::kSubRip && !IsUtf8(bytes) ? kLatin1 : nullptr;
  FfmpegInput input = OpenFfmpegInput(path, DemuxerName(format), encoding, log_);
  SubtitleTrack track;
  if (input.codec->subtitle_header) {
    track.header.assign(reinterpret_cast<const char*>(input.codec->subtitle_header),
                        input.codec->subtitle_header_size);
  }
  track.namesFonts = input.codec->codec_id == AV_CODEC_ID_ASS || format == TextFormat::kAss;
  track.events = DecodeEvents(path, bytes, input, log_);
  return track;
}

}  // namespace plovdek
